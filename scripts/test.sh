#!/usr/bin/env bash
# Installs what is missing, builds the game and the sanitizer tree, checks
# that every shipped block can be climbed and that the autopilot climbs a
# seeded twenty-minute run, tests the server on SQLite and PostgreSQL, plays
# the web build in headless Chromium against the desktop runner, runs every
# test under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# and fuzzes each reader of files from elsewhere for 20 s.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --asan --web --fuzz

JOBS=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
status=0
echo "== Block library"
build/zelvor_validate --resources build/resources || status=$?
# The sanitizer tree plays two minutes; the optimised one plays the whole twenty.
echo "== Twenty minutes on autopilot; golden traces"
build/zelvor_tests --gtest_filter='Autopilot.*:*GoldenTrace*' --gtest_brief=1 || status=$?

# Both engines: SQLite in a temporary folder, and a throwaway PostgreSQL
# cluster the tests start on a free port. The kill test runs 100 runs and 3
# kills here (ZELVOR_KILL_RUNS=1000 ZELVOR_KILLS=10 for the full one by hand).
echo "== Server (SQLite and PostgreSQL)"
build/zelvor_server_tests --gtest_brief=1 || status=$?

echo "== Web build in headless Chromium"
node --test tests/web/ || status=$?

echo "== Tests (ASan, UBSan, LSan)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 300 || status=$?

echo "== Fuzzing the file readers (20 s each)"
scripts/fuzz.sh 20 || status=$?
exit $status
