#!/bin/sh
# The GPS dialogs, the message forms and the GPS display controls (on the
# main form's map panel) drawn headless on the staged default
# skins for one device, each compared with its golden shot
# (WR_UPDATE_GOLDEN=1 rewrites them). Every run must end cleanly: no missing
# form or control, no script error.
# Usage: run_dialogs_demo.sh DEMO STAGE DEVICE WORK PNGDIFF NMEA GOLDEN
set -e
DEMO=$1 STAGE=$2 DEVICE=$3 WORK=$4 PNGDIFF=$5 NMEA=$6 GOLDEN=$7
rm -rf "$WORK"
mkdir -p "$WORK" "$GOLDEN"
cd "$WORK"
name=$(echo "$DEVICE" | sed 's/[:@].*//; s/pocketpc/ppc/; s/smartphone/sp/')-$(echo "$DEVICE" | sed 's/^[a-z]*://; s/@.*//')
shoot() {  # form, shot name, extra options...
  form=$1 shot=$2
  shift 2
  printf 'wait 50\nshot %s\nclose\n' "$shot" > script.txt
  WAYRUNE_GPS_PORTS=/dev/null/none timeout 30 "$DEMO" --skin "$STAGE/skins/Default.skin" \
    --lang "$STAGE/languages/English.lng" --icons "$STAGE/icons" --form "$form" --device "$DEVICE" \
    --local-time "2024-05-01 10:09:30" --script script.txt "$@" > "$shot.txt"
  test -s "$shot" || { echo "no shot of $form on $DEVICE"; exit 1; }
  if [ "$WR_UPDATE_GOLDEN" = 1 ]; then
    cp "$shot" "$GOLDEN/$shot"
  else
    "$PNGDIFF" "$GOLDEN/$shot" "$shot" --diff "diff-$shot" || { echo "$shot differs from its golden"; exit 1; }
  fi
}
for form in DialogMarks DialogFindMark DialogAddMark DialogSelectIcon GPSSettings MessageYesNo MessageYesNoCancel; do
  shoot $form "$form-$name.png"
done
shoot MapPanel "MapPanel-$name.png" --nmea "$NMEA" --measure 0 --resolution 10
echo ok
