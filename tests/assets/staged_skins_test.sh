#!/bin/sh
# The staged skins from outside: unzip lists every entry of each as stored
# (the skin reader reads no compressed entry) with the property file first,
# skindump prints each one's name and screen variants, and the canonical text
# compiles back to the same property file.
# Usage: staged_skins_test.sh STAGE SKINC SKINDUMP
set -eu
STAGE=$1; SKINC=$2; SKINDUMP=$3
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
check() {  # file, header name, variants...
  file=$STAGE/skins/$1; name=$2; shift 2
  unzip -tq "$file" > /dev/null
  [ "$(unzip -Z1 "$file" | head -n 1)" = "$name.skin" ] || { echo "$1: the property file is not first"; exit 1; }
  unzip -v "$file" | awk 'NR > 3 && $2 ~ /^[A-Za-z]/ && $1 ~ /^[0-9]+$/ { if ($2 != "Stored") { print $8 " is " $2; bad = 1 } n++ }
                          END { if (bad || n < 2) exit 1 }' || { echo "$1: an entry is not stored"; exit 1; }
  "$SKINDUMP" "$file" > "$T/dump.txt"
  printf 'skin %s devices ""\n' "$name" > "$T/want.txt"
  for v in "$@"; do echo "variant $v" | tr x ' ' >> "$T/want.txt"; done
  head -n $(( $# + 1 )) "$T/dump.txt" | diff -u "$T/want.txt" - || { echo "$1: name or variants differ"; exit 1; }
  cp "$T/dump.txt" "$T/again.sks"
  "$SKINC" "$T/again.sks" -o "$T/again.skin"
  unzip -p "$file" "$name.skin" > "$T/staged.skin"
  cmp "$T/staged.skin" "$T/again.skin" || { echo "$1: the canonical text does not compile back"; exit 1; }
}
check Default.skin Wayrune_1.0 240x320 240x240 320x240 176x220
check Gadgets.skin Wayrune_Gadgets 120x134 120x91 88x88
check GadgetsBig.skin Wayrune_GadgetsBig 240x130 176x88
check dialog.skin Wayrune_Dialog 240x320 240x240 320x240 176x220
echo ok
