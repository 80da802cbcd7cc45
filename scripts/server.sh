#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Zelvor server on
# 127.0.0.1 (port 8470 unless told):
#   scripts/server.sh                         a SQLite file in server-data/ (WAL)
#   scripts/server.sh --port 9000
#   scripts/server.sh --db postgresql://user@host/zelvor   PostgreSQL instead
# Other flags go to the server as they are (build/zelvor_server --help).
# With PostgreSQL, more replay workers can run beside it:
#   build/zelvor_server --worker --db postgresql://...
set -euo pipefail
cd "$(dirname "$0")/.."
ZELVOR_TARGETS="zelvor_server" scripts/setup.sh
exec build/zelvor_server "$@"
