#!/bin/sh
# Draws forms of a demo tool headless, one shot each, and compares every shot
# with its golden picture (WR_UPDATE_GOLDEN=1 rewrites the goldens). A run
# must end cleanly: no missing form or control, no script error.
# Usage: shoot_forms.sh DEMO PNGDIFF GOLDEN WORK DEVICE NAME "ARGS" [NAME "ARGS"]...
#   each NAME "ARGS" pair is one shot, NAME-<device>.png, of DEMO ARGS
#   (word-split: no blanks inside one argument).
set -e
DEMO=$1 PNGDIFF=$2 GOLDEN=$3 WORK=$4 DEVICE=$5
shift 5
rm -rf "$WORK"
mkdir -p "$WORK" "$GOLDEN"
cd "$WORK"
tag=$(echo "$DEVICE" | sed 's/[:@].*//; s/pocketpc/ppc/; s/smartphone/sp/')-$(echo "$DEVICE" | sed 's/^[a-z]*://; s/@.*//')
while [ $# -ge 2 ]; do
  shot="$1-$tag.png" args=$2
  shift 2
  printf 'wait 50\nshot %s\nclose\n' "$shot" > script.txt
  # shellcheck disable=SC2086
  timeout 30 "$DEMO" $args --device "$DEVICE" --script script.txt > "$shot.txt"
  test -s "$shot" || { echo "no shot $shot"; exit 1; }
  if [ "$WR_UPDATE_GOLDEN" = 1 ]; then
    cp "$shot" "$GOLDEN/$shot"
  else
    "$PNGDIFF" "$GOLDEN/$shot" "$shot" --diff "diff-$shot" || { echo "$shot differs from its golden"; exit 1; }
  fi
done
echo ok
