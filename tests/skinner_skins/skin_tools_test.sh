#!/bin/sh
# The skin tools from outside: skinc writes a stored zip that unzip lists and
# verifies (Demo.skin first), skindump prints the canonical text, compiling
# that text again gives the same property file, and --fit answers per screen.
# Usage: skin_tools_test.sh SKINC SKINDUMP SOURCE_DIR
set -eu
SKINC=$1; SKINDUMP=$2; SRC=$3
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
mkdir "$T/pics"
"$SKINC" "$SRC/demo.sks" --zip "$T/pics" -o "$T/demo.skin"
unzip -tq "$T/demo.skin" >/dev/null
first=$(unzip -Z1 "$T/demo.skin" | head -n 1)
[ "$first" = "Demo.skin" ] || { echo "first entry is $first"; exit 1; }
"$SKINDUMP" "$T/demo.skin" > "$T/demo.txt"
diff -u "$SRC/demo.sks.canonical" "$T/demo.txt"
cp "$T/demo.txt" "$T/again.sks"
"$SKINC" "$T/again.sks" -o "$T/again.skin"
"$SKINC" "$SRC/demo.sks" -o "$T/plain.skin"
cmp "$T/plain.skin" "$T/again.skin"
[ -f "$T/btn_1.bmp" ] || { echo "generated pictures not written beside the bare skin"; exit 1; }
[ "$("$SKINDUMP" --fit 480x640 "$T/demo.skin")" = "valid name=Demo scale=2 variant=240x320" ]
if "$SKINDUMP" --fit 320x240 "$T/demo.skin" > "$T/fit.txt"; then echo "320x240 should not fit"; exit 1; fi
[ "$(cat "$T/fit.txt")" = "no fit" ]
head -c 600 "$T/plain.skin" > "$T/short.skin"
if "$SKINDUMP" "$T/short.skin" > "$T/bad.txt"; then echo "a truncated skin was accepted"; exit 1; fi
grep -q "^invalid: " "$T/bad.txt"
printf 'skin A\nkind K\n  X point 1\nend\n' > "$T/broken.sks"
if "$SKINC" "$T/broken.sks" -o "$T/broken.skin" 2> "$T/err.txt"; then echo "a broken source compiled"; exit 1; fi
grep -q "line 3: point" "$T/err.txt"
echo ok
