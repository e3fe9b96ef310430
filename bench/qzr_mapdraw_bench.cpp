// The qzr plug-in's MapDraw as the host calls it, into a 32-bit host picture:
// BM_Qzr_MapDraw/<width>/<height>/<metres per pixel> after every
// TransformationSet (the painter's back buffer, the map, the labels, the kept
// copy and the copy to the host), and BM_Qzr_MapDrawKept when the view did
// not change (one copy of the kept picture).
#ifdef WR_HAVE_QZR_STATE
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/qzr_bench_host.h"
#include "platform/gdi/gdi.h"
#include "plugins/qzr/plugin_state.h"

namespace {

constexpr double kLon = 37.615, kLat = 55.75;

using qzr_bench::Host;

qzr::PluginState* town_state() {
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-bench", 1);
    setenv("WAYRUNE_REGISTRY", "/nonexistent/qzr-bench/registry.reg", 1);
    static qzr::PluginState* state = [] {
        auto* s = new qzr::PluginState;
        s->just_load_map(std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/town_v5.qzr");
        return s;
    }();
    return state->map() ? state : nullptr;
}

void BM_Qzr_MapDraw(benchmark::State& state) {
    qzr::PluginState* plugin = town_state();
    if (!plugin) {
        state.SkipWithError("town map not found");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Host host(w, h);
    for (auto _ : state) {
        plugin->transformation_set(kLon, kLat, static_cast<double>(state.range(2)), 0, w, h);
        plugin->map_draw(host.dc);
    }
}
BENCHMARK(BM_Qzr_MapDraw)
    ->Args({240, 320, 10})
    ->Args({480, 640, 5})
    ->Args({480, 640, 10})
    ->Args({481, 640, 10})
    ->Args({1920, 1080, 10})
    ->Unit(benchmark::kMillisecond);

void BM_Qzr_MapDrawKept(benchmark::State& state) {
    qzr::PluginState* plugin = town_state();
    if (!plugin) {
        state.SkipWithError("town map not found");
        return;
    }
    Host host(480, 640);
    plugin->transformation_set(kLon, kLat, 10, 0, 480, 640);
    plugin->map_draw(host.dc);
    for (auto _ : state) plugin->map_draw(host.dc);
}
BENCHMARK(BM_Qzr_MapDrawKept)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
