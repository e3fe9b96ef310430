#!/bin/sh
# The program's save dialog on the staged skins, answered by script on both
# device kinds: the skinned browser on a Smartphone (the name typed, the left
# soft key), the system's dialog on a Pocket PC ("filedialog NAME"). A name
# without an extension comes back with ".kmz"; an existing file is replaced
# only after a yes, and a no lets the user choose again.
# Usage: save_answers.sh DEMO STAGE WORK
set -e
DEMO=$1 STAGE=$2 WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK/docs"
cd "$WORK"
# The demo's home (its documents and cache folders) is the work folder.
export HOME="$WORK" XDG_CACHE_HOME="$WORK/cache"
echo old > docs/old.kmz
fails=0
answer() {  # what, device, script, expected answer
  printf "$3" > script.txt
  got=$(timeout 30 "$DEMO" --skin "$STAGE/skins/Default.skin" --lang "$STAGE/languages/English.lng" --form Save \
        --folder "$WORK/docs" --device "$2" --script script.txt) || { echo "$1: the demo failed"; fails=1; return; }
  if [ "$got" != "answer: $4" ]; then
    echo "$1: got '$got', expected 'answer: $4'"
    fails=1
  fi
}
sp=smartphone:176x220@96 ppc=pocketpc:240x320@96
answer "browser, new name" $sp 'wait 50\ntext t1\nsoftkey 1\nwait 50\n' "$WORK/docs/t1.kmz"
answer "system dialog, new name" $ppc 'wait 50\nfiledialog t1\nwait 50\n' "$WORK/docs/t1.kmz"
answer "browser, existing file, yes" $sp 'wait 50\ntext old\nsoftkey 1\nwait 50\nsoftkey 1\nwait 50\n' \
  "$WORK/docs/old.kmz"
# No: the browser comes back with the name; Cancel then ends it.
answer "browser, existing file, no" $sp 'wait 50\ntext old\nsoftkey 1\nwait 50\nsoftkey 2\nwait 50\nsoftkey 2\nwait 50\n' ""
# On the Pocket PC the question's No has the focus (Enter), Yes is tapped.
answer "system dialog, existing file, no, another name" $ppc \
  'wait 50\nfiledialog old.kmz\nwait 50\nkey enter\nwait 50\nfiledialog t2\nwait 50\n' "$WORK/docs/t2.kmz"
answer "system dialog, existing file, yes" $ppc 'wait 50\nfiledialog old\nwait 50\ntap 60 270\nwait 50\n' \
  "$WORK/docs/old.kmz"
test "$(cat docs/old.kmz)" = old || { echo "docs/old.kmz was changed"; fails=1; }
exit $fails
