// Reading the marks of a KMZ file of 10,000 and 160,000 marks: the time
// should grow about as n (the goal for 160,000 is under 2 s), side by side
// with gpsbabel reading the same KML as waypoints, in alternating rounds
// ("vs_gpsbabel" is our median time divided by its median; WR_BENCH_ROUNDS
// sets the rounds, 5 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "gps/archive/kml.h"
#include "gps/archive/zip.h"
#include "run_program.h"
#include "track_bench_data.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string marks_file(int n) { return track_bench::scratch_root() + "/marks-" + std::to_string(n) + ".kmz"; }

// n distinct marks spread over the icons, written as the program saves them;
// the Doc.kml beside it for the peer.
void write_marks(int n) {
    if (std::filesystem::exists(marks_file(n))) return;
    gps::KMZWriter w(liba::to_wide(marks_file(n)));
    for (int i = 0; i < n; ++i)
        w.add_mark(gps::GPSPoint(24.0 + (i % 1000) * 1e-3, 60.0 + (i / 1000) * 1e-3), L"mark " + std::to_wstring(i),
                   L"comment " + std::to_wstring(i % 97),
                   gps::IconId(1, gps::IconTable::rows()[static_cast<std::size_t>(i % 82)].name));
    w.finish();
    std::string text;
    ZipReader(liba::to_wide(marks_file(n))).read_entry(L"Doc.kml", text, UINT64_MAX);
    std::FILE* f = std::fopen((marks_file(n) + ".kml").c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

double gpsbabel_seconds(const std::string& kml) {
    return bench_run::run_seconds({"gpsbabel", "-w", "-i", "kml", "-f", kml, "-o", "gpx", "-F", "/dev/null"});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void BM_ReadMarks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    write_marks(n);
    const char* rounds_env = std::getenv("WR_BENCH_ROUNDS");
    const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 5;
    int read = 0;
    std::vector<double> ours, babel;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            const auto start = Clock::now();
            gps::Marks marks;
            gps::GoogleEarthKMZ(liba::to_wide(marks_file(n))).read_marks(marks);
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            read = marks.count();
            const double b = gpsbabel_seconds(marks_file(n) + ".kml");
            if (b > 0) babel.push_back(b);
        }
    }
    state.counters["marks"] = read;
    state.counters["ours_s"] = median(ours);
    state.counters["us_per_mark"] = median(ours) * 1e6 / n;
    state.counters["gpsbabel_s"] = median(babel);
    if (!babel.empty()) state.counters["vs_gpsbabel"] = median(ours) / median(babel);
}
BENCHMARK(BM_ReadMarks)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
