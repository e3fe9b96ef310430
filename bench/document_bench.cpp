// The program's data layer: one GPS fix through the Document (state gate,
// position filter, track append, the main form's settings_tmp.ini write, and
// with a map view the re-projection of the visible track), against the bare
// track append of the same fixes; and one settings_tmp.ini write against one
// settings.ini write (which is synced).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/track.h"
#include "app/main_form/program.h"
#include "gps/receiver/position_filter.h"
#include "track_bench_data.h"

namespace {

// A program folder on the disk the temporary folder is on (not /dev/shm:
// syncs and renames cost what they cost for the user).
class AppFolder {
public:
    AppFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wr-doc-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        ::setenv("WAYRUNE_APP_PATH", path.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path + "/docs").c_str(), 1);
        ::setenv("WAYRUNE_REGISTRY", (path + "/registry.reg").c_str(), 1);
    }
    ~AppFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

class FixedDriver : public gps::Driver {
public:
    gps::DriverState get_state() const override { return gps::POSITION; }
    uint64_t get_flags() const override { return 0; }
    gps::GPSPoint get_position() const override { return gps::GPSPoint(); }
    const std::vector<gps::Satellite>& get_satellites() const override { return sky_; }

private:
    std::vector<gps::Satellite> sky_;
};

// The walk as a receiver reports it: one fix a second with what the filter
// looks at.
std::vector<gps::GPSPoint> fixes(int n) {
    track_bench::Walk w;
    std::vector<gps::GPSPoint> out;
    gps::GPSPoint last;
    liba::DateTime t;
    t.set_date(2024, 5, 1);
    for (int i = 0; i < n; ++i) {
        gps::GPSPoint p = w.next();
        p.n_satellites = 7;
        p.pdop = 1.1;
        p.speed = i ? p.distance(last) : 0.0;
        p.course = std::atan2(p.longitude - last.longitude, p.latitude - last.latitude);
        if (p.course < 0) p.course += 6.283185307179586;
        t.set_time(i / 3600 % 24, i / 60 % 60, i % 60);
        if (i % 86400 == 0 && i) t.set_date(2024, 5, 1 + i / 86400);
        p.date_time = t;
        out.push_back(p);
        last = p;
    }
    return out;
}

// The main form's part: keeps the last position.
class LastPosition : public gps::Control {
public:
    explicit LastPosition(Document& d) : gps::Control(&d.group()), document_(d) {}
    void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override {
        document_.settings().set_last_position(p);
    }

private:
    Document& document_;
};

// Pixels of a flat projection around the walk, 1 m a pixel.
class FlatView : public gps::Transformation {
public:
    int convert_to_screen(double lon, double lat, double* x, double* y) override {
        *x = (lon - 24.9) * 111321.0 * 0.5;
        *y = (60.2 - lat) * 111321.0;
        return 1;
    }
    int convert_from_screen(double, double, double*, double*) override { return 0; }
    void set_scale(double) override {}
    void set_position(double, double) override {}
    void set_angle(double) override {}
    double angle() const override { return 0.0; }
    double longitude() const override { return 24.9; }
    double latitude() const override { return 60.2; }
    double get_extent() const override { return 480.0; }
};

constexpr int kFixes = 3000;

// arg 0: data only; arg 1: with a map view (every fix re-projects).
void BM_DocumentFix(benchmark::State& state) {
    const std::vector<gps::GPSPoint> in = fixes(kFixes);
    FixedDriver driver;
    FlatView view;
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AppFolder app;
        {
            Program program;
            Document& doc = program.document();
            LastPosition form(doc);
            doc.set_track_logging(true);
            if (state.range(0)) doc.track()->set_transformation(&view);
            state.ResumeTiming();
            for (const gps::GPSPoint& p : in) doc.group().on_position(&driver, p, p.date_time);
            doc.flush();
            state.PauseTiming();
            stored = doc.track()->storage()->count(0);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
    state.counters["stored"] = stored;
}
BENCHMARK(BM_DocumentFix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same fixes through the same filter straight into a track: the
// baseline of the above.
void BM_DocumentFixBaselineTrackAppend(benchmark::State& state) {
    const std::vector<gps::GPSPoint> in = fixes(kFixes);
    for (auto _ : state) {
        state.PauseTiming();
        AppFolder app;
        state.ResumeTiming();
        {
            gps::Track t(liba::to_wide(app.path + "/~"));
            gps::PositionFilter filter;
            gps::GPSPoint accepted;
            for (const gps::GPSPoint& p : in) {
                filter.push(p);
                while (filter.pop(accepted)) t.append(accepted, false);
            }
            t.flush();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFixes);
}
BENCHMARK(BM_DocumentFixBaselineTrackAppend)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One write of each settings file.
void BM_SettingsWrite(benchmark::State& state) {
    AppFolder app;
    Settings settings;
    gps::GPSPoint p(24.9, 60.2);
    for (auto _ : state) {
        p.latitude += 1e-6;
        if (state.range(0) == 0)
            settings.set_last_position(p);  // settings_tmp.ini: renamed into place
        else
            settings.set_follow(true);  // settings.ini: synced, renamed, folder synced
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
