#!/usr/bin/env bash
# Records the reference pictures again from a built runner:
#   tests/pictures/record.sh build/zelvor
# Only when the art or the layout changes on purpose, never to make drawing
# code pass; say why in the commit.
set -euo pipefail
BIN=$(realpath "${1:?usage: record.sh path/to/zelvor}")
cd "$(dirname "$0")"
grep -v '^#' cases.txt | grep -v '^\s*$' | while read -r name args; do
  tmp=$(mktemp -d)
  # shellcheck disable=SC2086
  "$BIN" --headless $args --writable "$tmp/w" --screenshot "$name.png" </dev/null >/dev/null
  echo "$name.png: $(stat -c %s "$name.png") bytes"
  rm -rf "$tmp"
done
