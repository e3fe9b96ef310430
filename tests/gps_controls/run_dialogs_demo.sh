#!/bin/sh
# Compiles the GPS dialogs skin and shows every dialog on both device kinds
# under a headless script that takes a shot and closes it: each run must end
# cleanly (no missing control, no script error) and write its shot.
# Then the GPS display controls fed with a receiver log, compared with the
# golden shots (WR_UPDATE_GOLDEN=1 rewrites them).
# Usage: run_dialogs_demo.sh SKINC DEMO SKS LNG ICONS WORK PNGDIFF NMEA GOLDEN
set -e
SKINC=$1 DEMO=$2 SKS=$3 LNG=$4 ICONS=$5 WORK=$6 PNGDIFF=$7 NMEA=$8 GOLDEN=$9
rm -rf "$WORK"
mkdir -p "$WORK"
"$SKINC" "$SKS" -o "$WORK/gps.skin"
cd "$WORK"
for device in pocketpc:240x320@96 smartphone:240x320@96; do
  kind=${device%%:*}
  for form in DialogMarks DialogFindMark DialogAddMark DialogSelectIcon GPSSettings; do
    printf 'wait 50\nshot %s-%s.png\nclose\n' "$form" "$kind" > script.txt
    WAYRUNE_GPS_PORTS=/dev/null/none timeout 30 "$DEMO" --skin gps.skin --lang "$LNG" --icons "$ICONS" \
      --form "$form" --device "$device" --script script.txt > "$form-$kind.txt"
    test -s "$form-$kind.png" || { echo "no shot of $form on $kind"; exit 1; }
  done
done
for case in "0 10" "1 25" "2 100"; do
  set -- $case
  shot=controls-m$1-r$2.png
  printf 'wait 50\nshot %s\nclose\n' "$shot" > script.txt
  timeout 30 "$DEMO" --skin gps.skin --lang "$LNG" --form GPSControls --nmea "$NMEA" --measure $1 --resolution $2 \
    --device pocketpc:240x320@96 --script script.txt > "$shot.txt"
  if [ "$WR_UPDATE_GOLDEN" = 1 ]; then
    cp "$shot" "$GOLDEN/$shot"
  else
    "$PNGDIFF" "$GOLDEN/$shot" "$shot" --diff "diff-$shot" || { echo "$shot differs from its golden"; exit 1; }
  fi
done
echo ok
