#!/bin/sh
# The map panel alone on the staged default skin for one device, drawn
# headless by mapview_demo with the fixture tracks and marks: over the empty
# map plug-in, and over the vector map plug-in with the demo map. Each shot is
# compared with its golden one (WR_UPDATE_GOLDEN=1 rewrites them). Every run
# must end cleanly: no missing form or control, no script error.
# Usage: run_mapview_demo.sh DEMO STAGE DEVICE WORK PNGDIFF GOLDEN
set -e
DEMO=$1 STAGE=$2 DEVICE=$3 WORK=$4 PNGDIFF=$5 GOLDEN=$6
rm -rf "$WORK"
mkdir -p "$WORK" "$GOLDEN"
cd "$WORK"
name=$(echo "$DEVICE" | sed 's/[:@].*//; s/pocketpc/ppc/; s/smartphone/sp/')-$(echo "$DEVICE" | sed 's/^[a-z]*://; s/@.*//')
shoot() {  # shot name, plug-in, extra options...
  shot=$1 plugin=$2
  shift 2
  # A program folder, documents folder and registry of the run's own.
  rm -rf app && mkdir -p app/docs
  printf 'wait 50\nshot %s\nclose\n' "$shot" > script.txt
  WAYRUNE_APP_PATH="$WORK/app" XDG_DOCUMENTS_DIR="$WORK/app/docs" WAYRUNE_REGISTRY="$WORK/app/registry.reg" \
    XDG_CACHE_HOME="$WORK/app/cache" WAYRUNE_GPS_PORTS=/dev/null/none \
    timeout 30 "$DEMO" --skin "$STAGE/skins/Default.skin" --lang "$STAGE/languages/English.lng" \
    --icons "$STAGE/icons" --plugin "$STAGE/plugins/$plugin" --device "$DEVICE" --script script.txt "$@" \
    > "$shot.txt"
  test -s "$shot" || { echo "no shot $shot on $DEVICE"; exit 1; }
  if [ "$WR_UPDATE_GOLDEN" = 1 ]; then
    cp "$shot" "$GOLDEN/$shot"
  else
    "$PNGDIFF" "$GOLDEN/$shot" "$shot" --diff "diff-$shot" || { echo "$shot differs from its golden"; exit 1; }
  fi
}
shoot "MapView-none-$name.png" none.so
# Street level, so the fixture reads over the map.
shoot "MapView-qzr-$name.png" qzr.so --map "$STAGE/maps/demo.qzr" --scale 1.5
echo ok
