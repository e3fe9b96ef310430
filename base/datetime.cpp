/*
 * Converts between broken-down calendar times and counts of 100-ns ticks since 1601 using
 * 400-year-era day arithmetic, and keeps DateTime's two forms in step. Every DateTime setter
 * builds a complete candidate and validates it through these conversions before assigning any
 * member, so a failed set changes nothing. now reads the local time from a replaceable source.
 * parse and to_text give the text form, and write and read give the binary form.
 */
#include "base/datetime.h"

#include <cmath>

#include "base/stream.h"
#include "base/text.h"
#include "platform/core/clock.h"

namespace os {

namespace {

constexpr uint64_t kTicksPerMs = 10000;
// 86,400 s × 1,000 ms × 10,000 ticks gives 864,000,000,000 ticks per day.
constexpr uint64_t kTicksPerDay = 86400ull * 1000 * kTicksPerMs;

// Days from 1601-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, so each year starts on 1 March
    // and the leap day falls last.
    y -= m <= 2;
    // Floor division into 146,097-day eras, which stays correct for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: March 1 gives 0, and January 1 (m=1) gives
    // (153×10+2)/5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked check for 1601-01-01: y becomes 1600, era 4, yoe 0, doy 306, so 4×146097+306−584694 =
    // 0.
    return era * 146097 + static_cast<int64_t>(doe) - 584694;  // 584694 = days 0000-03-01 .. 1601-01-01
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    // The inverse of days_from_civil: shift to days since 0000-03-01, then split into era and day
    // of era.
    z += 584694;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days inside the era before dividing by 365, so the last day of a leap year
    // still maps to that year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

SystemTime platform_local_time() {
    plat::LocalTime t = plat::local_time();
    SystemTime st;
    st.year = static_cast<uint16_t>(t.year);
    st.month = static_cast<uint16_t>(t.month);
    st.day_of_week = static_cast<uint16_t>(t.day_of_week);
    st.day = static_cast<uint16_t>(t.day);
    st.hour = static_cast<uint16_t>(t.hour);
    st.minute = static_cast<uint16_t>(t.minute);
    // A reported leap second is clamped to 59 because the conversions reject second 60.
    st.second = static_cast<uint16_t>(t.second > 59 ? 59 : t.second);
    st.milliseconds = static_cast<uint16_t>(t.milliseconds);
    return st;
}

// Null means the platform clock is used.
LocalTimeSource g_local_time_source = nullptr;

}  // namespace

bool system_time_to_file_time(const SystemTime& st, FileTime& ft) {
    if (st.year < 1601 || st.year > 30827 || st.month < 1 || st.month > 12) return false;
    if (st.day < 1 || st.day > days_in_month(st.year, st.month)) return false;
    if (st.hour > 23 || st.minute > 59 || st.second > 59 || st.milliseconds > 999) return false;
    int64_t days = days_from_civil(st.year, st.month, st.day);
    uint64_t ms = ((static_cast<uint64_t>(st.hour) * 60 + st.minute) * 60 + st.second) * 1000 + st.milliseconds;
    ft = FileTime::from(static_cast<uint64_t>(days) * kTicksPerDay + ms * kTicksPerMs);
    return true;
}

bool file_time_to_system_time(const FileTime& ft, SystemTime& st) {
    uint64_t v = ft.value();
    // Counts at or above 2^63 are rejected, which keeps the signed day count non-negative.
    if (v >= (1ull << 63)) return false;
    int64_t days = static_cast<int64_t>(v / kTicksPerDay);
    uint64_t rest_ms = (v % kTicksPerDay) / kTicksPerMs;
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    if (y > 30827) return false;
    SystemTime out;
    out.year = static_cast<uint16_t>(y);
    out.month = static_cast<uint16_t>(m);
    out.day = static_cast<uint16_t>(d);
    // Count 0 gives 1, which is Monday in the 0-is-Sunday numbering.
    out.day_of_week = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    out.milliseconds = static_cast<uint16_t>(rest_ms % 1000);
    uint64_t secs = rest_ms / 1000;
    out.second = static_cast<uint16_t>(secs % 60);
    out.minute = static_cast<uint16_t>((secs / 60) % 60);
    out.hour = static_cast<uint16_t>(secs / 3600);
    st = out;
    return true;
}

void set_local_time_source(LocalTimeSource source) { g_local_time_source = source; }

}  // namespace os

namespace liba {

// Fills the fields from count 0, so the default value is 1601-01-01, a Monday.
DateTime::DateTime() { os::file_time_to_system_time(ft_, st_); }

DateTime DateTime::now() {
    os::SystemTime st = os::g_local_time_source ? os::g_local_time_source() : os::platform_local_time();
    DateTime t;
    // If the clock's reading fails validation, t keeps its default 1601 value.
    if (t.set_system_time(st)) {
        t.st_.day_of_week = st.day_of_week;
    }
    return t;
}

// The day of week is taken from the caller and never recomputed. count_ always mirrors ft_.
bool DateTime::set_calendar(const os::SystemTime& st) {
    os::FileTime ft;
    if (!os::system_time_to_file_time(st, ft)) return false;
    st_ = st;
    ft_ = ft;
    count_ = ft.value();
    return true;
}

bool DateTime::set_date(int year, int month, int day) {
    // The range check runs before narrowing to 16 bits; otherwise 65,537 would wrap to 1 and pass
    // validation.
    if (year < 0 || year > 0xFFFF || month < 0 || month > 0xFFFF || day < 0 || day > 0xFFFF) return false;
    os::SystemTime st = st_;
    st.year = static_cast<uint16_t>(year);
    st.month = static_cast<uint16_t>(month);
    st.day = static_cast<uint16_t>(day);
    return set_calendar(st);
}

bool DateTime::set_time(int hour, int minute, double seconds) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    // Written as a negated test so that NaN is rejected as well.
    if (!(seconds >= 0.0 && seconds < 60.0)) return false;
    os::SystemTime st = st_;
    st.hour = static_cast<uint16_t>(hour);
    st.minute = static_cast<uint16_t>(minute);
    double whole = std::trunc(seconds);
    st.second = static_cast<uint16_t>(whole);
    // Decimal texts such as "03.001" are a hair below their millisecond as a
    // double; a nanosecond of slack lets them land on the millisecond written,
    // so the text form reads back as it was stored.
    int ms = static_cast<int>(std::trunc((seconds - whole) * 1000.0 + 1e-6));
    st.milliseconds = static_cast<uint16_t>(ms > 999 ? 999 : ms);
    return set_calendar(st);
}

bool DateTime::set_system_time(const os::SystemTime& st) { return set_calendar(st); }

bool DateTime::set_file_time(const os::FileTime& ft) {
    os::SystemTime st;
    if (!os::file_time_to_system_time(ft, st)) return false;
    st_ = st;
    ft_ = ft;
    count_ = ft.value();
    return true;
}

double DateTime::seconds_between(const DateTime& other) const {
    // Unsigned subtraction cast to signed gives a negative result when other is later. For
    // example, 15,000,000 ticks × 1e-7 gives 1.5 s.
    int64_t diff = static_cast<int64_t>(count_ - other.count_);
    return static_cast<double>(diff) * 1e-7;
}

const wchar_t* DateTime::parse(const wchar_t* first, const wchar_t* last) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    const wchar_t* p = first;
    p = parse_int_wide(year, p, last);
    if (p) p = parse_int_wide(month, p, last);
    if (p) p = parse_int_wide(day, p, last);
    if (p) p = parse_int_wide(hour, p, last);
    if (p) p = parse_int_wide(minute, p, last);
    if (p) p = parse_double_wide(seconds, p, last);
    if (p == nullptr) return nullptr;
    // The fields are applied to a copy, so a date or time that fails validation leaves *this
    // unchanged.
    DateTime t = *this;
    if (!t.set_date(year, month, day) || !t.set_time(hour, minute, seconds)) return nullptr;
    *this = t;
    return p;
}

bool DateTime::to_text(std::string& out) const {
    auto two = [&out](int v) {
        out += static_cast<char>('0' + (v / 10) % 10);
        out += static_cast<char>('0' + v % 10);
    };
    // The year is not padded. Every other field is two digits, so 5 becomes "05".
    out += int_to_text(st_.year);
    out += ' ';
    two(st_.month);
    out += ' ';
    two(st_.day);
    out += ' ';
    two(st_.hour);
    out += ' ';
    two(st_.minute);
    out += ' ';
    two(st_.second);
    // Milliseconds appear only when non-zero, always as three digits: 7 ms gives ".007".
    if (st_.milliseconds != 0) {
        out += '.';
        out += static_cast<char>('0' + (st_.milliseconds / 100) % 10);
        two(st_.milliseconds % 100);
    }
    return true;
}

bool DateTime::write(StreamWriter& w) const {
    Stream::write_integer(w, static_cast<int>(ft_.high), 4);
    Stream::write_integer(w, static_cast<int>(ft_.low), 4);
    return w.ok();
}

bool DateTime::read(StreamReader& r) {
    os::FileTime ft;
    ft.high = static_cast<uint32_t>(Stream::read_integer(r, 4));
    ft.low = static_cast<uint32_t>(Stream::read_integer(r, 4));
    // The stream is checked before the count is used. set_file_time then rejects counts that are
    // out of range.
    if (!r.ok()) return false;
    return set_file_time(ft);
}

}  // namespace liba
