// KMZ export and import of a 1,000,000-point track with 1000 marks, side by
// side with outside tools on the same data: gpsbabel reading the exported
// KML, and Info-ZIP zip packing the same files. The counters "vs_gpsbabel"
// and "vs_zip" are our time divided by theirs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gps/archive/kml.h"
#include "gps/storage/track.h"
#include "run_program.h"
#include "track_bench_data.h"

namespace {

using Clock = std::chrono::steady_clock;

// The path is built once, on first call, and is shared by the export and import benchmarks, so the
// import can reuse the file the export wrote.
const std::string& export_path() {
    static std::string p = track_bench::scratch_root() + "/out.kmz";
    return p;
}

// Adds the track, then its files, then the marks. Mark i lies at longitude 24 + 0.001 i on
// latitude 60 and takes icon row i % 82, so 1000 marks span longitude 24.0 to 24.999.
void export_track(int n, int marks) {
    gps::Track t(track_bench::track_of(n));
    gps::KMZWriter w(liba::to_wide(export_path()));
    const unsigned char black[3] = {0, 0, 0};
    w.add_track(t, 0, t.count(0), L"", L"", black, 1);
    w.add_track_files(t);
    for (int i = 0; i < marks; ++i)
        w.add_mark(gps::GPSPoint(24.0 + i * 1e-3, 60.0), L"mark " + std::to_wstring(i), L"comment",
                   gps::IconId(1, gps::IconTable::rows()[static_cast<std::size_t>(i % 82)].name));
    w.finish();
}

void BM_KmzExport(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Prepares the track data once, outside the timed loop.
    track_bench::track_of(n);
    double ours = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        export_track(n, 1000);
        // Only the last iteration's wall time is kept; the registration fixes one iteration.
        ours = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The peers on the same data.
    const std::string dir = track_bench::scratch_root();
    // Doc.kml is taken out of the fresh KMZ and written into the scratch root, so gpsbabel reads
    // exactly the exported KML. The import benchmark reads this same file.
    const std::string kml = dir + "/Doc.kml";
    {
        std::string text;
        ZipReader(liba::to_wide(export_path())).read_entry(L"Doc.kml", text, UINT64_MAX);
        std::ofstream(kml, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    double babel =
        bench_run::run_seconds({"gpsbabel", "-t", "-w", "-i", "kml", "-f", kml, "-o", "gpx", "-F", "/dev/null"});
    // The old archive is removed first, because zip adds to an existing archive rather than
    // replacing it.
    std::filesystem::remove(dir + "/zip.zip");
    std::vector<std::string> zip = {"zip", "-q", "-j", dir + "/zip.zip", kml};
    // Adds the ten files ~.0 to ~.9 from the folder t<n>, for example t1000000/~.3, so zip packs
    // them together with the KML.
    for (int l = 0; l < 10; ++l) zip.push_back(dir + "/t" + std::to_string(n) + "/~." + std::to_string(l));
    double zipq = bench_run::run_seconds(zip);
    state.counters["kmz_bytes"] = static_cast<double>(std::filesystem::file_size(export_path()));
    state.counters["ours_s"] = ours;
    state.counters["gpsbabel_read_s"] = babel;
    state.counters["zip_q_s"] = zipq;
    // A ratio is set only when the peer's time is positive. A zero or negative time leaves that
    // counter out instead of dividing by it.
    if (babel > 0) state.counters["vs_gpsbabel"] = ours / babel;
    if (zipq > 0) state.counters["vs_zip"] = ours / zipq;
}
BENCHMARK(BM_KmzExport)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The export as the program makes it, whose level files are compared whole
// with level 0 before they are packed (the seal spares a start that read,
// not an export), against the same export packing them as they lie,
// alternating in one process; the median times and their ratio.
void BM_KmzExportLevelCheck(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::wstring name = track_bench::track_of(n);
    std::vector<double> checked, as_they_lie;
    for (auto _ : state) {
        // Each iteration runs the export that packs the files as they lie first (false), then the
        // checked one (true).
        for (const bool check : {false, true}) {
            const auto start = Clock::now();
            {
                // The inner scope destroys the writer and the track before the clock is read, so
                // their teardown counts in the measured time.
                gps::Track t(name);
                gps::KMZWriter w(liba::to_wide(export_path()));
                const unsigned char black[3] = {0, 0, 0};
                w.add_track(t, 0, t.count(0), L"", L"", black, 1);
                if (check) {
                    w.add_track_files(t);
                } else {
                    // This path flushes the track and passes only its name, so the writer packs
                    // the files on disk. The checked path passes the Track object itself.
                    t.flush();
                    w.add_track_files(t.name());
                }
                // A failed finish ends the benchmark with an error. The return leaves the loop
                // partway through the iteration.
                if (!w.finish()) {
                    state.SkipWithError("the export failed");
                    return;
                }
            }
            const double s = std::chrono::duration<double>(Clock::now() - start).count();
            (check ? checked : as_they_lie).push_back(s);
            // Only the checked export feeds the manual time, so the reported iteration time is the
            // checked export. The other export appears only in the counters.
            if (check) state.SetIterationTime(s);
        }
    }
    // Takes element size/2 of the sorted copy; with 7 iterations that is index 3, the 4th
    // smallest. An empty vector gives 0.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["checked_ms"] = median(checked) * 1000.0;
    state.counters["as_they_lie_ms"] = median(as_they_lie) * 1000.0;
    state.counters["ratio"] = median(checked) / median(as_they_lie);
}
BENCHMARK(BM_KmzExportLevelCheck)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Import: list, extract level 0 and rebuild the levels, then read the marks.
void BM_KmzImport(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The export is written only if the file is absent, so a KMZ left from an earlier run is
    // reused as it is.
    if (!std::filesystem::exists(export_path())) export_track(n, 1000);
    const std::string dir = track_bench::scratch_root() + "/import";
    int marks = 0, points = 0;
    double extract_s = 0, marks_s = 0;
    for (auto _ : state) {
        // The output folder is removed and recreated each iteration, so every extraction starts in
        // an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto start = Clock::now();
        gps::GoogleEarthKMZ in(liba::to_wide(export_path()));
        auto names = in.list_tracks();
        // at(0) throws if the archive lists no track.
        in.extract(names.at(0), liba::to_wide(dir));
        // mid splits the timing: listing, extraction and rebuild before it, reading the marks
        // after it.
        auto mid = Clock::now();
        gps::Marks m;
        in.read_marks(m);
        auto end = Clock::now();
        extract_s = std::chrono::duration<double>(mid - start).count();
        marks_s = std::chrono::duration<double>(end - mid).count();
        marks = m.count();
        // The point count is read from the extracted track at dir/~, outside both timed spans.
        points = gps::Track(liba::to_wide(dir + "/~")).count(0);
    }
    state.counters["points"] = points;
    state.counters["marks"] = marks;
    state.counters["extract_rebuild_s"] = extract_s;
    state.counters["read_marks_s"] = marks_s;
    const std::string kml = track_bench::scratch_root() + "/Doc.kml";
    double babel =
        bench_run::run_seconds({"gpsbabel", "-t", "-w", "-i", "kml", "-f", kml, "-o", "gpx", "-F", "/dev/null"});
    state.counters["gpsbabel_read_s"] = babel;
    // The sum of the extract and marks times is what is compared with gpsbabel reading the KML.
    if (babel > 0) state.counters["vs_gpsbabel"] = (extract_s + marks_s) / babel;
}
BENCHMARK(BM_KmzImport)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
