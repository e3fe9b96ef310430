// The empty map plug-in: the exports it has, its menu item, the scale steps,
// and the plain transformation (longitude normalisation, the conversions and
// their round trip, refused centres, scales and angles).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "none_plugin.h"
#include "plugins/none/plain_transformation.h"
#include "tests/support/run_command.h"

using none::PlainTransformation;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;

}  // namespace

// Compares the plug-in's export names with the full list the map plug-in interface expects, so an
// extra export fails the test as well as a missing one.
TEST(NonePlugin, ExportsExactlyTheTwelveFunctions) {
    EXPECT_EQ(wrtest::exported_names(WR_NONE_PLUGIN), wrtest::map_plugin_functions());
}

// Only index 0 has a name: its length 4 comes back whatever the buffer length, but nothing is
// written when the buffer holds fewer than four characters (lengths 3 and 0).
TEST(NonePlugin, MenuItemName) {
    nonetest::NonePlugin plugin;
    struct Case {
        int index;
        int buffer_length;
        int result;
        const wchar_t* written;
    } cases[] = {{0, 4, 4, L"None"}, {0, 9, 4, L"None"}, {0, 3, 4, L""},
                 {0, 0, 4, L""},     {1, 9, 0, L""},     {-1, 9, 0, L""}};
    for (const Case& c : cases) {
        // The '#' fill shows any character written past the expected ones; flag starts at 7 and
        // must come back 7, so the call never writes it.
        std::wstring buffer(10, L'#');
        unsigned char flag = 7;
        EXPECT_EQ(plugin.menu_get_item_name(c.index, buffer.data(), c.buffer_length, &flag), c.result);
        const std::wstring written(c.written);
        EXPECT_EQ(buffer, written + std::wstring(10 - written.size(), L'#')) << c.index << " " << c.buffer_length;
        EXPECT_EQ(flag, 7);
    }
}

// Direction 0 picks a nearby step (7 falls to 5, 7.5 rises to 10, 15000 rises to 20000); 1 and -1
// move one step up or down and stop at 20000 and 0.2. A negative or NaN scale gives 0.2 with
// direction 0, and NaN gives 20000 with direction 1.
TEST(NonePlugin, ScaleSteps) {
    nonetest::NonePlugin plugin;
    struct Case {
        double scale;
        int direction;
        double step;
    } cases[] = {
        {10, 0, 10},       {7, 0, 5},         {7.5, 0, 10},       {0.3, 0, 0.5},  {12000, 0, 10000}, {15000, 0, 20000},
        {10000, 1, 20000}, {20000, 1, 20000}, {20000, -1, 10000}, {0.2, -1, 0.2}, {0.1, 0, 0.2},     {3, 1, 5},
        {3, -1, 2},        {20000, 0, 20000}, {1e300, 0, 20000},  {-5, 0, 0.2},   {kNan, 0, 0.2},    {kNan, 1, 20000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin.get_scale(c.scale, c.direction), c.step) << c.scale << " " << c.direction;
}

// 190 wraps to -170. The bound keeps its sign, so 540 gives 180 and -540 gives -180.
// 3600000000010.5 comes back exactly 10.5.
TEST(PlainTransformation, NormalizeLongitude) {
    struct Case {
        double in, out;
    } cases[] = {{190, -170}, {-190, 170},    {370.25, 10.25}, {180, 180},   {-180, -180},
                 {725, 5},    {179.5, 179.5}, {540, 180},      {-540, -180}, {3600000000010.5, 10.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(none::normalize_longitude(c.in), c.out) << c.in;
    // Far too large for exact wrapping, these values only have to land within the range.
    for (double far : {1e17, -1e17, 1e300, -1e300, 1.7e308}) {
        const double v = none::normalize_longitude(far);
        EXPECT_TRUE(v >= -180 && v <= 180) << far << " -> " << v;
    }
    EXPECT_TRUE(std::isnan(none::normalize_longitude(kNan)));
}

// Before any set, x is the longitude and y the negated latitude, so north is up on the screen.
TEST(PlainTransformation, IdentityUntilTheFirstSet) {
    const PlainTransformation t;
    double x = 0, y = 0;
    ASSERT_TRUE(t.to_screen(3, 2, x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -2);
}

// At scale 10 on 240x320, the centre (0, 0) maps to the screen centre (120, 160), and 0.001 degree
// east lands 11.11 pixels to its right.
TEST(PlainTransformation, KnownPointAndItsWayBack) {
    PlainTransformation t;
    t.set(0, 0, 10, 0, 240, 320);
    double x = 0, y = 0;
    ASSERT_TRUE(t.to_screen(0.001, 0, x, y));
    EXPECT_NEAR(x, 120 + 11.111111111111, 1e-9);
    EXPECT_EQ(y, 160);
    double lon = 9, lat = 9;
    ASSERT_TRUE(t.from_screen(120, 160, lon, lat));
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, 0);
}

// The views include both sides of the 180th meridian, the scale limits 0.2 and 1000, and angles up
// to a half turn. The offsets reach well outside the screen.
TEST(PlainTransformation, RoundTrip) {
    struct View {
        double lon, lat, scale, angle;
    } views[] = {{37.6, 55.75, 10, 0}, {139.7, 35.68, 0.2, 0.3}, {-58.4, -34.6, 2000, kPi / 2},
                 {179.9, -10, 5, -2},  {-179.9, 80, 1000, 1},    {0, 0, 1, kPi}};
    const double offsets[][2] = {{0, 0}, {-119, 33}, {400, -250}, {3, 1000}};
    for (const View& v : views) {
        PlainTransformation t;
        t.set(v.lon, v.lat, v.scale, v.angle, 240, 320);
        for (const auto& o : offsets) {
            double lon = 0, lat = 0, x = 0, y = 0;
            ASSERT_TRUE(t.from_screen(120 + o[0], 160 + o[1], lon, lat));
            ASSERT_TRUE(t.to_screen(lon, lat, x, y));
            EXPECT_NEAR(x, 120 + o[0], 1e-6) << v.lon << " " << o[0];
            EXPECT_NEAR(y, 160 + o[1], 1e-6) << v.lon << " " << o[1];
        }
    }
}

// A quarter turn moves north to +x: 0.001 degree north lands the same 11.11 pixels right of
// centre, with y unchanged.
TEST(PlainTransformation, NorthPointsRightAtAQuarterTurn) {
    PlainTransformation t;
    t.set(8.5, 47.3, 10, kPi / 2, 240, 320);
    double x = 0, y = 0;
    ASSERT_TRUE(t.to_screen(8.5, 47.301, x, y));
    EXPECT_NEAR(x, 120 + 11.111111111, 1e-6);
    EXPECT_NEAR(y, 160, 1e-6);
}

// Latitude 95 is refused, so the centre stays at (10, 20), but scale, angle and size from the same
// call are still taken. Failing conversions leave their outputs untouched, so x stays 1.
TEST(PlainTransformation, LatitudeOffTheGlobeKeepsTheCentreOnly) {
    PlainTransformation t;
    t.set(10, 20, 10, 0, 240, 320);
    t.set(30, 95, 50, 0.25, 200, 100);
    EXPECT_EQ(t.longitude, 10);
    EXPECT_EQ(t.latitude, 20);
    EXPECT_EQ(t.scale, 50);
    EXPECT_EQ(t.angle, 0.25);
    EXPECT_EQ(t.width, 200);
    double x = 1, y = 1;
    EXPECT_FALSE(t.to_screen(10, 90.5, x, y));
    EXPECT_FALSE(t.from_screen(120, -1e9, x, y));
    EXPECT_EQ(x, 1);
}

// Each value falls back on its own. A scale that is not a positive finite number keeps 10, the
// value from the first set. A bad longitude or latitude keeps the whole centre (5, 6). A NaN angle
// gives 0.
TEST(PlainTransformation, UnusableValuesAreRefusedOneByOne) {
    struct Case {
        double lon, lat, scale, angle, width, height;
        PlainTransformation expect;  // longitude, latitude, scale, angle, width, height checked
    };
    auto state = [](double lon, double lat, double scale, double angle, double w, double h) {
        PlainTransformation s;
        s.longitude = lon;
        s.latitude = lat;
        s.scale = scale;
        s.angle = angle;
        s.width = w;
        s.height = h;
        return s;
    };
    const Case cases[] = {
        {1, 2, 0, 0, 240, 320, state(1, 2, 10, 0, 240, 320)},
        {1, 2, -5, 0, 240, 320, state(1, 2, 10, 0, 240, 320)},
        {1, 2, kNan, 0, 240, 320, state(1, 2, 10, 0, 240, 320)},
        {1, 2, HUGE_VAL, 0, 240, 320, state(1, 2, 10, 0, 240, 320)},
        {kNan, 2, 20, 0, 240, 320, state(5, 6, 20, 0, 240, 320)},
        {HUGE_VAL, 2, 20, 0, 240, 320, state(5, 6, 20, 0, 240, 320)},
        {1, kNan, 20, 0, 240, 320, state(5, 6, 20, 0, 240, 320)},
        {1, 2, 20, kNan, 240, 320, state(1, 2, 20, 0, 240, 320)},
        {1, 2, 20, 0, 239.9, 320.7, state(1, 2, 20, 0, 239, 320)},
        {1, 2, 20, 0, kNan, 1e20, state(1, 2, 20, 0, 0, 2147483647)},
    };
    for (const Case& c : cases) {
        PlainTransformation t;
        t.set(5, 6, 10, 0, 240, 320);
        t.set(c.lon, c.lat, c.scale, c.angle, c.width, c.height);
        EXPECT_EQ(t.longitude, c.expect.longitude) << c.lon << " " << c.scale;
        EXPECT_EQ(t.latitude, c.expect.latitude);
        EXPECT_EQ(t.scale, c.expect.scale) << c.scale;
        EXPECT_EQ(t.angle, c.expect.angle);
        EXPECT_EQ(t.width, c.expect.width);
        EXPECT_EQ(t.height, c.expect.height);
        double x = 0, y = 0;
        ASSERT_TRUE(t.to_screen(1.001, 2.001, x, y));
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
}

// With the centre on the pole, a refused point is skipped, but any longitude returned for far-off
// x must lie on the globe. A point near the opposite pole still converts to finite screen
// coordinates.
TEST(PlainTransformation, CentreAtThePoleGivesLongitudesOnTheGlobe) {
    PlainTransformation t;
    t.set(0, 90, 10, 0.1, 240, 320);
    for (double x : {0.0, 119.0, 1e9, -1e12}) {
        double lon = kNan, lat = kNan;
        if (!t.from_screen(x, 160, lon, lat)) continue;
        EXPECT_TRUE(lon >= -180 && lon <= 180) << x << " -> " << lon;
    }
    double x = kNan, y = kNan;
    ASSERT_TRUE(t.to_screen(179.99, -89.99, x, y));
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}
