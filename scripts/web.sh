#!/usr/bin/env bash
# Installs what is missing, builds the web build into build-web/ and serves it
# on 127.0.0.1; open the address it prints in a browser.
#   scripts/web.sh [--port N]      (default 8000)
# The page takes ?scene=editor for the block editor.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --port) PORT="${2:-}"; shift 2 || true ;;
    --port=*) PORT="${1#--port=}"; shift ;;
    *) echo "web.sh: unknown flag '$1' (use --port N)" >&2; exit 2 ;;
  esac
done
if ! [[ "$PORT" =~ ^[0-9]+$ ]] || [ "$PORT" -lt 1 ] || [ "$PORT" -gt 65535 ]; then
  echo "web.sh: --port needs a port number, got '$PORT'" >&2
  exit 2
fi
scripts/setup.sh --web
exec node host/web/serve.mjs --root build-web --port "$PORT"
