#!/usr/bin/env bash
# Installs the Debian packages the game needs (only those missing), then
# configures and builds. Safe to run again: it does nothing it need not do.
#   scripts/setup.sh            build the game (build/zelvor)
#   scripts/setup.sh --asan     also build the sanitizer tree (build-asan/)
#   scripts/setup.sh --web      also the web build (build-web/) and what its
#                               browser tests need (emscripten, chromium, npm ci)
#   scripts/setup.sh --fuzz     also clang and libFuzzer, for scripts/fuzz.sh
# Flags combine. scripts/run.sh, scripts/test.sh, scripts/web.sh and
# scripts/server.sh call it first. The server's libraries are in the list:
# cpp-httplib, nlohmann-json, libsodium, SOCI over SQLite and libpq (SOCI's
# headers want Boost's, which Debian's package does not pull in), and
# PostgreSQL's server for the server's tests.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libpugixml-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-play lame xvfb xauth openbox
  libcpp-httplib-dev nlohmann-json3-dev libsodium-dev libsqlite3-dev libpq-dev
  libsoci-dev libboost-dev postgresql
  libcurl4-openssl-dev
)

ASAN=0
WEB=0
FUZZ=0
for arg in "$@"; do
  case "$arg" in
    --asan) ASAN=1 ;;
    --web) WEB=1 ;;
    --fuzz) FUZZ=1 ;;
    *) echo "setup.sh: unknown flag '$arg' (use --asan, --web, --fuzz)" >&2; exit 2 ;;
  esac
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if [ "$WEB" = 1 ]; then
  # emscripten's own ports download from the internet; everything the web
  # build compiles comes from Debian instead.
  PACKAGES+=(emscripten libstb-dev chromium dpkg-dev)
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi

# The fuzz targets are built by clang (libFuzzer lives in its runtime).
if [ "$FUZZ" = 1 ]; then PACKAGES+=(clang-14 libclang-rt-14-dev); fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# ZELVOR_TARGETS (e.g. "zelvor", from scripts/run.sh) builds only those.
# shellcheck disable=SC2086
cmake --build build -j"$JOBS" ${ZELVOR_TARGETS:+--target $ZELVOR_TARGETS}

if [ "$ASAN" = 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELVOR_SANITIZE=ON -DZELVOR_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$JOBS"
fi

if [ "$WEB" = 1 ]; then
  # Debian's libpugixml-dev ships no pugixml.cpp: the web build compiles it
  # from Debian's source package, fetched once into a cache folder.
  CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/zelvor"
  PUGIXML=$(ls -d "$CACHE"/pugixml/pugixml-*/ 2>/dev/null | head -n 1 || true)
  if [ -z "$PUGIXML" ] || [ ! -f "$PUGIXML/src/pugixml.cpp" ]; then
    if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      echo "Adding deb-src entries beside the deb ones (for apt-get source)"
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -n 's/^Types: deb$/Types: deb-src/p; /^Types:/!p' "$f"
        echo
      done | $SUDO tee /etc/apt/sources.list.d/zelvor-deb-src.sources >/dev/null
      one_line=$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list || true)
      if [ -n "$one_line" ]; then
        sed 's/^deb /deb-src /' <<<"$one_line" | $SUDO tee /etc/apt/sources.list.d/zelvor-deb-src.list >/dev/null
      fi
      $SUDO apt-get update -qq
    fi
    mkdir -p "$CACHE/pugixml"
    (cd "$CACHE/pugixml" && apt-get source -qq pugixml >/dev/null 2>&1) || {
      echo "setup.sh: apt-get source pugixml failed" >&2; exit 1; }
    PUGIXML=$(ls -d "$CACHE"/pugixml/pugixml-*/ | head -n 1)
  fi

  # The browser tests' driver, without a browser of its own: Debian's
  # chromium is the browser.
  LOCK_SUM=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ ! -d node_modules/puppeteer-core ] || [ "$(cat node_modules/.zelvor-lock 2>/dev/null)" != "$LOCK_SUM" ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
    echo "$LOCK_SUM" > node_modules/.zelvor-lock
  fi

  # With a node that is not Debian's, emscripten's optimiser finds Debian's
  # JavaScript modules only through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
    -DZELVOR_PUGIXML_SOURCE="${PUGIXML%/}" -DZELVOR_RESOURCES="$PWD/build/resources" >/dev/null
  cmake --build build-web -j"$JOBS"
fi
