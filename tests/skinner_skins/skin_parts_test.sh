#!/bin/sh
# The shared parts of skin sources in skinc: an included file and named
# groups give the same skin as the same text written out; errors name the
# file and line they stand on; --pictures packs only the table's pictures
# (with their companions) and refuses a table picture it cannot find.
# Usage: skin_parts_test.sh SKINC SKINDUMP
set -eu
SKINC=$1; SKINDUMP=$2
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
cd "$T"
mkdir parts pics
cat > parts/look.sksi <<'X'
picture face
font "10 1 0 0 DejaVu Sans"
define face
  Normal picture face 0 0 4 4 12 12 16 16 stretch
  Normal font 0
enddef
define button
  use face
  Pressed color 255 255 255 0
enddef
X
cat > a.sks <<'X'
skin "Parts"
variant 240 320
include parts/look.sksi
form F
  Size point 100 100
  control b
    use button
    Position point 1 2
  end
end
X
cat > b.sks <<'X'
skin "Parts"
variant 240 320
picture face
font "10 1 0 0 DejaVu Sans"
form F
  Size point 100 100
  control b
    Normal picture face 0 0 4 4 12 12 16 16 stretch
    Normal font 0
    Pressed color 255 255 255 0
    Position point 1 2
  end
end
X
"$SKINC" a.sks -o a.skin
"$SKINC" b.sks -o b.skin
cmp a.skin b.skin

# A message about a line of an included file names that file and line.
printf 'define x\n  K point 1\nenddef\n' > parts/bad.sksi
printf 'skin B\ninclude parts/bad.sksi\nform F\n  use x\nend\n' > bad.sks
if "$SKINC" bad.sks -o bad.skin 2> err.txt; then echo "a broken group compiled"; exit 1; fi
grep -q "parts/bad.sksi line 2: point" err.txt || { cat err.txt; exit 1; }
# A group used before it is defined, a group using itself, a missing enddef.
printf 'skin B\nform F\n  use nothing\nend\n' > undef.sks
if "$SKINC" undef.sks -o x.skin 2> err.txt; then echo "an unknown group compiled"; exit 1; fi
grep -q "line 3: no group named 'nothing'" err.txt
printf 'skin B\ndefine x\n  use x\nenddef\nform F\n  use x\nend\n' > self.sks
if "$SKINC" self.sks -o x.skin 2> err.txt; then echo "a group using itself compiled"; exit 1; fi
grep -q "line 3: groups used more than 16 deep" err.txt
printf 'skin B\ndefine x\n' > open.sks
if "$SKINC" open.sks -o x.skin 2> err.txt; then echo "an open group compiled"; exit 1; fi
grep -q "line 2: the group 'x' has no enddef" err.txt
printf 'skin B\ninclude loop.sks\n' > loop.sks
if "$SKINC" loop.sks -o x.skin 2> err.txt; then echo "an include loop compiled"; exit 1; fi
grep -q "nest more than 8 deep" err.txt

# --pictures: the table's picture and its companions, nothing else.
for f in face face_8 face_x2 face_x2_8 other; do cp "$T/a.skin" "pics/$f.bmp"; done
printf 'BM' > pics/face.bmp
"$SKINC" a.sks --pictures pics -o zipped.skin
unzip -Z1 zipped.skin | sort > list.txt
printf 'Parts.skin\nface.bmp\nface_8.bmp\nface_x2.bmp\nface_x2_8.bmp\n' | sort > want.txt
diff -u want.txt list.txt
rm pics/face.bmp
if "$SKINC" a.sks --pictures pics -o zipped.skin 2> err.txt; then echo "a missing picture was packed"; exit 1; fi
grep -q "picture face is neither generated nor in" err.txt
echo ok
