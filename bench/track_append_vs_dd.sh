#!/bin/sh
# Track append against the pace of its own writes: BM_TrackAppend (1,000,000
# points appended to a new track and flushed, on tmpfs unless WR_BENCH_DIR
# names another folder) against dd writing the same number of bytes in the
# same number of writes (the benchmark's bytes_all_levels and write_outs
# counters) into one file in the same folder. Rounds alternate the two, each
# process pinned to the CPU in WR_BENCH_CPU (default 2) by taskset before it
# starts, so the pinning is not timed. Both times are the programs' own: the
# benchmark's wall time of the appends and the flush, dd's report of its
# copy. Prints the medians, the append rate and the ratio of the times.
#   bench/track_append_vs_dd.sh [BUILD_DIR] [ROUNDS]
# WR_APPEND_BASELINE=PATH names another wr_bench (an older build) whose
# append runs in the same rounds, for a before-and-after comparison.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-7}
need_wr_bench "$build"
baseline=${WR_APPEND_BASELINE:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "WR_APPEND_BASELINE: $baseline is not a program"; exit 1; }
folder=${WR_BENCH_DIR:-}
[ -n "$folder" ] || { [ -d /dev/shm ] && [ -w /dev/shm ] && folder=/dev/shm; } || folder=${TMPDIR:-/tmp}
tmp=$(mktemp -d "$folder/wr-append-dd-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One append: "MILLISECONDS BYTES WRITES".
append() {
    WR_BENCH_DIR=$tmp $pin "$1" --benchmark_filter='^BM_TrackAppend/' --benchmark_format=json 2>/dev/null |
        python3 -c '
import json, sys
b = [x for x in json.load(sys.stdin)["benchmarks"] if x["name"].startswith("BM_TrackAppend/")][0]
print(b["real_time"], int(b["bytes_all_levels"]), int(b["write_outs"]))'
}

i=0
while [ "$i" -lt "$rounds" ]; do
    append "$bench" >> "$tmp/ours"
    [ -z "$baseline" ] || append "$baseline" >> "$tmp/baseline"
    set -- $(tail -n 1 "$tmp/ours")
    bytes=$2 writes=$3
    block=$(( (bytes + writes - 1) / writes ))
    # dd's last line: "N bytes (...) copied, S s, R MB/s".
    LC_ALL=C $pin dd if=/dev/zero of="$tmp/dd.out" bs="$block" count="$writes" conv=fdatasync 2>&1 |
        sed -n 's/.* copied, \([0-9.e-]*\) s,.*/\1/p' >> "$tmp/dd"
    rm -f "$tmp/dd.out"
    i=$((i + 1))
done
python3 - "$tmp" <<'PY'
import statistics, sys
tmp = sys.argv[1]
def rows(name):
    try:
        return [line.split() for line in open(f"{tmp}/{name}") if line.strip()]
    except FileNotFoundError:
        return []
ours = rows("ours")
ms = statistics.median(float(r[0]) for r in ours)
dd = statistics.median(float(r[0]) for r in rows("dd")) * 1000
print(f"input: 1000000 points, {int(ours[0][1])} bytes in {int(ours[0][2])} writes")
print(f"track append: {ms:7.1f} ms, {1000.0 / ms:.2f} M points/s")
print(f"dd:           {dd:7.1f} ms, {1000.0 / dd:.2f} M points/s at the same writes")
print(f"append/dd: {ms / dd:.2f}x the time")
base = rows("baseline")
if base:
    bms = statistics.median(float(r[0]) for r in base)
    print(f"baseline append: {bms:7.1f} ms, {1000.0 / bms:.2f} M points/s, {bms / dd:.2f}x dd's time")
PY
