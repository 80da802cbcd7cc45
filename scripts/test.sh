#!/usr/bin/env bash
# Installs what is missing, builds the game and the sanitizer tree, and runs
# every test under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, then checks that every shipped block can be climbed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --asan

JOBS=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
status=0
ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 300 || status=$?
if [ -x build/zelvor_validate ]; then
  echo "== Block library"
  build/zelvor_validate --resources build/resources || status=$?
fi
exit $status
