#!/bin/sh
# The platform's aliased polyline side by side with AGG's aliased lines
# (renderer_primitives through rasterizer_outline) on the same lines into the
# same 480 x 640 picture, 32-bit and 24-bit (see bench/polyline_bench.cpp).
# Rounds alternate the two, pinned to one CPU; the ratios are of the medians
# (ours / AGG's time: below 1 is faster than AGG).
#   bench/polyline_vs_agg.sh [BUILD_DIR] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
need_wr_bench "$build"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
    for who in Platform Agg; do
        $pin "$bench" --benchmark_filter="BM_Polyline_$who/" --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=true --benchmark_out="$tmp/$who.$i.json" \
            --benchmark_out_format=json > /dev/null 2>&1
    done
    i=$((i + 1))
done
python3 - "$tmp" <<'PY'
import glob, json, statistics, sys
times = {}
for path in glob.glob(f"{sys.argv[1]}/*.json"):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            times.setdefault(b["run_name"], []).append(b["real_time"])
kinds = {"0": "3000 short lines", "1": "a 3000-segment walk", "2": "300 lines far beyond the view",
         "3": "1000 lines inside the view"}
for bits in ("32", "24"):
    for kind, what in kinds.items():
        ours = statistics.median(times[f"BM_Polyline_Platform/{kind}/{bits}"])
        agg = statistics.median(times[f"BM_Polyline_Agg/{kind}/{bits}"])
        print(f"{bits}-bit, {what}: ours {ours:.1f} us, AGG {agg:.1f} us, ratio {ours / agg:.2f}")
PY
