#!/bin/sh
# What crafted maps cost the qzr plug-ins (bench/qzr_hostile_bench.cpp), in
# alternating rounds, medians:
#  - load time per MB of the attribute-heavy and the icon-heavy maps from 1 to
#    16 MB, by both builds' readers, and the ratio of the 16 MB load to the
#    1 MB load (16 when the time per MB is flat);
#  - one MapDraw of the icon-heavy map against the same point layers with
#    one icon, and their ratio (1 when the icon table costs the paint nothing).
#   bench/qzr_hostile_ratios.sh [BUILD_DIR] [ROUNDS]
# The heap keeps what a load frees (allocations up to 32 MiB come from it and
# it is never trimmed), so after the first load, which is not timed, a load's
# time is its reading and building, not the system's page faults, which a
# virtual machine makes costly and noisy. The times are CPU times, which a
# busy machine disturbs less than wall time.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
rounds=${2:-5}
need_wr_bench "$build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "load: $(uptime | sed 's/.*load average: //')"
i=1
while [ "$i" -le "$rounds" ]; do
    GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296 \
        "$bench" --benchmark_filter='BM_QzrLoad|BM_QzrSmLoad|BM_QzrMapDrawIcons' --benchmark_min_time=0.05 \
        --benchmark_format=json --benchmark_out="$tmp/round$i.json" --benchmark_out_format=json > /dev/null
    i=$((i + 1))
done
echo "load: $(uptime | sed 's/.*load average: //')"
python3 - "$tmp" <<'PY'
import glob, json, statistics, sys
times = {}
for f in sorted(glob.glob(sys.argv[1] + "/round*.json")):
    for b in json.load(open(f))["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"].split("/min_time")[0], []).append(b["cpu_time"])
med = {k: statistics.median(v) for k, v in times.items()}
kinds = {"0": "attribute-heavy", "1": "icon-heavy"}
for reader in ("BM_QzrLoad", "BM_QzrSmLoad"):
    for kind, name in kinds.items():
        per_mb = [(mb, med.get(f"{reader}/{kind}/{mb}")) for mb in (1, 2, 4, 8, 16)]
        if any(t is None for _, t in per_mb):
            continue
        text = ", ".join(f"{mb} MB {t / mb:.1f}" for mb, t in per_mb)
        print(f"{reader} {name}: ms per MB: {text}; 16 MB / 1 MB {per_mb[-1][1] / per_mb[0][1]:.1f}")
for mb in (4, 16):
    heavy, one = med.get(f"BM_QzrMapDrawIcons/{mb}/1"), med.get(f"BM_QzrMapDrawIcons/{mb}/0")
    if heavy and one:
        print(f"MapDraw of the {mb} MB icon-heavy map {heavy:.1f} ms, with one icon {one:.1f} ms, ratio {heavy / one:.2f}")
PY
