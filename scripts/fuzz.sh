#!/usr/bin/env bash
# Fuzzes every reader of files from elsewhere (property lists, the settings
# store, the block library, the skin list, the sprite atlas) with libFuzzer,
# each for the given time, starting from the shipped files.
#   scripts/fuzz.sh             60 s per reader
#   scripts/fuzz.sh 20          20 s per reader (what scripts/test.sh runs)
#   scripts/fuzz.sh 3600 library   one reader for an hour
#   FUZZ_RUNS=100000 scripts/fuzz.sh 7200   each reader for 10^5 inputs (or two hours)
# A crash, a sanitizer report or a hang over 10 s stops that reader with its
# input saved under build-fuzz/crashes/; the exit status is then 1.
# Installs clang and builds the game first when they are missing (scripts/setup.sh --fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
shift || true
READERS=("$@")
[ ${#READERS[@]} -eq 0 ] && READERS=(plist store library skins atlas)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# clang, libFuzzer and the built resources the targets boot on.
if ! command -v clang++-14 >/dev/null 2>&1 || [ ! -d build/resources ]; then
  scripts/setup.sh --fuzz
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVOR_FUZZ=ON -DZELVOR_SANITIZE=ON -DZELVOR_TESTS=OFF -DZELVOR_BENCH=OFF \
  -DZELVOR_FUZZ_RESOURCES="$PWD/build/resources" >/dev/null
targets=()
for r in "${READERS[@]}"; do targets+=("zelvor_fuzz_$r"); done
cmake --build build-fuzz -j"$JOBS" --target "${targets[@]}"

# Seeds: the shipped files and test fixtures of each kind, and the hostile
# cases in tests/fuzz/seeds/.
seed() {
  local reader=$1 dir=build-fuzz/corpus/$1 files=()
  mkdir -p "$dir"
  case $reader in
    plist) files=(resources/plists/*.plist tests/fixtures/*.plist build/resources/ipad/allSkins.plist) ;;
    library) files=(resources/plists/zelvor_levelDict.plist tests/fixtures/*levelDict*.plist
                    tests/fixtures/runner_*.plist tests/fixtures/validate_*.plist) ;;
    skins) files=(resources/plists/zelvor_skins.plist tests/fixtures/zelvor_skins.plist) ;;
    atlas) files=(build/resources/ipad/allSkins.plist) ;;
  esac
  files+=(tests/fuzz/seeds/any/*)
  # Named by where they came from: two lists may share a file name.
  for f in "${files[@]}"; do cp "$f" "$dir/${f//\//_}"; done
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/crashes
status=0
for r in "${READERS[@]}"; do
  seed "$r"
  echo "== fuzzing the $r reader for ${SECONDS_EACH} s"
  # Inputs up to 64 KiB; no single allocation of 256 MiB, no more than 2 GiB in all.
  if ! build-fuzz/zelvor_fuzz_"$r" build-fuzz/corpus/"$r" -max_total_time="$SECONDS_EACH" \
      ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} \
      -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536 \
      -artifact_prefix=build-fuzz/crashes/"$r"- -print_final_stats=1 2>build-fuzz/"$r".log; then
    status=1
    echo "fuzz.sh: the $r reader failed; see build-fuzz/$r.log and build-fuzz/crashes/" >&2
    tail -n 40 build-fuzz/"$r".log >&2
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/"$r".log | tr '\n' ' '
    echo
  fi
done
exit $status
