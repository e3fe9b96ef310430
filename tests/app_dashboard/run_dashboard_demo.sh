#!/bin/sh
# The dashboard drawn headless by dashboard_demo on the staged default skins
# for one device, each shot compared with its golden (WR_UPDATE_GOLDEN=1
# rewrites them): every gadget in every slot size it comes in, fed with fixed
# values, and once fed from a receiver capture through the Document. The
# capture run starts without settings: the default gadgets of the slots must
# then be in settings.ini, as xmllint reads it.
# Usage: run_dashboard_demo.sh DEMO STAGE DEVICE WORK PNGDIFF NMEA GOLDEN
set -e
DEMO=$1 STAGE=$2 DEVICE=$3 WORK=$4 PNGDIFF=$5 NMEA=$6 GOLDEN=$7
rm -rf "$WORK"
mkdir -p "$WORK" "$GOLDEN"
cd "$WORK"
name=$(echo "$DEVICE" | sed 's/[:@].*//; s/pocketpc/ppc/; s/smartphone/sp/')-$(echo "$DEVICE" | sed 's/^[a-z]*://; s/@.*//')
shoot() {  # shot name, options...
  shot=$1
  shift
  rm -rf app
  mkdir -p app/docs
  for f in skins languages icons; do ln -s "$STAGE/$f" app/$f; done
  printf 'wait 50\nshot %s\nclose\n' "$shot" > script.txt
  HOME="$WORK/app" XDG_DOCUMENTS_DIR="$WORK/app/docs" WAYRUNE_REGISTRY="$WORK/app/registry" \
    timeout 30 "$DEMO" --app-path "$WORK/app" --device "$DEVICE" --local-time "2024-05-01 10:09:30" \
    --script script.txt "$@" > "$shot.txt"
  test -s "$shot" || { echo "no shot $shot on $DEVICE"; exit 1; }
  if [ "$WR_UPDATE_GOLDEN" = 1 ]; then
    cp "$shot" "$GOLDEN/$shot"
  else
    "$PNGDIFF" "$GOLDEN/$shot" "$shot" --diff "diff-$shot" || { echo "$shot differs from its golden"; exit 1; }
  fi
}
stored() {  # slot
  xmllint --xpath "string(/Settings/Dashboard/Tool[@id='$1']/@panel)" app/settings.ini
}
shoot "Capture-$name.png" --nmea "$NMEA"
for pair in Up=speedometer DownLeft=watch DownRight=sky; do
  got=$(stored "${pair%%=*}")
  [ "$got" = "${pair#*=}" ] || { echo "settings.ini: ${pair%%=*} is '$got', not '${pair#*=}'"; exit 1; }
done
grep -qx "Up=speedometer" "Capture-$name.png.txt" || { echo "the capture run did not report its slots"; exit 1; }
shoot "Gadgets1-$name.png" --fix 50.85,4.35,10,30 --measure 0 --gadgets speedometer,watch,sky
shoot "Gadgets2-$name.png" --fix 50.85,4.35,10,30 --measure 2 --gadgets direction,compass,speedometer \
  --destination 50.88,4.41,"Lakeside cafe",coffee
shoot "Gadgets3-$name.png" --fix 50.85,4.35,25,300 --measure 1 --max-speed 300 \
  --gadgets speedometer,direction,watch --destination 50.8512,4.3495,Home
shoot "NoDestination-$name.png" --fix 50.85,4.35,0,0 --gadgets direction,direction,compass
echo ok
