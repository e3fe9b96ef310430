#!/bin/sh
# The full-screen blit against the copy it amounts to: BM_Gdi_BitBltRop480x640
# with SRCCOPY (two 480x640 32-bit bitmaps) against BM_Gdi_Memcpy480x640 (one
# memcpy of the same bytes), each in a fresh process of its own, rounds
# alternating the two, each process pinned to the CPU in WR_BENCH_CPU
# (default 2) by taskset before it starts. Prints the medians of the time per
# copy and the ratio.
#   bench/blit_vs_memcpy.sh [BUILD_DIR] [ROUNDS]
# WR_BLIT_BASELINE=PATH names another wr_bench (an older build) whose blit
# runs in the same rounds, for a before-and-after comparison.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-9}
need_wr_bench "$build"
baseline=${WR_BLIT_BASELINE:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "WR_BLIT_BASELINE: $baseline is not a program"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
srccopy=13369376  # 0x00CC0020

# One benchmark in a fresh process: its time per iteration in microseconds.
run() {
    $pin "$1" --benchmark_filter="$2" --benchmark_format=json --benchmark_min_time=0.5 2>/dev/null |
        python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
print(b["real_time"] * scale)'
}

i=0
while [ "$i" -lt "$rounds" ]; do
    run "$bench" "^BM_Gdi_Memcpy480x640\$" >> "$tmp/memcpy"
    run "$bench" "^BM_Gdi_BitBltRop480x640/$srccopy\$" >> "$tmp/blit"
    [ -z "$baseline" ] || run "$baseline" "^BM_Gdi_BitBltRop480x640/$srccopy\$" >> "$tmp/baseline"
    i=$((i + 1))
done
python3 - "$tmp" <<'PY'
import os, statistics, sys
tmp = sys.argv[1]
def med(name):
    return statistics.median(float(l) for l in open(f"{tmp}/{name}") if l.strip())
m, b = med("memcpy"), med("blit")
print(f"memcpy 480x640x4:  {m:8.1f} us")
print(f"blit SRCCOPY:      {b:8.1f} us")
print(f"blit/memcpy: {b / m:.3f}x")
if os.path.exists(f"{tmp}/baseline"):
    z = med("baseline")
    print(f"baseline blit:     {z:8.1f} us, {z / m:.3f}x memcpy")
PY
