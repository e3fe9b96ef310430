#!/bin/sh
# The export of a 1,000,000-point track as the program makes it, its level
# files compared whole with level 0 before they are packed, against the same
# export packing them as they lie (BM_KmzExportLevelCheck: the two alternate
# in one benchmark process, seven of each), in rounds of fresh benchmark
# processes pinned to the CPUs in WR_BENCH_CPUS (a taskset list, default 2-5
# on a machine of six or more: the export compresses on a pool of threads).
# Prints the medians over the rounds and the ratio.
#   bench/kmz_export_level_check.sh [BUILD_DIR] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
need_wr_bench "$build"
cpus=${WR_BENCH_CPUS:-}
[ -n "$cpus" ] || [ "$(nproc)" -lt 6 ] || cpus=2-5
pin_set=""
if [ -n "$cpus" ] && command -v taskset >/dev/null; then pin_set="taskset -c $cpus"; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

i=0
while [ "$i" -lt "$rounds" ]; do
    $pin_set "$bench" --benchmark_filter='^BM_KmzExportLevelCheck/' --benchmark_format=json 2>/dev/null |
        python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("the benchmark failed: " + b.get("error_message", ""))
print(b["checked_ms"], b["as_they_lie_ms"])' >> "$tmp/rounds"
    i=$((i + 1))
done
python3 - "$tmp/rounds" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
c = statistics.median(float(r[0]) for r in rows)
p = statistics.median(float(r[1]) for r in rows)
print(f"export, levels packed as they lie: {p:7.1f} ms")
print(f"export, levels compared whole:     {c:7.1f} ms")
print(f"compared/as they lie: {c / p:.2f}x")
PY
