#pragma once
// The one calendar value of the system: the time of a GPS fix, of a file and
// of the clock. It keeps the instant both broken down (os::SystemTime) and as
// the count of 100-ns intervals since 1601-01-01 00:00:00 (os::FileTime), so
// fields read without conversion while differences and storage use the count.
// It carries no time zone: it holds whatever the caller sets.
#include <cstdint>
#include <string>

namespace liba {
class StreamReader;
class StreamWriter;
}  // namespace liba

namespace os {

struct SystemTime {
    uint16_t year = 1601;
    uint16_t month = 1;
    uint16_t day_of_week = 1;  // 0 Sunday .. 6 Saturday
    uint16_t day = 1;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;
    uint64_t value() const { return (static_cast<uint64_t>(high) << 32) | low; }
    static FileTime from(uint64_t v) { return FileTime{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}; }
    bool operator==(const FileTime&) const = default;
};

// Calendar conversions with the device's validity rules: year 1601..30827,
// month 1..12, the day within its month, hour < 24, minute < 60, second < 60,
// milliseconds < 1000; counts below 2^63.
bool system_time_to_file_time(const SystemTime& st, FileTime& ft);
bool file_time_to_system_time(const FileTime& ft, SystemTime& st);

// Where DateTime::now reads the local time: the platform's clock (virtual
// under the headless backend) by default, replaceable so tests can fix it.
using LocalTimeSource = SystemTime (*)();
void set_local_time_source(LocalTimeSource source);  // nullptr restores the default

}  // namespace os

namespace liba {

class DateTime {
public:
    DateTime();  // 1601-01-01 00:00:00.000, count 0

    static DateTime now();

    int year() const { return st_.year; }
    int month() const { return st_.month; }
    int day() const { return st_.day; }
    int day_of_week() const { return st_.day_of_week; }
    int hour() const { return st_.hour; }
    int minute() const { return st_.minute; }
    int second() const { return st_.second; }
    int milliseconds() const { return st_.milliseconds; }
    double seconds() const { return st_.second + st_.milliseconds * 0.001; }

    // Each set returns false and leaves the whole value unchanged when the
    // result would not be a valid calendar value (31 February, month 13, a
    // leap second, a year before 1601), so the fields and the count never
    // disagree. set_date, set_time and set_system_time keep the day of week.
    bool set_date(int year, int month, int day);
    bool set_time(int hour, int minute, double seconds);
    bool set_system_time(const os::SystemTime& st);
    bool set_file_time(const os::FileTime& ft);

    const os::SystemTime& system_time() const { return st_; }
    const os::FileTime& file_time() const { return ft_; }
    uint64_t ticks() const { return count_; }  // 100-ns intervals since 1601

    // (this - other) in seconds.
    double seconds_between(const DateTime& other) const;

    // Text form "YYYY MM DD hh mm ss[.mmm]": parse reads five integers and
    // decimal seconds separated by blanks; null (value unchanged) on failure.
    const wchar_t* parse(const wchar_t* first, const wchar_t* last);
    bool to_text(std::string& out) const;  // appends

    // Binary form: high half then low half of the count, 4 bytes little-endian each.
    bool write(StreamWriter& w) const;
    bool read(StreamReader& r);

    bool operator==(const DateTime& o) const { return st_ == o.st_ && ft_ == o.ft_; }

private:
    bool set_calendar(const os::SystemTime& st);

    os::SystemTime st_;
    os::FileTime ft_;
    uint64_t count_ = 0;
};

}  // namespace liba
