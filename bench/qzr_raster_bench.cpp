// The qzr plug-in on a raster map (20 x 14 frames of 256 x 200, made by
// qzrgen with mklayer), as the host calls it:
//  - BM_Qzr_RasterFrame/<width>/<height>/<zoom x 100>: a repaint after every
//    TransformationSet with the frames of the view held (nothing decoded);
//  - BM_Qzr_RasterFrameCold/...: the same repaint with every frame decoded
//    again (the kept frames dropped before each one);
//  - BM_Qzr_RasterPan/<width>/<height>: a scripted pan (100 steps of 16
//    pixels right and 8 down, one frame width, a zoom to 1.5 and back)
//    counting the frames decoded per step against the frames the view shows
//    (what decoding every visible frame at each step would cost);
//  - BM_Qzr_RasterPanDecodeAll/...: the same pan decoding every visible frame.
// bench/qzr_raster_ratios.sh prints the ratios.
#ifdef WR_HAVE_QZR_STATE
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/qzr_bench_host.h"
#include "plugins/qzr/plugin_state.h"
#include "plugins/qzr/raster.h"

namespace {

using qzr_bench::Host;

struct RasterMap {
    qzr::PluginState* state = nullptr;
    const qzr::CVRasterShape* layer = nullptr;

    // Picture pixel to the view centre at that pixel.
    void centre_at(double x, double y, double* lon, double* lat) const {
        const double* t = layer->transform;
        *lon = t[0] * x + t[1] * y + t[2];
        *lat = t[3] * x + t[4] * y + t[5];
    }
};

const RasterMap* raster_map() {
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-bench", 1);
    setenv("WAYRUNE_REGISTRY", "/nonexistent/qzr-bench/registry.reg", 1);
    static RasterMap* map = [] {
        auto* m = new RasterMap;
        m->state = new qzr::PluginState;
        if (m->state->just_load_map(WR_QZR_RASTER_BENCH_MAP) && !m->state->map()->layers.empty())
            m->layer = m->state->map()->layers[0]->raster.get();
        return m;
    }();
    return map->layer ? map : nullptr;
}

// Drops every decoded frame: the next paint decodes all it shows.
void drop_frames() {
    if (!qzr::raster_cache) return;
    qzr::raster_cache->tiles.clear();
    qzr::raster_cache->keeper.trim(0);
}

void frame(benchmark::State& state, bool cold) {
    const RasterMap* map = raster_map();
    if (!map) {
        state.SkipWithError("raster benchmark map not found");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const double zoom = state.range(2) / 100.0;
    Host host(w, h);
    double lon, lat;
    map->centre_at(2560.5, 1400.5, &lon, &lat);
    const double scale = map->layer->conversion.perfect_scale / zoom;
    map->state->transformation_set(lon, lat, scale, 0, w, h);
    map->state->map_draw(host.dc);
    const size_t decoded = qzr::raster_cache->decoded_total;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            drop_frames();
            state.ResumeTiming();
        }
        map->state->transformation_set(lon, lat, scale, 0, w, h);
        map->state->map_draw(host.dc);
    }
    state.counters["frames_shown"] = static_cast<double>(qzr::raster_cache->tiles.size());
    state.counters["decodes_per_frame"] =
        static_cast<double>(qzr::raster_cache->decoded_total - decoded) / static_cast<double>(state.iterations());
}

void BM_Qzr_RasterFrame(benchmark::State& state) { frame(state, false); }
void BM_Qzr_RasterFrameCold(benchmark::State& state) { frame(state, true); }

void views(benchmark::internal::Benchmark* b) {
    for (const auto& size : {std::pair<int, int>{480, 640}, std::pair<int, int>{1920, 1080}})
        for (int zoom : {50, 66, 100, 150, 200}) b->Args({size.first, size.second, zoom});
}
BENCHMARK(BM_Qzr_RasterFrame)->Apply(views)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qzr_RasterFrameCold)->Apply(views)->Unit(benchmark::kMillisecond);

struct Step {
    double x, y, zoom;  // picture pixel at the view's centre
};

std::vector<Step> pan_script() {
    std::vector<Step> steps;
    for (int i = 0; i < 100; ++i) steps.push_back({1200.5 + 16 * i, 700.5 + 8 * i, 1.0});
    steps.push_back({1200.5 + 16 * 100 + 256, 1500.5, 1.0});
    steps.push_back({3056.5, 1500.5, 1.5});
    steps.push_back({3056.5, 1500.5, 1.0});
    return steps;
}

void pan(benchmark::State& state, bool decode_all) {
    const RasterMap* map = raster_map();
    if (!map) {
        state.SkipWithError("raster benchmark map not found");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Host host(w, h);
    const std::vector<Step> steps = pan_script();
    size_t decoded = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drop_frames();
        state.ResumeTiming();
        for (const Step& s : steps) {
            if (decode_all) drop_frames();
            double lon, lat;
            map->centre_at(s.x, s.y, &lon, &lat);
            map->state->transformation_set(lon, lat, map->layer->conversion.perfect_scale / s.zoom, 0, w, h);
            map->state->map_draw(host.dc);
            decoded += qzr::raster_cache->decoded_last;
            shown += qzr::raster_cache->tiles.size();
        }
    }
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(steps.size());
    state.counters["decodes_per_step"] = static_cast<double>(decoded) / total;
    state.counters["frames_shown_per_step"] = static_cast<double>(shown) / total;
    state.counters["seconds_per_step"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Qzr_RasterPan(benchmark::State& state) { pan(state, false); }
void BM_Qzr_RasterPanDecodeAll(benchmark::State& state) { pan(state, true); }
BENCHMARK(BM_Qzr_RasterPan)->Args({480, 640})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qzr_RasterPanDecodeAll)->Args({480, 640})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
#endif
