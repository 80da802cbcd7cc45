#!/usr/bin/env bash
# Records the golden traces again from a built runner:
#   tests/golden/record.sh build/zelvor
# Only when a change is meant to change what the game does; say why in the commit.
set -euo pipefail
BIN=$(realpath "${1:?usage: record.sh path/to/zelvor}")
cd "$(dirname "$0")"
grep -v '^#' cases.txt | grep -v '^\s*$' | while read -r first rest; do
  if [ "$first" = long ]; then read -r name args <<<"$rest"; else name=$first; args=$rest; fi
  tmp=$(mktemp -d)
  # shellcheck disable=SC2086
  "$BIN" --headless $args --writable "$tmp/w" --trace "$tmp/trace.jsonl" </dev/null >/dev/null
  gzip -9n <"$tmp/trace.jsonl" >"$name.jsonl.gz"
  echo "$name: $(wc -l <"$tmp/trace.jsonl") lines, $(stat -c %s "$name.jsonl.gz") bytes compressed"
  rm -rf "$tmp"
done
