#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window.
# Extra arguments go to the game (see `build/zelvor --help`), e.g.
#   scripts/run.sh --scene editor
# Without a display the game says so and runs a short headless demo instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what playing needs: the tests and benchmarks wait for scripts/test.sh.
ZELVOR_TARGETS="zelvor" scripts/setup.sh
exec build/zelvor "$@"
