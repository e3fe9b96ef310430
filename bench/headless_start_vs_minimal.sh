#!/bin/sh
# Start-up of a headless one-screen demo of ours against the least program
# that draws a similar screen: dashboard_demo drawing the dashboard (its
# default gadgets: speed dial, clock, sky) of the staged default skin with the system text engine
# and writing one PNG shot, against bench/minimal_screen drawing a dial, a
# clock face and a sky plot with AGG, text in DejaVu Sans through FreeType,
# and writing a PNG with libpng. Each measure runs the program RUNS times in
# a row (GNU time, wall seconds over the runs and the peak memory of one);
# rounds alternate the two, optionally pinned to one CPU (the measuring
# process is pinned before the clock starts, and the runs inherit it, so no
# pinning is timed). Prints the medians
# per run and the ratios (ours over the baseline's). Both work in a folder
# on tmpfs (/dev/shm where there is one), removed at the end: the demo keeps
# its settings and the shot with synced safe saves, and a disk's sync time
# is not start-up time.
#   bench/headless_start_vs_minimal.sh [BUILD_DIR] [ROUNDS] [RUNS] [CPU]
#   (WR_BENCH_START_ORDER=0: without building the start-up order list first)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-7}
runs=${3:-10}
cpu=${4:-}
demo=$build/tools/dashboard_demo/dashboard_demo
baseline=$build/bench/minimal_screen
stage=$build/stage
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# The functions a start runs are linked first and side by side: the build's
# start_order target traces a start and writes their list into the build
# folder, and the build after it links with the list (cmake/StartOrder.cmake).
# WR_BENCH_START_ORDER=0 measures the binaries as they are.
if [ "${WR_BENCH_START_ORDER:-1}" != 0 ]; then
    cmake --build "$build" --target start_order >&2
    cmake --build "$build" --target dashboard_demo minimal_screen assets mark_icons >&2
fi
[ -x "$demo" ] || { echo "build dashboard_demo first: cmake --build $build --target dashboard_demo assets mark_icons"; exit 1; }
[ -x "$baseline" ] || { echo "build the baseline first: cmake --build $build --target minimal_screen"; exit 1; }
[ -d "$stage/skins" ] || { echo "stage the assets first: cmake --build $build --target assets mark_icons"; exit 1; }
[ -f "$font" ] || { echo "DejaVu Sans is not installed (Debian fonts-dejavu-core)"; exit 1; }
pin=""
[ -z "$cpu" ] || pin="taskset -c $cpu"
measure="python3 $here/peers/measure.py"

scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
tmp=$(mktemp -d "$scratch/wr-start-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/app/docs"
for f in skins languages icons; do ln -s "$stage/$f" "$tmp/app/$f"; done
printf 'wait 50\nshot %s\nclose\n' "$tmp/ours.png" > "$tmp/script.txt"
# One run of ours writes its settings and its cache of font choices (in
# $HOME/.cache) once; the measured runs start from them, as every start but
# the first after installing does.
cat > "$tmp/ours.sh" <<SH
cd "$tmp"
export HOME="$tmp/app" XDG_DOCUMENTS_DIR="$tmp/app/docs" WAYRUNE_REGISTRY="$tmp/app/registry"
i=0
while [ \$i -lt $runs ]; do
  "$demo" --app-path "$tmp/app" --device pocketpc:240x320@96 --local-time "2024-05-01 10:09:30" \
    --fonts system --fix 50.85,4.35,10,30 --script "$tmp/script.txt" > /dev/null
  i=\$((i + 1))
done
SH
cat > "$tmp/baseline.sh" <<SH
i=0
while [ \$i -lt $runs ]; do
  "$baseline" "$font" "$tmp/baseline.png"
  i=\$((i + 1))
done
SH
sh "$tmp/ours.sh"
[ -s "$tmp/ours.png" ] || { echo "dashboard_demo wrote no shot"; exit 1; }

i=0
while [ "$i" -lt "$rounds" ]; do
    $pin $measure sh "$tmp/ours.sh" >> "$tmp/ours"
    $pin $measure sh "$tmp/baseline.sh" >> "$tmp/base"
    i=$((i + 1))
done
python3 - "$tmp" "$runs" <<'PY'
import statistics, sys
tmp, runs = sys.argv[1], int(sys.argv[2])
def med(name):
    rows = [line.split() for line in open(f"{tmp}/{name}")]
    return statistics.median(float(r[0]) for r in rows) / runs, statistics.median(int(r[1]) for r in rows)
(ot, om), (bt, bm) = med("ours"), med("base")
print(f"dashboard_demo shot:  {ot * 1000:6.1f} ms {om / 1024:6.1f} MiB")
print(f"minimal_screen:       {bt * 1000:6.1f} ms {bm / 1024:6.1f} MiB")
print(f"ours/baseline: time {ot / bt:.2f}x, peak memory {om / bm:.2f}x")
PY
