// Track files: append throughput, level rebuild, and the render query at
// scales from the whole track down to street level, against a naive scan of
// level 0 clipped to the same view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <vector>

#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "platform/gdi/gdi.h"
#include "track_bench_data.h"

namespace {

using track_bench::track_of;

// 1,000,000 appends of a walk, as the GPS road makes them (force false), and
// the closing flush; points per second of wall time (the syncs count). The
// walk's points are made while the clock stands, 4096 at a time. The
// folder is on tmpfs unless WR_BENCH_DIR names another (a folder on ext4).
void BM_TrackAppend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = track_bench::scratch_root() + "/append";
    std::filesystem::create_directories(dir);
    std::uint64_t syncs = 0, write_outs = 0, bytes = 0;
    std::vector<gps::GPSPoint> points(4096);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        track_bench::Walk w;
        state.ResumeTiming();
        gps::Track t(liba::to_wide(dir + "/~"));
        for (int i = 0; i < n;) {
            state.PauseTiming();
            const int k = std::min<int>(n - i, static_cast<int>(points.size()));
            for (int j = 0; j < k; ++j) points[static_cast<std::size_t>(j)] = w.next();
            state.ResumeTiming();
            for (int j = 0; j < k; ++j) t.append(points[static_cast<std::size_t>(j)], false);
            i += k;
        }
        t.flush();
        state.PauseTiming();
        syncs = write_outs = bytes = 0;
        for (int l = 0; l < gps::kTrackLevels; ++l) {
            syncs += t.level(l)->syncs();
            write_outs += t.level(l)->write_outs();
            bytes += static_cast<std::uint64_t>(t.level(l)->size64());
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["syncs"] = static_cast<double>(syncs);
    state.counters["write_outs"] = static_cast<double>(write_outs);
    state.counters["bytes_all_levels"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TrackAppend)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TrackRebuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    gps::Track t(track_of(n));
    for (auto _ : state) t.rebuild_levels();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["level1_records"] = t.count(1);
}
BENCHMARK(BM_TrackRebuild)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Count : gps::Track::LineProcessor {
    int n = 0;
    void on_line(const gps::TrackPosition&, const gps::TrackPosition&) override { ++n; }
};

// The view's centre (the track's middle point) and half size in metres for
// scale k: 0 the whole track ... 5 street level (50 m).
gps::Track::RenderRequest view_for(gps::Track& t, int k) {
    gps::GPSPoint mid;
    t.read_point(t.count(0) / 2, mid);
    static const double margins[] = {2.0e6, 2.0e5, 2.0e4, 2.0e3, 300.0, 50.0};
    return gps::Track::RenderRequest(mid, margins[k], 0.0);
}

// Render at scale range(1) on a track of range(0) points: time per query,
// records read and segments handed out. Flat in n for the zoomed-in views.
void BM_TrackRender(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    gps::Track t(track_of(n));
    auto request = view_for(t, k);
    Count c;
    for (auto _ : state) {
        c.n = 0;
        benchmark::DoNotOptimize(t.render(request, 1000, &c));
    }
    state.counters["segments"] = c.n;
    state.counters["records_read"] = static_cast<double>(t.last_render().records_read);
    state.counters["start_level"] = t.last_render().start_level;
    state.counters["last_level"] = t.last_render().last_level;
}
BENCHMARK(BM_TrackRender)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{10000, 100000}, {0, 5}})
    ->Unit(benchmark::kMicrosecond);

// What the map view does with the lines: projects both ends around the view's
// centre onto a 480x640 bitmap and draws the segment with a pen.
struct Draw : gps::Track::LineProcessor {
    static constexpr int kWidth = 480, kHeight = 640;
    plat::Bitmap* bitmap = plat::create_bitmap(kWidth, kHeight);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Pen* pen = plat::create_pen(0x00C02020);
    double cx = 0, cy = 0, sx = 1, sy = 1;
    int n = 0;
    Draw() {
        plat::select_bitmap(dc, bitmap);
        plat::select_pen(dc, pen);
    }
    ~Draw() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
        plat::delete_object(pen);
    }
    // The view: its centre and half height in metres fill the bitmap's height.
    void view(const gps::Track::RenderRequest& r) {
        const gps::TrackPosition c = gps::make_track_position(r.centre, 0);
        cx = c.longitude;
        cy = c.latitude;
        const double px_per_m = kHeight / 2.0 / r.margin;
        sy = px_per_m / 107.35123607328933;
        sx = px_per_m * std::cos(r.centre.latitude * 0.017453292519943295) * 111321.37777777777 / 11930464.711111112;
    }
    plat::Point project(const gps::TrackPosition& p) const {
        const double dx = static_cast<double>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p.longitude) - static_cast<std::uint32_t>(cx)));
        const double dy = static_cast<double>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p.latitude) - static_cast<std::uint32_t>(cy)));
        return plat::Point{kWidth / 2 + static_cast<int>(std::lround(dx * sx)),
                           kHeight / 2 - static_cast<int>(std::lround(dy * sy))};
    }
    void on_line(const gps::TrackPosition& from, const gps::TrackPosition& to) override {
        const plat::Point line[2] = {project(from), project(to)};
        plat::polyline(dc, line, 2);
        ++n;
    }
};

// Render with projection and drawing at scale range(1) on a track of
// range(0) points; the whole of a 21-point track (20 segments) shows the
// fixed cost of one render.
void BM_TrackRenderDraw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    gps::Track t(track_of(n));
    auto request = view_for(t, k);
    Draw d;
    d.view(request);
    for (auto _ : state) {
        d.n = 0;
        benchmark::DoNotOptimize(t.render(request, 1000, &d));
    }
    state.counters["segments"] = d.n;
    state.counters["last_level"] = t.last_render().last_level;
}
BENCHMARK(BM_TrackRenderDraw)->ArgsProduct({{1000000}, {0, 3, 5}})->Args({21, 0})->Unit(benchmark::kMicrosecond);

// The baseline: every level-0 segment tested against the same box.
void BM_TrackRenderNaiveScan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    gps::Track t(track_of(n));
    auto request = view_for(t, k);
    const double kx =
        11930464.711111112 / (std::cos(request.centre.latitude * 0.017453292519943295) * 111321.37777777777);
    const auto hw = static_cast<std::uint32_t>(std::min(request.margin * kx, 4294967295.0));
    const auto hh = static_cast<std::uint32_t>(std::min(request.margin * 107.35123607328933, 4294967295.0));
    const gps::TrackPosition centre = gps::make_track_position(request.centre, 0);
    std::vector<unsigned char> buf(4096 * 32);
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        gps::TrackPosition prev{};
        for (int i = 0; i < n; i += 4096) {
            int got = t.read_points_raw(i, 4096, buf.data());
            for (int j = 0; j < got; ++j) {
                const unsigned char* r = buf.data() + j * 32;
                gps::TrackPosition cur{
                    static_cast<std::int32_t>(r[0] | r[1] << 8 | r[2] << 16 | static_cast<unsigned>(r[3]) << 24),
                    static_cast<std::int32_t>(r[4] | r[5] << 8 | r[6] << 16 | static_cast<unsigned>(r[7]) << 24),
                    i + j};
                if (i + j > 0 && gps::segment_near_box(prev, cur, centre, hw, hh)) ++visible;
                prev = cur;
            }
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible_segments"] = visible;
}
BENCHMARK(BM_TrackRenderNaiveScan)->ArgsProduct({{1000000}, {0, 5}})->Unit(benchmark::kMillisecond);

}  // namespace
