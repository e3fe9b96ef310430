// Reading settings.ini at start: the time grows with the file, not with its
// square. One settings.ini of 250 KB and one of 1 MB of Dashboard entries,
// read in alternating rounds; "ratio" is the median time of the big one over
// the small one's (4 times the bytes: at most about 4 when the reading is
// linear, far more when each entry is looked up from the first).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program folder of its own, for the settings file.
class SettingsFolder {
public:
    SettingsFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wr-settings-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        ::setenv("WAYRUNE_APP_PATH", path.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path + "/docs").c_str(), 1);
        ::setenv("WAYRUNE_REGISTRY", (path + "/registry.reg").c_str(), 1);
    }
    ~SettingsFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// settings.ini with about kib KiB of Dashboard entries.
std::string settings_text(int kib) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n\t<Dashboard>\n";
    for (int i = 0; text.size() < static_cast<std::size_t>(kib) * 1024; ++i)
        text += "\t\t<Tool id=\"slot" + std::to_string(i) + "\" panel=\"speedometer\" />\n";
    return text + "\t</Dashboard>\n</Settings>\n";
}

double load_seconds(const std::string& folder, const std::string& text) {
    std::FILE* f = std::fopen((folder + "/settings.ini").c_str(), "wb");
    if (!f) return -1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const auto start = Clock::now();
    {
        Settings settings;
        benchmark::DoNotOptimize(settings.dashboard.size());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SettingsLoad(benchmark::State& state) {
    SettingsFolder folder;
    const std::string small = settings_text(250), big = settings_text(1024);
    std::vector<double> small_s, big_s;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            small_s.push_back(load_seconds(folder.path, small));
            big_s.push_back(load_seconds(folder.path, big));
        }
    }
    state.counters["ms_250KB"] = median(small_s) * 1e3;
    state.counters["ms_1MB"] = median(big_s) * 1e3;
    state.counters["ratio"] = median(big_s) / median(small_s);
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
