# Sourced by the benchmark scripts (after they set -eu).
#
# pin: the command prefix that pins a process to the CPU in WR_BENCH_CPU
# (default 2) before it starts, so the pinning is never timed; empty without
# taskset.
pin=""
if command -v taskset >/dev/null; then pin="taskset -c ${WR_BENCH_CPU:-2}"; fi

# need_wr_bench BUILD_DIR: sets bench to BUILD_DIR's wr_bench, or ends the
# script saying how to build it.
need_wr_bench() {
    bench=$1/bench/wr_bench
    [ -x "$bench" ] || { echo "build the benchmarks first: cmake --build $1 --target bench"; exit 1; }
}

# bench_json BUILD_DIR FILTER REPETITIONS runs the benchmarks of BUILD_DIR's
# wr_bench that match FILTER, REPETITIONS times each, and leaves their
# aggregates as JSON in "$tmp/out.json" ($tmp is a scratch folder removed on
# exit).
bench_json() {
    need_wr_bench "$1"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    "$bench" --benchmark_filter="$2" --benchmark_repetitions="$3" --benchmark_report_aggregates_only=true \
        --benchmark_format=json --benchmark_out="$tmp/out.json" --benchmark_out_format=json > /dev/null
}
