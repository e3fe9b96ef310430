// The qzr plug-in's frame time and its rasteriser.
//
// BM_Qzr_Frame/<map>/<width>/<height>/<metres per pixel>: one uncached map
// repaint (clear, layers, labels) of the generated town or of a dense map of
// about 100,000 segments and 1,000 polygons, at the vector scale steps from
// 5 to 100000 m/px. BM_Qzr_FarGeometry puts a polygon and a line reaching
// 50 km beyond a 480 x 640 view at 5 m/px: it takes as long as a view-sized
// one, because every walk is clipped to the view.
//
// BM_Raster_Qzr/<kind> and BM_Raster_Agg/<kind> (0 fills, 1 lines): the same random shapes (fills
// of 3 to 12 points and 1-pixel lines, partly off the view) through the
// plug-in's rasteriser and through AGG's aliased path (scanline_bin fills
// with a 0.5 gamma threshold, renderer_primitives outlines) into one 24-bit
// 480 x 640 picture. Their ratio is the figure to watch.
#include <benchmark/benchmark.h>

#include <agg_gamma_functions.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_outline.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_primitives.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"

namespace {

struct LoadedMap {
    std::vector<uint8_t> bytes;
    std::unique_ptr<qzr::CVMap> map;
    double lon = 0, lat = 0;
};

// Maps are read once; the trace goes nowhere while benchmarks run.
LoadedMap& loaded(const std::string& name) {
    static std::vector<std::pair<std::string, std::unique_ptr<LoadedMap>>> maps;
    for (auto& m : maps)
        if (m.first == name) return *m.second;
    setenv("XDG_CACHE_HOME", "/nonexistent/qzr-bench", 1);
    const std::string path = name == "town" ? std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/town_v5.qzr"
                                            : std::string(WR_BINARY_DIR) + "/bench/qzr_dense.qzr";
    auto m = std::make_unique<LoadedMap>();
    std::ifstream f(path, std::ios::binary);
    m->bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    m->map = std::make_unique<qzr::CVMap>();
    qzr::format::Reader r(m->bytes.data(), m->bytes.size());
    if (!m->map->Read(r)) m->map.reset();
    m->lon = 37.615;
    m->lat = 55.75;
    maps.emplace_back(name, std::move(m));
    return *maps.back().second;
}

void frame(benchmark::State& state, const std::string& name) {
    LoadedMap& m = loaded(name);
    if (!m.map) {
        state.SkipWithError(("map not found: " + name).c_str());
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const double mpp = static_cast<double>(state.range(2));
    plat::Dc* target = plat::create_compatible_dc();
    qzr::CVCanvas canvas;
    canvas.create(target, w, h);
    qzr::CVMap& map = *m.map;
    map.SetView(w, h);
    map.SetPosition(m.lon, m.lat, 0);
    map.SetScale(mpp);
    for (auto _ : state) {
        canvas.clear(0x00FFFFFF);
        map.Paint(canvas);
        map.PaintLabels(canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
    plat::delete_dc(target);
}

void frame_args(benchmark::internal::Benchmark* b) {
    for (auto size : {std::pair{240, 320}, std::pair{480, 640}, std::pair{1920, 1080}})
        for (int mpp : {5, 10, 25, 100, 1000, 10000, 100000}) b->Args({size.first, size.second, mpp});
    b->Unit(benchmark::kMillisecond);
}

void BM_Qzr_Frame_Town(benchmark::State& state) { frame(state, "town"); }
void BM_Qzr_Frame_Dense(benchmark::State& state) { frame(state, "dense"); }
BENCHMARK(BM_Qzr_Frame_Town)->Apply(frame_args);
BENCHMARK(BM_Qzr_Frame_Dense)->Apply(frame_args);

// A polygon and a line around and across a 480 x 640 view at 5 m/px, reaching
// state.range(0) pixels beyond it; the time stays that of the view.
void BM_Qzr_FarGeometry(benchmark::State& state) {
    const int32_t far = static_cast<int32_t>(state.range(0));
    plat::Dc* target = plat::create_compatible_dc();
    qzr::CVCanvas canvas;
    canvas.create(target, 480, 640);
    canvas.set_fill_color(0x00C8E6B4);
    canvas.set_pen_color(0x003C3C3C);
    const qzr::PixelPoint ring[] = {{-far, -far / 3}, {far, -far}, {far / 2, far}, {-far / 4, far / 2}};
    for (auto _ : state) {
        canvas.fill_polygon(ring, 4);
        canvas.draw_line(-far, -far / 7, far, far / 5, 1);
        canvas.draw_line(-far / 3, far, far / 2, -far, 1);
        benchmark::DoNotOptimize(canvas.bits());
    }
    plat::delete_dc(target);
}
BENCHMARK(BM_Qzr_FarGeometry)->Arg(1000)->Arg(10000)->Arg(10000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------- against AGG

constexpr int kW = 480, kH = 640;

struct Shapes {
    std::vector<std::vector<qzr::PixelPoint>> polygons;
    std::vector<std::pair<qzr::PixelPoint, qzr::PixelPoint>> lines;
};

const Shapes& shapes() {
    static Shapes s = [] {
        Shapes out;
        std::mt19937 rng(18);
        std::uniform_int_distribution<int> x(-kW / 2, kW + kW / 2), y(-kH / 2, kH + kH / 2), n(3, 12), r(10, 120);
        for (int i = 0; i < 300; ++i) {
            const int cx = x(rng), cy = y(rng), radius = r(rng);
            std::uniform_int_distribution<int> d(-radius, radius);
            std::vector<qzr::PixelPoint> p(static_cast<size_t>(n(rng)));
            for (auto& q : p) q = {cx + d(rng), cy + d(rng)};
            out.polygons.push_back(p);
        }
        for (int i = 0; i < 3000; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            std::uniform_int_distribution<int> d(-60, 60);
            out.lines.push_back({{x1, y1}, {x1 + d(rng), y1 + d(rng)}});
        }
        return out;
    }();
    return s;
}

void BM_Raster_Qzr(benchmark::State& state) {
    const bool fills = state.range(0) == 0;
    plat::Dc* target = plat::create_compatible_dc();
    qzr::CVCanvas canvas;
    canvas.create(target, kW, kH);
    canvas.set_fill_color(0x0040A060);
    canvas.set_pen_color(0x00303030);
    const Shapes& s = shapes();
    for (auto _ : state) {
        if (fills) {
            for (const auto& p : s.polygons) canvas.fill_polygon(p.data(), static_cast<int32_t>(p.size()));
        } else {
            for (const auto& l : s.lines) canvas.draw_line(l.first.x, l.first.y, l.second.x, l.second.y, 1);
        }
        benchmark::DoNotOptimize(canvas.bits());
    }
    plat::delete_dc(target);
}
BENCHMARK(BM_Raster_Qzr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);  // 0 fills, 1 lines

void BM_Raster_Agg(benchmark::State& state) {
    const bool fills = state.range(0) == 0;
    const int stride = (kW * 3 + 3) / 4 * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * kH, 0xFF);
    // Bottom-up rows, as the plug-in's picture (a negative stride: AGG starts at the last row).
    agg::rendering_buffer rbuf(pixels.data(), kW, kH, -stride);
    agg::pixfmt_bgr24 pixf(rbuf);
    agg::renderer_base<agg::pixfmt_bgr24> base(pixf);
    agg::renderer_scanline_bin_solid<agg::renderer_base<agg::pixfmt_bgr24>> solid(base);
    solid.color(agg::rgba8(0x60, 0xA0, 0x40));
    agg::rasterizer_scanline_aa<> ras;
    ras.gamma(agg::gamma_threshold(0.5));
    ras.filling_rule(agg::fill_even_odd);
    ras.clip_box(0, 0, kW, kH);
    agg::scanline_bin sl;
    agg::renderer_primitives<agg::renderer_base<agg::pixfmt_bgr24>> prim(base);
    prim.line_color(agg::rgba8(0x30, 0x30, 0x30));
    agg::rasterizer_outline<agg::renderer_primitives<agg::renderer_base<agg::pixfmt_bgr24>>> outline(prim);
    const Shapes& s = shapes();
    for (auto _ : state) {
        if (fills) {
            for (const auto& p : s.polygons) {
                ras.reset();
                ras.move_to_d(p[0].x + 0.5, p[0].y + 0.5);
                for (size_t i = 1; i < p.size(); ++i) ras.line_to_d(p[i].x + 0.5, p[i].y + 0.5);
                ras.close_polygon();
                agg::render_scanlines(ras, sl, solid);
            }
        } else {
            for (const auto& l : s.lines) {
                outline.move_to_d(l.first.x, l.first.y);
                outline.line_to_d(l.second.x, l.second.y);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Raster_Agg)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);  // 0 fills, 1 lines

}  // namespace
