// The clock (virtual and real) and the device profile.
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "recorder.h"

using namespace plat;

namespace {

// The virtual clock moves only through advance_virtual_clock or set_virtual_clock, and
// set_virtual_clock ignores a value below the current reading. tick_count keeps the low 32 bits of
// now_ms: 0x1FFFFFFF0 reads as 0xFFFFFFF0, and after 0x20 more ms (0x200000010) it reads 0x10.
TEST(Clock, VirtualTicksMoveOnlyWhenAdvancedAndWrapAt32Bits) {
    plat::testing::reset();
    uint64_t t0 = now_ms();
    EXPECT_EQ(now_ms(), t0);
    advance_virtual_clock(250);
    EXPECT_EQ(now_ms(), t0 + 250);
    set_virtual_clock(t0);  // never backwards
    EXPECT_EQ(now_ms(), t0 + 250);
    set_virtual_clock(0x1FFFFFFF0ull);
    EXPECT_EQ(tick_count(), 0xFFFFFFF0u);
    advance_virtual_clock(0x20);
    EXPECT_EQ(tick_count(), 0x10u);
    // Elapsed ticks come from unsigned 32-bit subtraction, so 0x10 - 0xFFFFFFF0 still gives 0x20
    // across the wrap.
    EXPECT_EQ(static_cast<uint32_t>(tick_count() - 0xFFFFFFF0u), 0x20u);
}

TEST(Clock, VirtualLocalTimeStartsWhereSetAndFollowsTicks) {
    plat::testing::reset();
    LocalTime start;
    // 2008 is a leap year, so the 600 ms step below carries 23:59:59.500 over to 00:00:00.100 on
    // February 29 and moves day_of_week from 4 to 5.
    ASSERT_TRUE(parse_local_time("2008-02-28 23:59:59.500", start));
    EXPECT_EQ(start.day_of_week, 4);  // a Thursday
    ASSERT_TRUE(set_virtual_local_time(start));
    EXPECT_EQ(format_local_time(local_time()), "2008-02-28 23:59:59.500");
    advance_virtual_clock(600);
    LocalTime t = local_time();
    EXPECT_EQ(format_local_time(t), "2008-02-29 00:00:00.100");  // leap day
    EXPECT_EQ(t.day_of_week, 5);
    // Another full day of 86,400,000 ms lands on March 1 at the same time of day.
    advance_virtual_clock(24ull * 3600 * 1000);
    EXPECT_EQ(format_local_time(local_time()), "2008-03-01 00:00:00.100");
}

TEST(Clock, LocalTimeTextIsCheckedStrictly) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    } cases[] = {
        {"2008-05-01 15:30:00.500", true, "2008-05-01 15:30:00.500"},
        {"2008-05-01T15:30:00", true, "2008-05-01 15:30:00.000"},
        {"2008-05-01 15:30:00.5", true, "2008-05-01 15:30:00.500"},
        {"2007-02-29 00:00:00", false, nullptr},
        {"2008-13-01 00:00:00", false, nullptr},
        {"2008-05-01 24:00:00", false, nullptr},
        {"2008-05-01 15:30:00.5000", false, nullptr},
        {"2008-05-01 15:30:00x", false, nullptr},
        {"yesterday", false, nullptr},
        {"", false, nullptr},
    };
    // The year is first set to 1999, and a failed parse must leave it there: parse_local_time
    // writes its output only on success. The cases also show that a 'T' separator is accepted,
    // that one fraction digit means hundreds of ms (.5 gives 500), that four digits are refused
    // and that February 29 is refused in 2007.
    for (const Case& c : cases) {
        LocalTime t;
        t.year = 1999;
        EXPECT_EQ(parse_local_time(c.text, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(format_local_time(t), c.formatted) << c.text;
        } else {
            EXPECT_EQ(t.year, 1999) << c.text;
        }
    }
    // set_virtual_local_time checks the date as well and refuses February 30.
    LocalTime bad;
    bad.month = 2;
    bad.day = 30;
    EXPECT_FALSE(set_virtual_local_time(bad));
}

TEST(Clock, RealClockIsMonotonicAndLocalTimeIsPlausible) {
    use_virtual_clock(false);
    uint64_t a = now_ms();
    LocalTime t = local_time();
    uint64_t b = now_ms();
    EXPECT_LE(a, b);
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    // Switching back to virtual time starts from the real reading b, so now_ms never goes back.
    use_virtual_clock(true);
    EXPECT_GE(now_ms(), b);  // switching keeps the reading: nothing jumps back
}

TEST(Device, ProfilesParse) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    } cases[] = {
        {"pocketpc:240x320@96,os=5", true, "pocketpc:240x320@96,os=5"},
        {"pocketpc:480x640", true, "pocketpc:480x640@192,os=5"},
        {"smartphone:176x220", true, "smartphone:176x220@96,os=5"},
        {"smartphone", true, "smartphone:176x220@96,os=5"},
        {"pocketpc:320x240@128,os=4", true, "pocketpc:320x240@128,os=4"},
        {"pocketpc:square", true, "pocketpc:240x240@96,os=5"},
        {"pocketpc:240x", false, nullptr},
        {"pocketpc:0x320", false, nullptr},
        {"pocketpc:240x320@0", false, nullptr},
        {"pocketpc:240x320,os=x", false, nullptr},
        {"pocketpc:240x320,colour=1", false, nullptr},
        {"desktop:800x600", false, nullptr},
        {"pocketpc:99999x320", false, nullptr},
    };
    // width is set to 1 first: a failed parse must leave the profile untouched and give a reason.
    // In the cases, an omitted dpi becomes 96 for 240x320 and 192 for 480x640, an omitted os
    // becomes 5, a bare "smartphone" becomes 176x220, and "square" becomes 240x240.
    for (const Case& c : cases) {
        DeviceProfile p;
        p.width = 1;
        std::string error;
        EXPECT_EQ(parse_device_profile(c.text, p, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(format_device_profile(p), c.formatted) << c.text;
        } else {
            EXPECT_EQ(p.width, 1) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(Device, AnswersAndRotation) {
    test_support::fresh_start();
    DeviceProfile p;
    ASSERT_TRUE(parse_device_profile("smartphone:176x220,os=4", p));
    set_device_profile(p);
    EXPECT_EQ(platform_type(), L"SmartPhone");
    EXPECT_TRUE(is_smartphone());
    EXPECT_EQ(os_major_version(), 4);
    EXPECT_EQ(screen_rect(), (Rect{0, 0, 176, 220}));
    EXPECT_EQ(work_area(), screen_rect());
    set_work_area(Rect{0, 26, 176, 220});
    EXPECT_EQ(work_area(), (Rect{0, 26, 176, 220}));
    // A window must exist to receive the broadcast. seen() is cleared after creating it, so only
    // the messages from the rotation are counted.
    test_support::make_window(0, 0, 10, 10);
    test_support::seen().clear();
    // Rotation swaps width and height (176x220 becomes 220x176) and resets the work area to the
    // full screen. It sends exactly one WM_SETTINGCHANGE, with SETTINGCHANGE_RESET.
    rotate_screen();
    EXPECT_EQ(screen_rect(), (Rect{0, 0, 220, 176}));
    EXPECT_EQ(work_area(), screen_rect());
    auto changes = test_support::seen_of(WM_SETTINGCHANGE);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wparam, SETTINGCHANGE_RESET);
    // A default DeviceProfile reports the PocketPC platform again.
    set_device_profile(DeviceProfile{});
    EXPECT_EQ(platform_type(), L"PocketPC");
}

}  // namespace
