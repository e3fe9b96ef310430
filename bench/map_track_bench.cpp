// One frame of the map view's current track: the Document's track projected
// again for a new view (the query of the level files through the empty map
// plug-in's transformation) and drawn into a 480 x 640 map view.
//
// BM_MapTrackFrame/<points>/<scale step>: step 0 shows the whole track, step
// 5 is street level (1 metre a pixel), the steps between are even on a log
// scale; from step 1 on the view is centred on the track's last point, as it
// is while following the receiver. Each frame moves the view by one pixel so
// every frame projects again. Compare 1,000,000 points with 10,000 at the
// same step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/document/document.h"
#include "app/document/track.h"
#include "app/map/plugin_library.h"
#include "app/map/track_drawing.h"
#include "app/map/transformation_broadcast.h"
#include "platform/gdi/gdi.h"
#include "skinner/core/canvas.h"
#include "track_bench_data.h"

namespace {

constexpr int kWidth = 480, kHeight = 640;
constexpr int kSteps = 6;
constexpr double kStreetLevel = 1.0;  // metres a pixel

// A program folder whose current track holds the walk of n points: the
// level files the track storage wrote for the other track benchmarks.
class TrackFolder {
public:
    explicit TrackFolder(int n) {
        const std::wstring source = track_bench::track_of(n);
        path = track_bench::scratch_root() + "/app" + std::to_string(n);
        if (!std::filesystem::exists(path + "/track")) copy_levels(source);
        ::setenv("WAYRUNE_APP_PATH", path.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path + "/docs").c_str(), 1);
        ::setenv("WAYRUNE_REGISTRY", (path + "/registry.reg").c_str(), 1);
    }
    std::string path;

private:
    void copy_levels(const std::wstring& source) {
        std::filesystem::create_directories(path + "/track");
        const std::filesystem::path from = std::filesystem::path(liba::to_narrow(source)).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(from))
            std::filesystem::copy_file(e.path(), path + "/track/" + e.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

// A 480 x 640 picture with a canvas on it, white.
struct View {
    plat::Bitmap* bitmap = plat::create_bitmap(kWidth, kHeight);
    plat::Dc* dc = plat::create_compatible_dc();
    skinner::CanvasImpl* impl;
    View() {
        plat::select_bitmap(dc, bitmap);
        impl = new skinner::CanvasImpl(dc, skinner::Point{0, 0}, skinner::Point{kWidth, kHeight});
    }
    ~View() {
        delete impl;
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    void clear() {
        impl->fill_rect(skinner::Point{0, 0}, skinner::Point{kWidth, kHeight}, skinner::Color{255, 255, 255, 0});
    }
};

void BM_MapTrackFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), step = static_cast<int>(state.range(1));
    TrackFolder folder(n);
    map::PluginLibrary plugin(liba::to_wide(std::string(WR_BINARY_DIR) + "/stage/plugins/none.so"));
    if (!plugin.is_valid()) {
        state.SkipWithError("the empty map plug-in (stage/plugins/none.so) is not built");
        return;
    }
    Document document;
    map::TransformationBroadcast broadcast(document, plugin.transformation);
    Track* track = document.track();
    if (!track || track->has_no_points()) {
        state.SkipWithError("no track");
        return;
    }
    map::Transformation& t = plugin.transformation;
    track->set_transformation(&t);

    // The whole track (the walk's box), then centred on its last point.
    double box[4] = {1e9, 1e9, -1e9, -1e9};
    track_bench::Walk walk;
    gps::GPSPoint last;
    for (int i = 0; i < n; ++i) {
        last = walk.next();
        box[0] = std::min(box[0], last.longitude), box[1] = std::min(box[1], last.latitude);
        box[2] = std::max(box[2], last.longitude), box[3] = std::max(box[3], last.latitude);
    }
    t.fit_with_box(box[0], box[1], box[2], box[3], kWidth, kHeight);
    const double whole = t.scale();
    const double lon = step > 0 ? last.longitude : t.longitude(), lat = step > 0 ? last.latitude : t.latitude();
    const double scale = whole * std::pow(kStreetLevel / whole, static_cast<double>(step) / (kSteps - 1));
    // One pixel east and back: the view changes at every frame.
    const double pixel = scale / (111320.0 * std::cos(lat * 0.017453292519943295));

    View view;
    skinner::Canvas canvas(view.impl);
    const skinner::Color red{200, 30, 30, 0};
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.clear();
        state.ResumeTiming();
        t.set(lon + ((frames & 1) ? pixel : 0.0), lat, scale, 0.0, kWidth, kHeight);
        map::draw_track(canvas, liba::Point{0, 0}, liba::Point{kWidth, kHeight}, *track, red, 3.5);
        ++frames;
    }
    state.counters["scale_m_per_px"] = scale;
    state.counters["segments"] = static_cast<double>(track->segments().size());
}
BENCHMARK(BM_MapTrackFrame)
    ->ArgsProduct({{10000, 1000000}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
