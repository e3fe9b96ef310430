// Drawing throughput: a full-screen 480x640 SRCCOPY blit against memcpy of the
// same bytes, the OR/AND blits of masked pictures, a x2 stretch, and polygon fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Every benchmark here works on 480 x 640 pixels, so one full-screen pass touches 307,200 pixels,
// or 1,228,800 bytes at the four bytes a pixel that the byte counters assume.
constexpr int kWidth = 480;
constexpr int kHeight = 640;

// Two bitmaps of the screen size, each selected into its own memory DC, so a benchmark can blit
// from src to dst. Members initialise in declaration order, bitmaps before DCs, and the
// constructor then selects each bitmap into its DC.
struct BlitPair {
    plat::Bitmap* src_bitmap = plat::create_bitmap(kWidth, kHeight);
    plat::Bitmap* dst_bitmap = plat::create_bitmap(kWidth, kHeight);
    plat::Dc* src = plat::create_compatible_dc();
    plat::Dc* dst = plat::create_compatible_dc();
    BlitPair() {
        plat::select_bitmap(src, src_bitmap);
        plat::select_bitmap(dst, dst_bitmap);
        // Fills the source with values that vary with x and y. The loops are bounded by the pixel
        // buffer's own width and height.
        plat::PixelBuffer p = src_bitmap->pixels();
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) p.row(y)[x] = static_cast<uint32_t>(x * 7919 + y * 104729);
    }
    // The DCs are deleted before the bitmaps selected into them.
    ~BlitPair() {
        plat::delete_dc(src);
        plat::delete_dc(dst);
        plat::delete_object(src_bitmap);
        plat::delete_object(dst_bitmap);
    }
};

// Baseline for the blits: a plain memcpy of the same 480 x 640 x 4 bytes. DoNotOptimize and
// ClobberMemory keep the compiler from dropping the copy as dead.
void BM_Gdi_Memcpy480x640(benchmark::State& state) {
    std::vector<uint32_t> a(kWidth * kHeight, 0x123456), b(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // The bytes per iteration are the same as in the SRCCOPY benchmark, so the throughput figures
    // compare directly.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Gdi_Memcpy480x640);

void BM_Gdi_BitBltRop480x640(benchmark::State& state) {
    BlitPair pair;
    // The raster operation comes from the benchmark argument. The label below maps it back to a
    // name, and any value that is neither SRCCOPY nor SRCPAINT is labelled SRCAND.
    const uint32_t rop = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        plat::bit_blt(pair.dst, 0, 0, kWidth, kHeight, pair.src, 0, 0, rop);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
    state.SetLabel(rop == plat::SRCCOPY ? "SRCCOPY" : rop == plat::SRCPAINT ? "SRCPAINT" : "SRCAND");
}
BENCHMARK(BM_Gdi_BitBltRop480x640)->Arg(plat::SRCCOPY)->Arg(plat::SRCPAINT)->Arg(plat::SRCAND);

void BM_Gdi_StretchX2_240x320to480x640(benchmark::State& state) {
    BlitPair pair;
    for (auto _ : state) {
        // The source rectangle is the top-left 240 x 320 quarter of the source. It is stretched
        // over the whole 480 x 640 destination, a factor of 2 each way.
        plat::stretch_blt(pair.dst, 0, 0, kWidth, kHeight, pair.src, 0, 0, kWidth / 2, kHeight / 2, plat::SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Counts destination pixels written, 307,200 a frame, not bytes.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Gdi_StretchX2_240x320to480x640);

// A star polygon with self-intersections (even-odd) over most of the screen,
// filled and outlined; items = filled polygons per second.
void BM_Gdi_PolygonFill(benchmark::State& state) {
    BlitPair pair;
    const int n = static_cast<int>(state.range(0));
    std::vector<plat::Point> pts(n);
    for (int i = 0; i < n; ++i) {
        // Each vertex advances (n/2 - 1)/n of a full turn, which joins distant points into a star.
        // For n = 7 the step is 2/7 of a turn (integer n/2 is 3); for n = 101 it is 49/101.
        double a = i * 2.0 * 3.14159265358979 * (n / 2 - 1) / n;
        // Centre (240, 320) with radii 230 and 300 keeps every vertex inside the bitmap: x runs
        // from 10 to 470 and y from 20 to 620.
        pts[i] = plat::Point{static_cast<int>(240 + 230 * std::cos(a)), static_cast<int>(320 + 300 * std::sin(a))};
    }
    plat::Brush* brush = plat::create_brush(plat::rgb(10, 200, 30));
    // The previous brush is kept so it can be reselected before the new brush is deleted after the
    // loop.
    plat::Brush* old = plat::select_brush(pair.dst, brush);
    for (auto _ : state) {
        plat::polygon(pair.dst, pts.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    plat::select_brush(pair.dst, old);
    plat::delete_object(brush);
}
BENCHMARK(BM_Gdi_PolygonFill)->Arg(7)->Arg(101);

}  // namespace

namespace {

// Many small polygons, as a map layer paints them: a 12-pixel triangle at
// 1000 places; items = polygons per second.
void BM_Gdi_SmallPolygons(benchmark::State& state) {
    BlitPair pair;
    plat::Brush* brush = plat::create_brush(plat::rgb(200, 30, 30));
    plat::Brush* old = plat::select_brush(pair.dst, brush);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // x stays below 460 and y below 620, so with the 12-pixel extent each triangle ends
            // inside the 480 x 640 bitmap. For example, i = 1 gives (37, 91) and i = 13 gives (21,
            // 563).
            const int x = (i * 37) % 460, y = (i * 91) % 620;
            const plat::Point tri[3] = {{x, y}, {x + 12, y + 3}, {x + 4, y + 12}};
            plat::polygon(pair.dst, tri, 3);
        }
        // One ClobberMemory per batch of 1000 triangles, not one per triangle.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    plat::select_brush(pair.dst, old);
    plat::delete_object(brush);
}
BENCHMARK(BM_Gdi_SmallPolygons);

}  // namespace
