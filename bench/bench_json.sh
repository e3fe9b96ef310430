# Sourced by the ratio scripts. bench_json BUILD_DIR FILTER REPETITIONS runs
# the benchmarks of BUILD_DIR/bench/wr_bench that match FILTER, REPETITIONS
# times each, and leaves their aggregates as JSON in "$tmp/out.json" ($tmp is
# a scratch folder removed on exit).
bench_json() {
    bench=$1/bench/wr_bench
    [ -x "$bench" ] || { echo "build the benchmarks first: cmake --build $1 --target bench"; exit 1; }
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    "$bench" --benchmark_filter="$2" --benchmark_repetitions="$3" --benchmark_report_aggregates_only=true \
        --benchmark_format=json --benchmark_out="$tmp/out.json" --benchmark_out_format=json > /dev/null
}
