// NMEA throughput: receiver captures through DriverNMEA::receive in 512-byte
// chunks, from memory. Reports bytes/s and sentences/s (items). The input is
// the file named by WR_NMEA_BENCH_FILE (bench/nmea_vs_gpsdecode.sh sets it, so
// gpsdecode reads the same bytes), else every capture in the shared data,
// comments removed, repeated to about 8 MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "gps/receiver/control_group.h"
#include "gps/receiver/nmea_capture.h"

namespace {

// Builds the input on the first call only, as a function-local static, so both benchmarks share
// the same bytes and the loading stays outside their timed loops.
const std::string& bench_stream() {
    static const std::string stream = [] {
        std::string out;
        // With the variable set, that one file's bytes are used as loaded and are not repeated up
        // to 8 MB.
        if (const char* file = std::getenv("WR_NMEA_BENCH_FILE")) {
            gps::load_nmea_capture(file, out);
            return out;
        }
        std::string dir = WR_TEST_DATA_DIR "/nmea";
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                // Keeps only names longer than four characters that end in ".log"; readdir gives
                // no set order, so the order in which captures are joined depends on the
                // directory.
                if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) names.push_back(n);
            }
            closedir(d);
        }
        // Holds one copy of every capture that loaded. It is appended whole until out reaches 8 <<
        // 20 = 8,388,608 bytes, so the last copy can take out past that; if no capture loaded, out
        // stays empty.
        std::string one;
        for (const std::string& n : names) {
            std::string bytes;
            if (gps::load_nmea_capture(dir + "/" + n, bytes)) one += bytes;
        }
        while (!one.empty() && out.size() < (8u << 20)) out += one;
        return out;
    }();
    return stream;
}

// Listener that only counts what the driver reports: one per position and one per sentence; state
// changes are ignored.
struct Counter : gps::Driver::Listener {
    void on_position(gps::Driver*, const gps::GPSPoint&, const liba::DateTime&) override { ++fixes; }
    void on_state(gps::Driver*) override {}
    void on_sentence(gps::Driver*, const std::wstring&) override { ++sentences; }
    long fixes = 0;
    long sentences = 0;
};

void BM_NmeaReceive(benchmark::State& state) {
    const std::string& bytes = bench_stream();
    if (bytes.empty()) {
        state.SkipWithError("no NMEA captures found");
        return;
    }
    long sentences = 0, fixes = 0;
    for (auto _ : state) {
        // A new listener and driver for each pass, so no parser state or count carries over from
        // the pass before.
        Counter counter;
        gps::DriverNMEA driver(&counter);
        // Feeds 512-byte chunks; for example, 1300 bytes go in as 512, 512 and 276.
        for (std::size_t pos = 0; pos < bytes.size(); pos += 512) {
            std::size_t n = std::min<std::size_t>(512, bytes.size() - pos);
            driver.receive(bytes.data() + pos, static_cast<int32_t>(n));
        }
        sentences += counter.sentences;
        fixes += counter.fixes;
        benchmark::DoNotOptimize(driver.get_state());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
    // Items are the sentences summed over all passes; the rate counter divides that sum by the
    // elapsed time, and fixes is averaged per pass.
    state.SetItemsProcessed(sentences);
    state.counters["sentences_per_s"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
    state.counters["fixes"] = static_cast<double>(fixes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NmeaReceive)->Unit(benchmark::kMillisecond);

// The same through a listener group, which takes no sentences.
void BM_NmeaReceiveGroup(benchmark::State& state) {
    const std::string& bytes = bench_stream();
    for (auto _ : state) {
        gps::ControlGroup group;
        gps::DriverNMEA driver(&group);
        for (std::size_t pos = 0; pos < bytes.size(); pos += 512) {
            std::size_t n = std::min<std::size_t>(512, bytes.size() - pos);
            driver.receive(bytes.data() + pos, static_cast<int32_t>(n));
        }
        benchmark::DoNotOptimize(driver.get_state());
    }
    // Reports only bytes per second, since this listener counts nothing.
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_NmeaReceiveGroup)->Unit(benchmark::kMillisecond);

}  // namespace
