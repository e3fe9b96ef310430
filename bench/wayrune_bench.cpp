// The staged program as a user starts it: time from exec to the first frame
// on the (headless) screen, and peak memory with a 1,000,000-point current
// track and the demo map open. Each run is a fresh process in a private copy
// of the program folder; goals: first frame within 150 ms, peak RSS at most
// 40 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "track_bench_data.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The staged program: this build's, or the folder WR_STAGE names (another
// build's, for a before-and-after comparison).
const std::string kStage = [] {
    const char* other = std::getenv("WR_STAGE");
    return other && *other ? std::string(other) : std::string(WR_BINARY_DIR) + "/stage";
}();

// A copy of the staged program folder with its own registry store and
// runtime folder; optionally a current track of n points.
struct ProgramFolder {
    std::string root, app;
    explicit ProgramFolder(int track_points) {
        root = track_bench::scratch_root() + "/wayrune-" + std::to_string(track_points);
        app = root + "/app";
        fs::remove_all(root);
        fs::create_directories(root + "/runtime");
        fs::permissions(root + "/runtime", fs::perms::owner_all);
        fs::create_directories(root + "/docs");
        fs::create_directories(app);
        for (const char* part :
             {"Wayrune", "libwrplat.so", "libradav_slategfx.so", "plugins", "skins", "languages", "icons", "maps"})
            if (fs::exists(kStage + "/" + part))
                fs::copy(kStage + "/" + part, app + "/" + part,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (track_points > 0) {
            const std::string base = liba::to_narrow(track_bench::track_of(track_points));
            fs::create_directories(app + "/track");
            for (int level = 0; level < 10; ++level) {
                const std::string from = base + "." + std::to_string(level);
                if (fs::exists(from)) fs::copy_file(from, app + "/track/~." + std::to_string(level));
            }
        }
    }
};

struct Run {
    double seconds = 0;
    long peak_kb = 0;
    int status = -1;
};

Run run_wayrune(const ProgramFolder& folder, const std::string& script, const std::vector<std::string>& extra) {
    const std::string script_path = folder.root + "/script.txt";
    std::ofstream(script_path) << script;
    std::vector<std::string> args = {
        folder.app + "/Wayrune", "--backend", "headless", "--fonts", "test", "--script", script_path};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env = {"WAYRUNE_REGISTRY=" + folder.root + "/registry.reg",
                                    "XDG_RUNTIME_DIR=" + folder.root + "/runtime",
                                    "HOME=" + folder.root,
                                    "XDG_DOCUMENTS_DIR=" + folder.root + "/docs",
                                    "XDG_CONFIG_HOME=" + folder.root,
                                    "XDG_CACHE_HOME=" + folder.root,
                                    "WAYRUNE_GPS_PORTS=/dev/null/none"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        struct rusage usage {};
        int status = 0;
        if (wait4(pid, &status, 0, &usage) == pid) {
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            r.peak_kb = usage.ru_maxrss;
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// The script's first step runs once the started program is idle, its main
// form drawn: "quit" there ends the run, so the time is exec to first frame
// plus the teardown.
void BM_WayruneExecToFirstFrame(benchmark::State& state) {
    if (!fs::exists(kStage + "/Wayrune")) {
        state.SkipWithError("Wayrune is not staged");
        return;
    }
    ProgramFolder folder(0);
    long peak = 0;
    for (auto _ : state) {
        Run r = run_wayrune(folder, "quit\n", {});
        if (r.status != 0) {
            state.SkipWithError("Wayrune failed");
            return;
        }
        peak = r.peak_kb;
        state.SetIterationTime(r.seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_WayruneExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Exec to the first frame with the demo map open and a current track of
// 1,000,000 points resumed from the program folder, against the same start
// with no track: the two alternate start by start in this one process (so
// both meet the machine in the same state), the track as the program left it
// at its last clean close (one start of each that is not timed comes first;
// the level files are copies, which the first opening compares whole). The
// time is the start with the track; the counters give the medians of both
// and their ratio. Goal: at most 1.3x.
void BM_WayruneFirstFrameTrackVsNone(benchmark::State& state) {
    if (!fs::exists(kStage + "/Wayrune")) {
        state.SkipWithError("Wayrune is not staged");
        return;
    }
    ProgramFolder with(1000000), without(0);
    const std::vector<std::string> map_with = {with.app + "/maps/demo.qzr"};
    const std::vector<std::string> map_without = {without.app + "/maps/demo.qzr"};
    if (run_wayrune(with, "quit\n", map_with).status != 0 || run_wayrune(without, "quit\n", map_without).status != 0) {
        state.SkipWithError("Wayrune failed");
        return;
    }
    std::vector<double> track, none;
    for (auto _ : state) {
        const Run n = run_wayrune(without, "quit\n", map_without);
        const Run t = run_wayrune(with, "quit\n", map_with);
        if (n.status != 0 || t.status != 0) {
            state.SkipWithError("Wayrune failed");
            return;
        }
        none.push_back(n.seconds);
        track.push_back(t.seconds);
        state.SetIterationTime(t.seconds);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["track_ms"] = median(track) * 1000.0;
    state.counters["none_ms"] = median(none) * 1000.0;
    state.counters["ratio"] = median(track) / median(none);
}
BENCHMARK(BM_WayruneFirstFrameTrackVsNone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

// The map panel over the demo map with a current track of n points resumed
// from the program folder, drawn once; peak resident memory of the process.
void BM_WayrunePeakMemoryWithTrack(benchmark::State& state) {
    if (!fs::exists(kStage + "/Wayrune")) {
        state.SkipWithError("Wayrune is not staged");
        return;
    }
    const int points = static_cast<int>(state.range(0));
    ProgramFolder folder(points);
    const std::string map = folder.app + "/maps/demo.qzr";
    Run r;
    for (auto _ : state) {
        r = run_wayrune(folder, "command mitView\nwait 200\nshot " + folder.root + "/shot.png\nquit\n", {map});
        if (r.status != 0) {
            state.SkipWithError("Wayrune failed");
            return;
        }
        state.SetIterationTime(r.seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(r.peak_kb) / 1024.0;
}
BENCHMARK(BM_WayrunePeakMemoryWithTrack)
    ->Arg(0)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
