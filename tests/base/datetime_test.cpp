/*
 * Exercises liba::DateTime, whose value is a count of ticks that the default text shows to start
 * at 1601 01 01. The tests set a date and time with fractional seconds, convert to text and parse
 * back to the same ticks, and convert from file times. They check that invalid values are refused
 * without changing the value, take differences in seconds, and write and read an 8-byte binary
 * form. DateTime::now() is checked through a replaceable local time source.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/stream.h"

using namespace liba;

namespace {

std::string text_of(const DateTime& t) {
    std::string s;
    // to_text appends to the string given, so the string starts empty here.
    t.to_text(s);
    return s;
}

TEST(DateTime, DefaultValue) {
    DateTime t;
    EXPECT_EQ(t.ticks(), 0u);
    EXPECT_EQ(text_of(t), "1601 01 01 00 00 00");
    MemoryWriter w;
    ASSERT_TRUE(t.write(w));
    // Zero ticks write as eight zero bytes.
    EXPECT_EQ(w.bytes(), std::string(8, '\0'));
}

TEST(DateTime, SetTimeSplitsMilliseconds) {
    DateTime t;
    ASSERT_TRUE(t.set_date(2007, 6, 5));
    // 5.25 seconds splits into second 5 and milliseconds 250, while seconds() gives back the whole
    // 5.25.
    ASSERT_TRUE(t.set_time(10, 20, 5.25));
    EXPECT_EQ(t.second(), 5);
    EXPECT_EQ(t.milliseconds(), 250);
    EXPECT_DOUBLE_EQ(t.seconds(), 5.25);
}

TEST(DateTime, TextForm) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {3.040, "2007 06 05 09 07 03.040"},
        {3.001, "2007 06 05 09 07 03.001"},
        {3.1, "2007 06 05 09 07 03.100"},
        {3.0, "2007 06 05 09 07 03"},
    };
    // Milliseconds appear as three digits after a point only when they are not zero. Each text
    // must parse back to exactly the same ticks.
    for (const auto& c : cases) {
        DateTime t;
        ASSERT_TRUE(t.set_date(2007, 6, 5));
        ASSERT_TRUE(t.set_time(9, 7, c.seconds));
        EXPECT_EQ(text_of(t), c.text);
        // Widening char by char is enough here because the texts are plain ASCII.
        std::wstring w(c.text, c.text + std::char_traits<char>::length(c.text));
        DateTime back;
        ASSERT_NE(back.parse(w.data(), w.data() + w.size()), nullptr);
        EXPECT_EQ(back.ticks(), t.ticks());
    }
}

TEST(DateTime, KnownInstants) {
    DateTime t;
    ASSERT_TRUE(t.set_date(1970, 1, 1));
    ASSERT_TRUE(t.set_time(0, 0, 0));
    EXPECT_EQ(t.ticks(), 116444736000000000ull);  // the Unix epoch as a file time
    // Ticks are 100 ns, so a day is 86400 × 10^7 ticks and 1234 ms is 1234 × 10^4. 1970 has 365
    // days, so 366 days past the epoch is 1971 01 02, and the 1234 ms gives second 1 and
    // milliseconds 234.
    os::FileTime ft = os::FileTime::from(116444736000000000ull + 86400ull * 10000000ull * 366 + 10000ull * 1234);
    ASSERT_TRUE(t.set_file_time(ft));
    EXPECT_EQ(t.year(), 1971);
    EXPECT_EQ(t.month(), 1);
    EXPECT_EQ(t.day(), 2);
    EXPECT_EQ(t.milliseconds(), 234);
    EXPECT_EQ(t.second(), 1);
    EXPECT_EQ(t.day_of_week(), 6);  // a Saturday
    ASSERT_TRUE(t.set_date(2000, 2, 29));
    // 2000 is a leap year, so February 29 is accepted.
    EXPECT_EQ(t.day(), 29);
}

TEST(DateTime, InvalidCalendarValuesAreRefusedAndLeaveTheValue) {
    DateTime t;
    ASSERT_TRUE(t.set_date(2020, 5, 17));
    ASSERT_TRUE(t.set_time(12, 0, 0));
    const DateTime before = t;
    // Every refused call must leave t equal to before: an impossible day, February 29 in a
    // non-leap year, month 13 and a year before 1601.
    EXPECT_FALSE(t.set_date(1999, 2, 31));
    EXPECT_FALSE(t.set_date(2021, 2, 29));
    EXPECT_FALSE(t.set_date(2020, 13, 1));
    EXPECT_FALSE(t.set_date(1600, 12, 31));
    EXPECT_FALSE(t.set_time(23, 59, 60.0));  // a leap second
    EXPECT_FALSE(t.set_time(24, 0, 0));
    EXPECT_FALSE(t.set_time(1, 0, -0.5));
    EXPECT_TRUE(t == before);
    std::wstring bad = L"2020 02 30 00 00 00";
    // parse returns nullptr for a date that does not exist and leaves t unchanged.
    EXPECT_EQ(t.parse(bad.data(), bad.data() + bad.size()), nullptr);
    EXPECT_TRUE(t == before);
    // A file time with the top bit of its high half set is refused.
    EXPECT_FALSE(t.set_file_time(os::FileTime{0, 0x80000000u}));
    EXPECT_TRUE(t == before);
}

TEST(DateTime, SecondsBetween) {
    DateTime a, b;
    ASSERT_TRUE(a.set_date(2010, 12, 31));
    ASSERT_TRUE(b.set_date(2011, 1, 1));
    // The result is this value minus the argument: one day is +86400, and swapping the two gives
    // -86400.
    EXPECT_DOUBLE_EQ(b.seconds_between(a), 86400.0);
    EXPECT_DOUBLE_EQ(a.seconds_between(b), -86400.0);
}

TEST(DateTime, BinaryFormHighHalfFirst) {
    DateTime t;
    ASSERT_TRUE(t.set_file_time(os::FileTime{0x11223344u, 0x01020304u}));
    MemoryWriter w;
    ASSERT_TRUE(t.write(w));
    // The second FileTime field, 0x01020304, is written first and the first field after it, each
    // half least significant byte first.
    EXPECT_EQ(w.bytes(), std::string("\x04\x03\x02\x01\x44\x33\x22\x11", 8));
    MemoryReader r(w.bytes());
    DateTime back;
    ASSERT_TRUE(back.read(r));
    EXPECT_TRUE(back == t);
    std::string half = w.bytes().substr(0, 4);
    MemoryReader short_reader(half);
    // Four bytes are too few for the 8-byte form, so read fails.
    EXPECT_FALSE(back.read(short_reader));
}

TEST(DateTime, NowUsesTheLocalTimeSource) {
    // The source returns a fixed SystemTime, so now() is predictable. It is reset to nullptr right
    // after the call so later tests get the real clock.
    os::set_local_time_source([] {
        os::SystemTime st;
        st.year = 2026;
        st.month = 12;
        st.day = 14;
        st.day_of_week = 1;
        st.hour = 17;
        st.minute = 30;
        st.second = 5;
        st.milliseconds = 7;
        return st;
    });
    DateTime t = DateTime::now();
    os::set_local_time_source(nullptr);
    EXPECT_EQ(text_of(t), "2026 12 14 17 30 05.007");
}

}  // namespace
