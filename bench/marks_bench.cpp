// Reading the marks of a KMZ file of 10,000 and 160,000 marks: the time
// should grow about as n log n (the goal for 160,000 is under 2 s), side by
// side with gpsbabel reading the same KML as waypoints ("vs_gpsbabel" is our
// time divided by its).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "gps/kml.h"
#include "gps/zip.h"
#include "track_bench_data.h"

extern char** environ;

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
    std::vector<std::string> args = {"gpsbabel", "-w", "-i", "kml", "-f", kml, "-o", "gpx", "-F", "/dev/null"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void BM_ReadMarks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    write_marks(n);
    int read = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        gps::Marks marks;
        gps::GoogleEarthKMZ(liba::to_wide(marks_file(n))).read_marks(marks);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        read = marks.count();
    }
    state.counters["marks"] = read;
    state.counters["us_per_mark"] = seconds * 1e6 / n;
    const double babel = gpsbabel_seconds(marks_file(n) + ".kml");
    state.counters["gpsbabel_s"] = babel;
    if (babel > 0) state.counters["vs_gpsbabel"] = seconds / babel;
}
BENCHMARK(BM_ReadMarks)->Arg(10000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
