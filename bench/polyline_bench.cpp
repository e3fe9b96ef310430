// The platform's aliased lines against AGG's (renderer_primitives through
// rasterizer_outline), the same lines into the same 480 x 640 picture.
//
// BM_Polyline_Platform/<kind>/<bits> and BM_Polyline_Agg/<kind>/<bits>, into
// a 32-bit top-down or a 24-bit bottom-up picture: kind 0 draws 3000
// separate short lines (up to 60 pixels each way, partly off the view, as a
// map's roads come); kind 1 one walk of 3000 segments that strays off the
// view and back (as a track comes); kind 2 300 long lines across and far
// beyond the view; kind 3 1000 lines between points of the view (the
// pixel loop alone). bench/polyline_vs_agg.sh prints the ratios.
#include <agg_pixfmt_rgb.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_outline.h>
#include <agg_renderer_base.h>
#include <agg_renderer_primitives.h>
#include <agg_rendering_buffer.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int kW = 480, kH = 640;

using Polylines = std::vector<std::vector<plat::Point>>;

Polylines make_lines(int kind) {
    Polylines out;
    std::mt19937 rng(27 + static_cast<unsigned>(kind));
    std::uniform_int_distribution<int> x(-kW / 2, kW + kW / 2), y(-kH / 2, kH + kH / 2), d(-60, 60);
    if (kind == 0) {
        for (int i = 0; i < 3000; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            out.push_back({{x1, y1}, {x1 + d(rng), y1 + d(rng)}});
        }
    } else if (kind == 1) {
        std::vector<plat::Point> walk{{kW / 2, kH / 2}};
        for (int i = 0; i < 3000; ++i) {
            plat::Point p{walk.back().x + d(rng), walk.back().y + d(rng)};
            // Back towards the view once well outside it.
            if (p.x < -kW || p.x > 2 * kW) p.x = kW / 2;
            if (p.y < -kH || p.y > 2 * kH) p.y = kH / 2;
            walk.push_back(p);
        }
        out.push_back(walk);
    } else if (kind == 3) {
        std::uniform_int_distribution<int> in_x(0, kW - 1), in_y(0, kH - 1);
        for (int i = 0; i < 1000; ++i) out.push_back({{in_x(rng), in_y(rng)}, {in_x(rng), in_y(rng)}});
    } else {
        std::uniform_int_distribution<int> far(-20 * kW, 20 * kW);
        for (int i = 0; i < 300; ++i) out.push_back({{far(rng), far(rng)}, {far(rng), far(rng)}});
    }
    return out;
}

std::int64_t segments(const Polylines& set) {
    std::int64_t n = 0;
    for (const auto& l : set) n += static_cast<std::int64_t>(l.size()) - 1;
    return n;
}

const Polylines& lines(int kind) {
    static const Polylines sets[4] = {make_lines(0), make_lines(1), make_lines(2), make_lines(3)};
    return sets[kind];
}

void BM_Polyline_Platform(benchmark::State& state) {
    const Polylines& set = lines(static_cast<int>(state.range(0)));
    const int bpp = static_cast<int>(state.range(1));
    plat::Bitmap* bitmap = bpp == 32 ? plat::create_bitmap(kW, kH) : plat::create_dib_section(kW, kH, 24, false);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Pen* pen = plat::create_pen(0x00303030);
    plat::select_bitmap(dc, bitmap);
    plat::select_pen(dc, pen);
    for (auto _ : state) {
        for (const auto& l : set) plat::polyline(dc, l.data(), static_cast<int>(l.size()));
        benchmark::DoNotOptimize(bitmap->bits());
    }
    state.SetItemsProcessed(state.iterations() * segments(set));
    plat::delete_dc(dc);
    plat::delete_object(pen);
    plat::delete_object(bitmap);
}
BENCHMARK(BM_Polyline_Platform)->ArgsProduct({{0, 1, 2, 3}, {32, 24}})->Unit(benchmark::kMicrosecond);

template <class PixelFormat>
void agg_lines(benchmark::State& state, int stride) {
    const Polylines& set = lines(static_cast<int>(state.range(0)));
    std::vector<agg::int8u> pixels(static_cast<size_t>(std::abs(stride)) * kH, 0);
    agg::rendering_buffer rbuf(pixels.data(), kW, kH, stride);
    PixelFormat pixf(rbuf);
    agg::renderer_base<PixelFormat> base(pixf);
    agg::renderer_primitives<agg::renderer_base<PixelFormat>> prim(base);
    prim.line_color(agg::rgba8(0x30, 0x30, 0x30));
    agg::rasterizer_outline<agg::renderer_primitives<agg::renderer_base<PixelFormat>>> outline(prim);
    for (auto _ : state) {
        for (const auto& l : set) {
            outline.move_to_d(l[0].x, l[0].y);
            for (size_t i = 1; i < l.size(); ++i) outline.line_to_d(l[i].x, l[i].y);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * segments(set));
}

void BM_Polyline_Agg(benchmark::State& state) {
    if (state.range(1) == 32)
        agg_lines<agg::pixfmt_bgra32>(state, kW * 4);
    else  // bottom-up rows padded to 4 bytes, as the 24-bit section
        agg_lines<agg::pixfmt_bgr24>(state, -((kW * 3 + 3) / 4 * 4));
}
BENCHMARK(BM_Polyline_Agg)->ArgsProduct({{0, 1, 2, 3}, {32, 24}})->Unit(benchmark::kMicrosecond);

}  // namespace
