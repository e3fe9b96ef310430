#!/bin/sh
# NMEA throughput side by side with gpsd's decoder on the same bytes:
# every receiver capture of tests/data/nmea, comments removed, repeated to
# about 8 MB. Prints sentences per second for both and the ratio.
#   bench/nmea_vs_gpsdecode.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
data=$here/../tests/data/nmea
need_wr_bench "$build"
command -v gpsdecode >/dev/null || { echo "gpsdecode not installed (Debian gpsd-clients)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat "$data"/*.log | grep -av '^#' > "$tmp/one.nmea"
: > "$tmp/stream.nmea"
while [ "$(wc -c < "$tmp/stream.nmea")" -lt 8388608 ]; do cat "$tmp/one.nmea" >> "$tmp/stream.nmea"; done
sentences=$(grep -ac '^\$' "$tmp/stream.nmea" || true)
bytes=$(wc -c < "$tmp/stream.nmea")

start=$(date +%s.%N)
gpsdecode < "$tmp/stream.nmea" > /dev/null
end=$(date +%s.%N)
gpsd_rate=$(python3 -c "print(f'{$sentences / ($end - $start):.0f}')")

WR_NMEA_BENCH_FILE="$tmp/stream.nmea" "$bench" --benchmark_filter='BM_NmeaReceive$' \
    --benchmark_format=json --benchmark_out="$tmp/out.json" --benchmark_out_format=json > /dev/null
ours_rate=$(python3 -c "
import json
b = json.load(open('$tmp/out.json'))['benchmarks'][0]
print(f\"{b['sentences_per_s']:.0f}\")")

echo "input: $bytes bytes, $sentences sentences"
echo "gpsdecode: $gpsd_rate sentences/s"
echo "DriverNMEA: $ours_rate sentences/s"
python3 -c "print(f'ratio: {$ours_rate / $gpsd_rate:.1f}x')"
