// The map transformation: the host's copy of the view, kept in step with the
// plug-in, the "transformation" notice, box fitting, and the checks on what
// the plug-in hands back.
#include <cmath>
#include <limits>

#include "app/map/plugin_library.h"
#include "fixture_plugin.h"
#include "gps/point.h"

using namespace maptest;

namespace {

// Counts "transformation" notices so tests can check how often listeners were told.
struct Counter : map::TransformationListener {
    int told = 0;
    void on_transformation_changed() override { ++told; }
};

// Members are initialised in declaration order. hints and fixture must come before lib, which
// takes the fixture's path and the listener's address.
class TransformationTest : public ::testing::Test {
protected:
    Counter hints;
    Fixture fixture{"fixture_full"};
    map::PluginLibrary lib{fixture.wpath(), &hints};
    // A reference into lib, so every call goes through the plug-in bound above.
    map::Transformation& t = lib.transformation;
};

const double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// A set equal to the stored view skips the plug-in entirely: one TransformationSet, one read-back
// TransformationGet and one notice in all. A one-pixel change in height sets and tells again.
TEST_F(TransformationTest, EqualSetCallsThePluginOnceAndTellsOnce) {
    t.set(37.6, 55.75, 10, 0.5, 240, 320);
    t.set(37.6, 55.75, 10, 0.5, 240, 320);
    EXPECT_EQ(fixture.calls(kSet), 1);
    EXPECT_EQ(fixture.calls(kGet), 1);
    EXPECT_EQ(hints.told, 1);
    t.set(37.6, 55.75, 10, 0.5, 240, 321);
    EXPECT_EQ(fixture.calls(kSet), 2);
    EXPECT_EQ(hints.told, 2);
}

// The fixture snaps the scale to 20, and the host keeps what the plug-in applied, not the 13 asked
// for. The extent follows as scale times height: 20 × 320 = 6400.
TEST_F(TransformationTest, StoredViewIsWhatThePluginApplied) {
    fixture.set(kSnapScale, 20);
    t.set(37.6, 55.75, 13, 0, 240, 320);
    EXPECT_EQ(t.scale(), 20);
    EXPECT_EQ(t.longitude(), 37.6);
    EXPECT_EQ(t.width(), 240);
    EXPECT_EQ(t.get_extent(), 20 * 320);
}

// When the plug-in refuses, the host keeps the requested view, never reads back and tells nobody.
// The repeated identical set then matches the kept view and is skipped.
TEST_F(TransformationTest, RefusedSetKeepsTheRequestAndTellsNobody) {
    fixture.set(kSetResult, 0);
    t.set(1, 2, 3, 0, 240, 320);
    EXPECT_EQ(t.scale(), 3);
    EXPECT_EQ(fixture.calls(kGet), 0);
    EXPECT_EQ(hints.told, 0);
    t.set(1, 2, 3, 0, 240, 320);
    EXPECT_EQ(fixture.calls(kSet), 1);
}

// Each single-quantity setter makes its own plug-in set, four in all, and leaves the other stored
// quantities as they were.
TEST_F(TransformationTest, SingleQuantitySettersKeepTheOthers) {
    t.set(1, 2, 3, 0.25, 240, 320);
    t.set_scale(50);
    t.set_position(-5, 6);
    t.set_angle(-1);
    EXPECT_EQ(t.longitude(), -5);
    EXPECT_EQ(t.latitude(), 6);
    EXPECT_EQ(t.scale(), 50);
    EXPECT_EQ(t.angle(), -1);
    EXPECT_EQ(t.height(), 320);
    EXPECT_EQ(fixture.calls(kSet), 4);
}

TEST_F(TransformationTest, FitWithBox) {
    const gps::GPSPoint corner(10, 20);
    // Metres across 0.1 degrees of longitude at latitude 20, per pixel of a 240-wide view. The
    // expected scale is twice this.
    const double width_fit = corner.distance(gps::GPSPoint(10.1, 20)) / 240;
    struct Case {
        double lon1, lat1, lon2, lat2;
        int width, height;
        bool fits;
        double longitude, latitude;
        double scale;  // < 0: not checked
    } cases[] = {
        {170, 0, 190, 10, 240, 320, true, -180, 5, -1},                // across 180 degrees
        {0, -100, 10, -80, 240, 320, true, 5, 90, -1},                 // the latitude wraps too
        {10, 20, 10.1, 20, 240, 320, true, 10.05, 20, width_fit * 2},  // width alone; one step out
        {5, 5, 5, 5, 240, 320, false, 0, 0, -1},                       // no size
        {0, 0, 1, 1, 0, 320, false, 0, 0, -1},                         // view not laid out
        {0, 0, 1, 1, 240, 0, false, 0, 0, -1},
        {0, kNan, 1, 1, 240, 320, false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lon1);
        // Refusal is reset for every case, and the set count is taken before. A fitting box then
        // adds exactly one set and a failing one adds none.
        fixture.set(kSetResult, 1);
        const int sets = fixture.calls(kSet);
        EXPECT_EQ(t.fit_with_box(c.lon1, c.lat1, c.lon2, c.lat2, c.width, c.height), c.fits);
        EXPECT_EQ(fixture.calls(kSet), sets + (c.fits ? 1 : 0));
        if (!c.fits) continue;
        EXPECT_DOUBLE_EQ(t.longitude(), c.longitude);
        EXPECT_DOUBLE_EQ(t.latitude(), c.latitude);
        // Fitting always leaves the view unrotated.
        EXPECT_EQ(t.angle(), 0);
        if (c.scale >= 0) {
            EXPECT_DOUBLE_EQ(t.scale(), c.scale);
        }
    }
}

// The fixture converts by a factor of 100 (1.5 → 150). When it writes nothing or writes NaN, the
// result is 0 and the caller's -7 values stay untouched.
TEST_F(TransformationTest, ConversionsCheckWhatThePluginWrote) {
    struct Case {
        int mode;  // the fixture's: 0 writes, 1 writes nothing, 2 writes NaN
        int result;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const Case& c : cases) {
        fixture.set(kConvertMode, c.mode);
        double x = -7, y = -7;
        EXPECT_EQ(t.convert_to_screen(1.5, 2.5, &x, &y), c.result);
        EXPECT_EQ(x, c.result ? 150 : -7);
        EXPECT_EQ(y, c.result ? 250 : -7);
        double lon = -7, lat = -7;
        EXPECT_EQ(t.convert_from_screen(150, 250, &lon, &lat), c.result);
        EXPECT_EQ(lon, c.result ? 1.5 : -7);
        EXPECT_EQ(lat, c.result ? 2.5 : -7);
    }
}

// While the conversion fails, centring makes no set, so the count stays at the first set's 1. Once
// it works, screen (300, 400) becomes position (3, 4).
TEST_F(TransformationTest, CentreOnScreenPointMovesOnlyToAPosition) {
    t.set(0, 0, 10, 0, 240, 320);
    fixture.set(kConvertMode, 1);
    t.centre_on_screen_point(300, 400);
    EXPECT_EQ(fixture.calls(kSet), 1);
    fixture.set(kConvertMode, 0);
    t.centre_on_screen_point(300, 400);
    EXPECT_EQ(t.longitude(), 3);
    EXPECT_EQ(t.latitude(), 4);
}

// The zoom multiplies by the plug-in's factor, giving 20 from 10 in either direction. A NaN factor
// leaves the scale at 10.
TEST_F(TransformationTest, ScaleStepsComeFromThePlugin) {
    EXPECT_EQ(t.zoom(10, true), 20);
    EXPECT_EQ(t.zoom(10, false), 20);  // the fixture multiplies either way
    EXPECT_EQ(t.normalize_scale(7), 7);
    fixture.set(kGetScaleFactor, kNan);
    EXPECT_EQ(t.zoom(10, true), 10);
}

// The three log lines of one set give the old scale, the requested one, then the scale after
// applying.
TEST_F(TransformationTest, LogLines) {
    LogCapture log;
    t.set(0, 0, 10, 0, 240, 320);
    EXPECT_NE(log.text().find("TRANSFORMATION scale1 = ' 1.000000' new = '10.000000'\n"
                              "TRANSFORMATION scale2 = ' 10.000000'\n"
                              "TRANSFORMATION scale3 = ' 10.000000'\n"),
              std::string::npos)
        << log.text();
}

// to_pixel truncates toward zero, holds results within ±2^30 (1 << 30 = 1073741824) and maps NaN
// to 0.
TEST(ToPixel, HeldWithinTheIntRange) {
    struct Case {
        double in;
        int out;
    } cases[] = {{12.9, 12}, {-12.9, -12}, {1e300, 1 << 30}, {-HUGE_VAL, -(1 << 30)}, {kNan, 0}, {0.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(gps::to_pixel(c.in), c.out) << c.in;
}
