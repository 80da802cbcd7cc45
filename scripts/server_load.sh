#!/usr/bin/env bash
# The server under load, on each engine: a server on 127.0.0.1 (a free port)
# on a fresh SQLite file, then on a throwaway PostgreSQL cluster, and
# build/zelvor_server_load against it: 200 clients reading boards and 20
# submitting twenty-minute runs for SECONDS (10 unless given). Only
# 127.0.0.1 is ever sent to; counts and time are bounded.
#   scripts/server_load.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_LOAD=${1:-10}
ZELVOR_TARGETS="zelvor_server zelvor_server_load" scripts/setup.sh >/dev/null
TMP=$(mktemp -d /tmp/zelvor-load-XXXXXX)
chmod 755 "$TMP"  # PostgreSQL runs as its own user when we are root
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
AS=()
[ "$(id -u)" -eq 0 ] && AS=(runuser -u postgres --)
cleanup() {
  [ -n "${SERVER:-}" ] && kill "$SERVER" 2>/dev/null || true
  if [ -f "$TMP/pg/data/postmaster.pid" ]; then
    "${AS[@]}" "$PG_BIN/pg_ctl" -D "$TMP/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$TMP"
}
trap cleanup EXIT

run() {  # $1: a name, the rest: --db URL
  local name=$1; shift
  build/zelvor_server --port 0 "$@" --threads 256 --connections 64 \
    --rate-player 100000 --rate-address 1000000 >"$TMP/out" 2>"$TMP/err" &
  SERVER=$!
  for _ in $(seq 100); do grep -q listening "$TMP/out" 2>/dev/null && break; sleep 0.1; done
  grep -q listening "$TMP/out" || { echo "the server did not start: $(cat "$TMP/err")" >&2; exit 1; }
  local port
  port=$(sed -n 's/.*http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$TMP/out")
  echo "== $name"
  build/zelvor_server_load --port "$port" --pid "$SERVER" --seconds "$SECONDS_LOAD"
  kill "$SERVER"; wait "$SERVER" || true
  SERVER=
}

run "SQLite (the embedded default)" --db "sqlite:$TMP/sqlite/zelvor.db"

mkdir -p "$TMP/pg"
[ "$(id -u)" -eq 0 ] && chown postgres "$TMP/pg"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"${AS[@]}" "$PG_BIN/initdb" -D "$TMP/pg/data" -U zelvor -A trust -E UTF8 --locale=C >/dev/null
"${AS[@]}" "$PG_BIN/pg_ctl" -D "$TMP/pg/data" -l "$TMP/pg/log" -w \
  -o "-k $TMP/pg -p $PORT -c listen_addresses=127.0.0.1 -c max_connections=100" start >/dev/null
"${AS[@]}" "$PG_BIN/createdb" -h 127.0.0.1 -p "$PORT" -U zelvor zelvor
run "PostgreSQL" --db "postgresql://zelvor@127.0.0.1:$PORT/zelvor"
