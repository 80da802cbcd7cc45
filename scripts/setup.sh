#!/usr/bin/env bash
# Installs the Debian packages the game needs (only those missing), then
# configures and builds. Safe to run again: it does nothing it need not do.
#   scripts/setup.sh            build the game (build/zelvor)
#   scripts/setup.sh --asan     also build the sanitizer tree (build-asan/)
# scripts/run.sh and scripts/test.sh call it first.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libpugixml-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-play lame xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$JOBS"

if [ "${1:-}" = "--asan" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVOR_SANITIZE=ON -DZELVOR_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$JOBS"
fi
