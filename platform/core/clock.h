#pragma once
// The one clock of the program: tick counts, timer deadlines and local time
// all come from here, so that timers and time stamps agree.
//
// Two modes:
//  - real (the default, and the SDL backend): ticks are the monotonic clock in
//    milliseconds; local time is the system's.
//  - virtual (the headless backend and tests): time stands still until
//    somebody advances it. The message queue advances it to the next deadline
//    when the UI thread has nothing to do, so timer tests are exact and fast.
//    Local time then starts at a settable instant and moves with the ticks.
//
// Every function here may be called from any thread.
#include <cstdint>
#include <string>

namespace plat {

// A broken-down local time. month 1..12, day 1..31, day_of_week 0 = Sunday,
// hour 0..23, minute 0..59, second 0..59, milliseconds 0..999.
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int day_of_week = 4;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// Milliseconds since an arbitrary start, wrapping at 32 bits as the device's
// tick count does. Compare two ticks by unsigned difference.
uint32_t tick_count();

// The same clock without the wrap: milliseconds since the same start.
uint64_t now_ms();

// The current local time (in virtual mode: the virtual start instant plus the
// virtual milliseconds that passed since it was set).
LocalTime local_time();

// --- Mode and virtual-clock control (tests and the headless backend) ---

// Switches between the real and the virtual clock. Switching to virtual keeps
// the current reading of now_ms() and starts local time at the current
// system time, so nothing jumps backwards; set them explicitly for tests.
void use_virtual_clock(bool on);
bool clock_is_virtual();

// Virtual mode only (ignored in real mode): set the virtual milliseconds, or
// move them forward. Time never moves backwards: a smaller value is ignored.
void set_virtual_clock(uint64_t ms);
void advance_virtual_clock(uint64_t ms);

// Virtual mode: the local time at this moment of virtual time. Returns false
// and changes nothing when the calendar value is invalid. Virtual local time
// has no daylight-saving jumps.
bool set_virtual_local_time(const LocalTime& t);

// Parses "YYYY-MM-DD hh:mm:ss[.mmm]" (also with 'T' between date and time).
// Fills day_of_week. Returns false and leaves out unchanged on a bad value.
bool parse_local_time(const std::string& text, LocalTime& out);

// Formats as "YYYY-MM-DD hh:mm:ss.mmm".
std::string format_local_time(const LocalTime& t);

}  // namespace plat
