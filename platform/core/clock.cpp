/*
 * Keeps one process-wide clock that either reads the monotonic system clock relative to a start
 * point or returns a stored virtual millisecond count. Virtual local time is a calendar base, in
 * milliseconds read as UTC, plus the virtual ticks elapsed since that base was set, so reading it
 * converts back with gmtime rather than the system zone. The mode flag and tick count are atomics;
 * the base pair sits under a mutex so a reader never mixes a base from one setting with a tick
 * from another. The setters change nothing until use_virtual_clock(true) has run.
 */
#include "platform/core/clock.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace plat {
namespace {

uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds times 1000 plus nanoseconds cut to milliseconds: 5 s and 250000000 ns give
    // 5250.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Milliseconds since 1970 of a broken-down time read as UTC. Virtual local
// time is kept this way, so that adding milliseconds never meets a DST jump.
bool calendar_to_ms(const LocalTime& t, int64_t& out) {
    // The day's upper bound depends on month and leap year, so it is checked separately below.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 ||
        t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 || t.milliseconds < 0 || t.milliseconds > 999)
        return false;
    static const int days_in[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not, so 1900-02-29 fails the day check.
    bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    int dim = days_in[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > dim) return false;
    tm b{};
    b.tm_year = t.year - 1900;
    b.tm_mon = t.month - 1;
    b.tm_mday = t.day;
    b.tm_hour = t.hour;
    b.tm_min = t.minute;
    b.tm_sec = t.second;
    // timegm reads the fields as UTC, so no zone or DST shift enters; the input's day_of_week is
    // not used.
    time_t s = timegm(&b);
    out = static_cast<int64_t>(s) * 1000 + t.milliseconds;
    return true;
}

LocalTime from_tm(const tm& b, int ms) {
    LocalTime t;
    t.year = b.tm_year + 1900;
    t.month = b.tm_mon + 1;
    t.day = b.tm_mday;
    t.day_of_week = b.tm_wday;
    t.hour = b.tm_hour;
    t.minute = b.tm_min;
    t.second = b.tm_sec;
    t.milliseconds = ms;
    return t;
}

LocalTime ms_to_calendar(int64_t ms) {
    // Integer division truncates toward zero, so a negative value is moved down one second: -1 ms
    // gives s = -1, rem = 999.
    int64_t s = ms / 1000;
    int rem = static_cast<int>(ms % 1000);
    if (rem < 0) {
        rem += 1000;
        --s;
    }
    time_t tt = static_cast<time_t>(s);
    tm b{};
    gmtime_r(&tt, &b);
    return from_tm(b, rem);
}

LocalTime system_local_time() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm b{};
    time_t s = ts.tv_sec;
    // Only real mode uses the system's time zone.
    localtime_r(&s, &b);
    return from_tm(b, static_cast<int>(ts.tv_nsec / 1000000));
}

struct ClockState {
    std::atomic<bool> is_virtual{false};
    std::atomic<uint64_t> virtual_ms{0};
    // Taken once at construction, so real-mode now_ms() counts from the first use of the clock.
    const uint64_t real_start = monotonic_ms();
    std::mutex local_mutex;
    int64_t local_base_ms = 0;     // calendar ms (read as UTC) at virtual_base
    uint64_t local_base_tick = 0;  // virtual ms when local_base_ms was set
};

ClockState& clock_state() {
    // Deliberately leaked: plug-ins and late destructors may still ask the time.
    static ClockState* s = new ClockState;
    return *s;
}

}  // namespace

uint64_t now_ms() {
    ClockState& s = clock_state();
    // Acquire pairs with the release store in use_virtual_clock(), so seeing virtual mode also
    // means seeing the virtual_ms stored before it.
    if (s.is_virtual.load(std::memory_order_acquire)) return s.virtual_ms.load(std::memory_order_acquire);
    return monotonic_ms() - s.real_start;
}

// Keeps the low 32 bits, wrapping about every 49.7 days.
uint32_t tick_count() { return static_cast<uint32_t>(now_ms()); }

LocalTime local_time() {
    ClockState& s = clock_state();
    if (!s.is_virtual.load(std::memory_order_acquire)) return system_local_time();
    std::lock_guard<std::mutex> lock(s.local_mutex);
    uint64_t now = s.virtual_ms.load(std::memory_order_acquire);
    // Example: base set at tick 1000, virtual_ms now 4500, so the result is the base instant plus
    // 3500 ms.
    return ms_to_calendar(s.local_base_ms + static_cast<int64_t>(now - s.local_base_tick));
}

void use_virtual_clock(bool on) {
    ClockState& s = clock_state();
    // A repeated call with the current mode returns early and leaves the virtual time untouched.
    if (on == s.is_virtual.load()) return;
    if (on) {
        // Starting from the current real reading means now_ms() continues without a jump.
        uint64_t now = monotonic_ms() - s.real_start;
        s.virtual_ms.store(now);
        {
            std::lock_guard<std::mutex> lock(s.local_mutex);
            int64_t base = 0;
            // The result is not checked; on failure the base stays 0.
            calendar_to_ms(system_local_time(), base);
            s.local_base_ms = base;
            s.local_base_tick = now;
        }
        // Set last, after virtual_ms and the base, so a reader that sees the flag sees both.
        s.is_virtual.store(true, std::memory_order_release);
    } else {
        s.is_virtual.store(false, std::memory_order_release);
    }
}

bool clock_is_virtual() { return clock_state().is_virtual.load(std::memory_order_acquire); }

void set_virtual_clock(uint64_t ms) {
    ClockState& s = clock_state();
    if (!s.is_virtual.load()) return;
    uint64_t cur = s.virtual_ms.load();
    // Only raises the value: with cur 100 and ms 50 the loop never runs; a failed exchange reloads
    // cur and retries while ms is still larger.
    while (ms > cur && !s.virtual_ms.compare_exchange_weak(cur, ms)) {}
}

void advance_virtual_clock(uint64_t ms) {
    ClockState& s = clock_state();
    if (!s.is_virtual.load()) return;
    s.virtual_ms.fetch_add(ms);
}

bool set_virtual_local_time(const LocalTime& t) {
    int64_t ms = 0;
    if (!calendar_to_ms(t, ms)) return false;
    ClockState& s = clock_state();
    std::lock_guard<std::mutex> lock(s.local_mutex);
    s.local_base_ms = ms;
    // Anchors the new instant at the current virtual tick, under the mutex that local_time() reads
    // with; in real mode local_time() does not use it.
    s.local_base_tick = s.virtual_ms.load();
    return true;
}

bool parse_local_time(const std::string& text, LocalTime& out) {
    LocalTime t;
    char sep = 0;
    int consumed = 0;
    // Widths cap each field's digits; %n stores the characters consumed and is not counted in n,
    // hence seven.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &sep, &t.hour, &t.minute,
                        &t.second, &consumed);
    if (n != 7 || (sep != ' ' && sep != 'T')) return false;
    std::string rest = text.substr(static_cast<size_t>(consumed));
    t.milliseconds = 0;
    if (!rest.empty()) {
        // A fraction is a dot and one to three digits.
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 4) return false;
        int ms = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            ms = ms * 10 + (rest[i] - '0');
        }
        // Scales to milliseconds: ".5" gives 5 times 10 times 10 = 500, ".05" gives 50.
        for (size_t i = rest.size(); i < 4; ++i) ms *= 10;
        t.milliseconds = ms;
    }
    int64_t ms = 0;
    if (!calendar_to_ms(t, ms)) return false;
    // The round trip through milliseconds also computes day_of_week.
    out = ms_to_calendar(ms);  // fills day_of_week
    return true;
}

std::string format_local_time(const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
    return buf;
}

}  // namespace plat
