#!/usr/bin/env bash
# Draws every picture in docs/ again from the build: the game's screens
# (headless, fixed seeds, tests/docs-pictures/cases.txt), the sheet of the
# shipped blocks, the contact sheet and the level skins. A test fails when a
# committed picture no longer matches what the build draws; this puts them right.
#   scripts/screenshots.sh          (after scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --build build -j"$JOBS" --target zelvor zelvor_validate zelvor_resources >/dev/null
Z=build/zelvor
cases=tests/docs-pictures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

while read -r name flags; do
  case "$name" in '' | '#'*) continue ;; esac
  args=()
  for w in $flags; do
    # A file argument is relative to the cases' folder, as the test reads it.
    if [[ $w != --* && ($w == *.txt || $w == *.plist) ]]; then args+=("$cases/$w"); else args+=("$w"); fi
  done
  rm -rf "$tmp/w" && mkdir -p "$tmp/w"
  "$Z" --headless "${args[@]}" --writable "$tmp/w" --screenshot "docs/$name.png"
  echo "docs/$name.png"
done <"$cases/cases.txt"

cmake --build build --target zelvor_block_sheet >/dev/null && echo docs/blocks.png
cmake --build build --target zelvor_contact_sheet >/dev/null &&
  echo docs/contact-sheet.png && echo docs/level-skins.png
