#!/bin/sh
# KMZ export and import of a 1,000,000-point track, tool against tool with
# gpsbabel reading the exported KML (its Doc.kml) into GPX: wall time and
# peak memory, rounds alternating the three, each pinned to one set of CPUs
# (WR_BENCH_CPUS, a taskset list, default 2-5 on a machine of six or more;
# the measuring process is pinned before the clock starts and the tool
# inherits it). Prints the medians and the ratios (gpsbabel's time over ours:
# how many times faster we are; our memory over gpsbabel's).
#   bench/kmz_vs_gpsbabel.sh [BUILD_DIR] [ROUNDS] [POINTS]
# WR_KMZ_BASELINE=PATH names another kmz_tool (an older build) whose export
# runs in the same rounds, for a before-and-after comparison.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rounds=${2:-5}
points=${3:-1000000}
kmz_tool=$build/tools/kmz_tool/kmz_tool
command -v gpsbabel >/dev/null || { echo "gpsbabel not installed (Debian gpsbabel)"; exit 1; }
[ -x "$kmz_tool" ] || { echo "build kmz_tool first: cmake --build $build --target kmz_tool"; exit 1; }
cpus=${WR_BENCH_CPUS:-}
[ -n "$cpus" ] || [ "$(nproc)" -lt 6 ] || cpus=2-5
measure="python3 $here/peers/measure.py"
if [ -n "$cpus" ] && command -v taskset >/dev/null; then measure="taskset -c $cpus $measure"; fi
baseline=${WR_KMZ_BASELINE:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "WR_KMZ_BASELINE: $baseline is not a program"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/peers/walk_track.py" "$points" "$tmp/walk.kmz"
mkdir "$tmp/track"
"$kmz_tool" import "$tmp/walk.kmz" "$tmp/track" --as t > /dev/null
"$kmz_tool" export "$tmp/track/t" "$tmp/out.kmz" > /dev/null
python3 -c "import zipfile, sys; open(sys.argv[2], 'wb').write(zipfile.ZipFile(sys.argv[1]).read('Doc.kml'))" \
    "$tmp/out.kmz" "$tmp/Doc.kml"

i=0
while [ "$i" -lt "$rounds" ]; do
    rm -f "$tmp/again.kmz"
    $measure "$kmz_tool" export "$tmp/track/t" "$tmp/again.kmz" >> "$tmp/export"
    if [ -n "$baseline" ]; then
        rm -f "$tmp/again.kmz"
        $measure "$baseline" export "$tmp/track/t" "$tmp/again.kmz" >> "$tmp/baseline"
    fi
    $measure gpsbabel -t -w -i kml -f "$tmp/Doc.kml" -o gpx -F /dev/null >> "$tmp/babel"
    rm -rf "$tmp/in"; mkdir "$tmp/in"
    $measure "$kmz_tool" import "$tmp/out.kmz" "$tmp/in" --as t >> "$tmp/import"
    i=$((i + 1))
done
python3 - "$tmp" "$points" "$(wc -c < "$tmp/Doc.kml")" <<'PY'
import statistics, sys
tmp, points, kml = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def med(name):
    rows = [line.split() for line in open(f"{tmp}/{name}")]
    return statistics.median(float(r[0]) for r in rows), statistics.median(int(r[1]) for r in rows)
(et, em), (bt, bm), (it, im) = med("export"), med("babel"), med("import")
print(f"input: {points} points, Doc.kml {kml} bytes")
print(f"kmz_tool export:  {et:7.3f} s {em / 1024:7.1f} MiB")
print(f"kmz_tool import:  {it:7.3f} s {im / 1024:7.1f} MiB")
print(f"gpsbabel read:    {bt:7.3f} s {bm / 1024:7.1f} MiB")
print(f"export: {bt / et:.2f}x faster than gpsbabel, {em / bm:.2f} of its memory")
print(f"import: {bt / it:.2f}x faster than gpsbabel, {im / bm:.2f} of its memory")
try:
    zt, zm = med("baseline")
    print(f"baseline export:  {zt:7.3f} s {zm / 1024:7.1f} MiB, {bt / zt:.2f}x faster than gpsbabel")
except FileNotFoundError:
    pass
PY
