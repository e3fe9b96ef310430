// Number formatting and parsing and date conversion: the per-field work of
// every NMEA sentence, settings value and KML coordinate.
#include <benchmark/benchmark.h>

#include <string>

#include "base/datetime.h"
#include "base/text.h"

namespace {

void BM_DoubleToText(benchmark::State& state) {
    double v = 55.123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(liba::double_to_text(v));
        // The value is nudged every pass, so each call formats a different number.
        v += 0.000001;
    }
}
BENCHMARK(BM_DoubleToText);

void BM_ParseDoubleNarrow(benchmark::State& state) {
    const std::string text = "4807.038247";
    double out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(liba::parse_double_narrow(out, text.data(), text.data() + text.size()));
        // The parsed result is also kept from being optimized away, so the write into out counts
        // in the timing.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParseDoubleNarrow);

void BM_ParseIntWide(benchmark::State& state) {
    // The leading blanks and the minus sign are part of the measured input.
    const std::wstring text = L"  -123456";
    int out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(liba::parse_int_wide(out, text.data(), text.data() + text.size()));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParseIntWide);

void BM_DateSetAndText(benchmark::State& state) {
    liba::DateTime t;
    int s = 0;
    for (auto _ : state) {
        // The date is a leap day, and the seconds cycle 0.5 to 59.5, so every pass sets a
        // fractional second.
        t.set_date(2024, 2, 29);
        t.set_time(12, 34, (s++ % 60) + 0.5);
        // out is built inside the loop, so its allocation is part of what is timed.
        std::string out;
        t.to_text(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DateSetAndText);

void BM_FileTimeToCalendar(benchmark::State& state) {
    liba::DateTime t;
    uint64_t ticks = 133000000000000000ull;
    for (auto _ : state) {
        t.set_file_time(os::FileTime::from(ticks));
        // The tick count advances every pass, so each conversion works on a new value.
        ticks += 10000000;
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FileTimeToCalendar);

}  // namespace
