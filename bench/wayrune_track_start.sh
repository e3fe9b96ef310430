#!/bin/sh
# Wayrune's start to its first headless frame over the demo map with a
# current track of 1,000,000 points against the same start with no track
# (BM_WayruneFirstFrameTrackVsNone: the two alternate start by start in one
# benchmark process, eleven of each, after one of each that is not timed), in
# rounds of fresh benchmark processes, each pinned to the CPU in WR_BENCH_CPU
# (default 2) by taskset before it starts. Prints the medians over the rounds
# and the ratio.
#   bench/wayrune_track_start.sh [BUILD_DIR] [ROUNDS]
# WR_STAGE_BASELINE=DIR names another build's staged program folder whose
# starts run in the same rounds, for a before-and-after comparison.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
need_wr_bench "$build"
baseline=${WR_STAGE_BASELINE:-}
[ -z "$baseline" ] || [ -x "$baseline/Wayrune" ] || { echo "WR_STAGE_BASELINE: no Wayrune in $baseline"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One round: "TRACK_MS NONE_MS" (medians of the round's starts).
run() {
    WR_STAGE=$1 $pin "$bench" --benchmark_filter='^BM_WayruneFirstFrameTrackVsNone/' --benchmark_format=json \
        2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("the benchmark failed: " + b.get("error_message", ""))
print(b["track_ms"], b["none_ms"])'
}

i=0
while [ "$i" -lt "$rounds" ]; do
    run "" >> "$tmp/ours"
    [ -z "$baseline" ] || run "$baseline" >> "$tmp/base"
    i=$((i + 1))
done
python3 - "$tmp" <<'PY'
import os, statistics, sys
tmp = sys.argv[1]
def med(name):
    rows = [l.split() for l in open(f"{tmp}/{name}") if l.strip()]
    return statistics.median(float(r[0]) for r in rows), statistics.median(float(r[1]) for r in rows)
t, n = med("ours")
print(f"no track:           {n:7.1f} ms")
print(f"1,000,000 points:   {t:7.1f} ms")
print(f"track/none: {t / n:.2f}x")
if os.path.exists(f"{tmp}/base"):
    bt, bn = med("base")
    print(f"baseline: {bn:7.1f} ms without, {bt:7.1f} ms with the track, {bt / bn:.2f}x")
PY
