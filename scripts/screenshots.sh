#!/usr/bin/env bash
# Renders the README's pictures of the game's screens into docs/, headless,
# with fixed seeds so they come out the same every time.
#   scripts/screenshots.sh          (after scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
Z=build/zelvor
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

shot() {  # name frames scene input [extra flags...]
  local name=$1 frames=$2 scene=$3 input=$4
  shift 4
  rm -rf "$tmp/w" && mkdir -p "$tmp/w"
  printf '%b' "$input" > "$tmp/in.txt"
  "$Z" --headless --frames "$frames" --scene "$scene" --seed 4 --writable "$tmp/w" \
       --input "$tmp/in.txt" --screenshot "docs/$name.png" "$@"
  echo "docs/$name.png"
}

# The start overlay over the first block.
shot menu 90 play ''
# A run: the start tap, then a tap on every landing for a while.
taps=''
for f in $(seq 5 45 1400); do taps+="$f touch down 480 300\n$((f + 1)) touch up 480 300\n"; done
shot run 700 play "$taps"
# The game over panel after the hero runs into a thorn.
shot gameover 140 play '5 touch down 480 400\n6 touch up 480 400\n' \
     --library tests/fixtures/runner_thorn.plist
# The skin shop.
shot shop 30 shop ''
# The editor: open the picker, choose the first block.
shot picker 40 editor '5 touch down 860 619\n6 touch up 860 619\n'
shot editor 60 editor '5 touch down 860 619\n6 touch up 860 619\n30 touch down 860 575\n31 touch up 860 575\n'
