#!/bin/sh
# The NMEA driver side by side with minmea on the same bytes: every receiver
# capture of tests/data/nmea, comments removed, repeated to about 8 MB, held
# in memory by both. minmea (not part of this project) is compiled from its
# own source folder as it stands;
# it parses every type it knows ("all") or only the three types the driver
# reads ("ours"); the driver feeds a listener group (no raw sentences), in
# 512-byte chunks. Rounds alternate the two, pinned to one CPU, and the
# ratios are of the medians.
#   bench/nmea_vs_minmea.sh [BUILD_DIR] [ROUNDS] [MINMEA_DIR]
# MINMEA_DIR (or the environment variable WR_MINMEA_DIR) is a folder holding
# minmea.c and minmea.h; without either, ../shared/data/peers/minmea beside
# the checkout is tried.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
data=$here/../tests/data/nmea
peer=${3:-${WR_MINMEA_DIR:-$here/../../shared/data/peers/minmea}}
need_wr_bench "$build"
if [ ! -f "$peer/minmea.c" ] || [ ! -f "$peer/minmea.h" ]; then
    echo "minmea not found in $peer: get its source (https://github.com/kosma/minmea, minmea.c and"
    echo "minmea.h) and name its folder: bench/nmea_vs_minmea.sh BUILD_DIR ROUNDS DIR, or WR_MINMEA_DIR=DIR"
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -w -I"$peer" -o "$tmp/minmea_rate" "$peer/minmea.c" "$here/peers/minmea_rate.c"
cat "$data"/*.log | grep -av '^#' > "$tmp/one.nmea"
: > "$tmp/stream.nmea"
while [ "$(wc -c < "$tmp/stream.nmea")" -lt 8388608 ]; do cat "$tmp/one.nmea" >> "$tmp/stream.nmea"; done
sentences=$(grep -ac '^\$' "$tmp/stream.nmea" || true)

: > "$tmp/all"; : > "$tmp/ours"; : > "$tmp/driver"
i=0
while [ "$i" -lt "$rounds" ]; do
    $pin "$tmp/minmea_rate" "$tmp/stream.nmea" all | cut -d' ' -f1 >> "$tmp/all"
    WR_NMEA_BENCH_FILE="$tmp/stream.nmea" $pin "$bench" --benchmark_filter='BM_NmeaReceiveGroup$' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$tmp/out.json" --benchmark_out_format=json > /dev/null 2>&1
    python3 -c "
import json
for b in json.load(open('$tmp/out.json'))['benchmarks']:
    if b.get('aggregate_name') == 'median':
        print(b['real_time'] / {'ns': 1e9, 'us': 1e6, 'ms': 1e3, 's': 1.0}[b['time_unit']])" >> "$tmp/driver"
    $pin "$tmp/minmea_rate" "$tmp/stream.nmea" ours | cut -d' ' -f1 >> "$tmp/ours"
    i=$((i + 1))
done
python3 - "$tmp" "$sentences" <<'PY'
import statistics, sys
tmp, n = sys.argv[1], int(sys.argv[2])
med = lambda name: statistics.median(float(x) for x in open(f"{tmp}/{name}").read().split())
driver, full, ours = med("driver"), med("all"), med("ours")
print(f"input: {n} sentences")
print(f"DriverNMEA:             {n / driver:12.0f} sentences/s")
print(f"minmea (every type):    {n / full:12.0f} sentences/s")
print(f"minmea (RMC, GGA, GSV): {n / ours:12.0f} sentences/s")
print(f"ratio (driver rate / minmea rate): {full / driver:.2f}x every type, {ours / driver:.2f}x three types")
PY
