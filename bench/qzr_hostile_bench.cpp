// What crafted maps cost the qzr plug-ins: load time by size, and one
// MapDraw of a map whose icon table is huge.
//
// BM_QzrLoad/<kind>/<MB> and BM_QzrSmLoad/<kind>/<MB> (kind 0: attribute-heavy,
// 1: icon-heavy; 1 to 16 MB): one load of the map from its file by each
// build's reader. The time per MB should stay flat as the size grows.
//
// BM_QzrMapDrawIcons/<MB>/<heavy>: one MapDraw after a TransformationSet of
// the icon-heavy map (heavy 1: an icon table of 60% of the file's bytes and
// the one icon its point layers show) and of the same point layers with the
// one icon alone (heavy 0), 480 x 640 at 2 m a pixel. The two should take
// about as long.
//
// The maps are written by tools/qzrgen/qzrgen.py hostile at build time.
// bench/qzr_hostile_ratios.sh runs them in alternating rounds and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "plugins/qzr/map.h"
#include "plugins/qzr_format/reader.h"

#ifdef WR_HAVE_QZR_SM
#include "plugins/qzr_sm/map.h"
#endif
#ifdef WR_HAVE_QZR_STATE
#include "bench/qzr_bench_host.h"
#include "plugins/qzr/plugin_state.h"
#endif

namespace {

std::string hostile_map(const char* kind, int64_t megabytes) {
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-bench", 1);  // no trace
    setenv("WAYRUNE_REGISTRY", "/nonexistent/qzr-bench/registry.reg", 1);
    return std::string(WR_QZR_HOSTILE_DIR) + "/" + kind + "_" + std::to_string(megabytes) + ".qzr";
}

const char* kind_name(int64_t kind) { return kind == 0 ? "attributes" : "icons"; }

// One load of the map at path; the file's size in bytes, or -1 when it fails.
template <class Map>
int64_t load_once(const std::string& path) {
    qzr::format::Reader reader;
    if (!reader.open_file(path)) return -1;
    Map map;
    if (!map.Read(reader)) return -1;
    benchmark::DoNotOptimize(map.layers.size());
    return static_cast<int64_t>(reader.size());
}

template <class Map>
void load(benchmark::State& state) {
    const std::string path = hostile_map(kind_name(state.range(0)), state.range(1));
    // A first load outside the timing brings the file into the page cache:
    // the time is the reading of the map, not of the disk.
    const int64_t bytes = load_once<Map>(path);
    if (bytes < 0) {
        state.SkipWithError(("map not read: " + path).c_str());
        return;
    }
    for (auto _ : state) load_once<Map>(path);
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["megabytes"] = static_cast<double>(bytes) / (1 << 20);
}

void load_args(benchmark::internal::Benchmark* b) {
    for (int kind : {0, 1})
        for (int mb : {1, 2, 4, 8, 16}) b->Args({kind, mb});
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

void BM_QzrLoad(benchmark::State& state) { load<qzr::CVMap>(state); }
BENCHMARK(BM_QzrLoad)->Apply(load_args);

#ifdef WR_HAVE_QZR_SM
void BM_QzrSmLoad(benchmark::State& state) { load<qzr_sm::CVMap>(state); }
BENCHMARK(BM_QzrSmLoad)->Apply(load_args);
#endif

#ifdef WR_HAVE_QZR_STATE
void BM_QzrMapDrawIcons(benchmark::State& state) {
    const std::string path = hostile_map(state.range(1) ? "icons" : "one-icon", state.range(0));
    qzr::PluginState plugin;
    if (!plugin.just_load_map(path)) {
        state.SkipWithError(("map not loaded: " + path).c_str());
        return;
    }
    qzr_bench::Host host(480, 640);
    for (auto _ : state) {
        plugin.transformation_set(37.615, 55.75, 2, 0, 480, 640);
        plugin.map_draw(host.dc);
    }
}
BENCHMARK(BM_QzrMapDrawIcons)->Args({4, 1})->Args({4, 0})->Args({16, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
