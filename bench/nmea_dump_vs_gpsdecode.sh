#!/bin/sh
# nmea_dump against gpsdecode, tool against tool on the same file (every
# receiver capture of tests/data/nmea, comments removed, repeated to about
# 8 MB): wall time and peak memory, rounds alternating the two. Prints the
# medians and the ratios.
#   bench/nmea_dump_vs_gpsdecode.sh [BUILD_DIR] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
data=$here/../tests/data/nmea
dump=$build/tools/nmea_dump/nmea_dump
command -v gpsdecode >/dev/null || { echo "gpsdecode not installed (Debian gpsd-clients)"; exit 1; }
[ -x "$dump" ] || { echo "build nmea_dump first: cmake --build $build --target nmea_dump"; exit 1; }
measure="python3 $here/peers/measure.py"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat "$data"/*.log | grep -av '^#' > "$tmp/one.nmea"
: > "$tmp/stream.nmea"
while [ "$(wc -c < "$tmp/stream.nmea")" -lt 8388608 ]; do cat "$tmp/one.nmea" >> "$tmp/stream.nmea"; done

i=0
while [ "$i" -lt "$rounds" ]; do
    $measure $pin "$dump" "$tmp/stream.nmea" >> "$tmp/ours"
    $measure --stdin "$tmp/stream.nmea" $pin gpsdecode >> "$tmp/peer"
    i=$((i + 1))
done
python3 - "$tmp" "$(wc -c < "$tmp/stream.nmea")" <<'PY'
import statistics, sys
tmp, size = sys.argv[1], int(sys.argv[2])
def med(name):
    rows = [line.split() for line in open(f"{tmp}/{name}")]
    return statistics.median(float(r[0]) for r in rows), statistics.median(int(r[1]) for r in rows)
(ot, om), (pt, pm) = med("ours"), med("peer")
print(f"input: {size} bytes")
print(f"nmea_dump: {ot:7.3f} s {om / 1024:6.1f} MiB")
print(f"gpsdecode: {pt:7.3f} s {pm / 1024:6.1f} MiB")
print(f"nmea_dump {pt / ot:.1f}x faster than gpsdecode, {om / pm:.2f} of its memory")
PY
