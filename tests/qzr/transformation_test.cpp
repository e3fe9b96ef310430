// The plain transformation and the scale steps.
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/qzr/transformation.h"

namespace {

using qzr::CVTransformation;
using qzr::plain_scale_steps;
using qzr::step_scale;
using qzr::vector_scale_steps;

// Stepping from a value between steps moves to the next step in that direction, as 3 goes up to 5
// and down to 2. Values beyond a table come back inside it: 0.1 on the plain steps gives 0.2 even
// when stepping down, and 300000 on the vector steps gives 100000 even when stepping up.
TEST(ScaleSteps, Table) {
    struct Case {
        const qzr::ScaleSteps* steps;
        double scale;
        int direction;
        double expect;
    } cases[] = {
        {&plain_scale_steps, 5000, +1, 5000},
        {&plain_scale_steps, 5000, -1, 2000},
        {&plain_scale_steps, 9000, 0, 5000},
        {&plain_scale_steps, 0.1, -1, 0.2},
        {&plain_scale_steps, 0.3, 0, 0.5},
        {&plain_scale_steps, 7, 0, 5},
        {&plain_scale_steps, 10, 0, 10},
        {&plain_scale_steps, 3, +1, 5},
        {&plain_scale_steps, 3, -1, 2},
        {&plain_scale_steps, 0.1, 0, 0.2},
        {&vector_scale_steps, 7.5, 0, 10},
        {&vector_scale_steps, 100000, -1, 50000},
        {&vector_scale_steps, 300000, +1, 100000},
        {&vector_scale_steps, 25, 0, 25},
        {&vector_scale_steps, 30, 0, 25},
        {&vector_scale_steps, 5, -1, 5},
        {&vector_scale_steps, 60000, 0, 50000},
        {&vector_scale_steps, 80000, 0, 100000},
    };
    // The message names the table and shows the scale and direction.
    for (const auto& c : cases)
        EXPECT_EQ(step_scale(*c.steps, c.scale, c.direction), c.expect)
            << (c.steps == &plain_scale_steps ? "plain " : "vector ") << c.scale << " " << c.direction;
}

TEST(NormalizeLongitude, Table) {
    struct Case {
        double v, expect;
    } cases[] = {{180.5, 180.5}, {540.0, 180.0},   {190.25, -169.75}, {-190.0, 170.0},        {370.25, 10.25},
                 {180.0, 180.0}, {-180.0, -180.0}, {725.0, 5.0},      {3600000000010.5, 10.5}};
    // Wrapping is by whole turns of 360: 190.25 becomes -169.75 and 725 becomes 5, while 180.5 is
    // left as it is. The last case is 1e10 turns plus 10.5 and must still come back as exactly
    // 10.5.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(qzr::normalize_longitude(c.v), c.expect) << c.v;
}

// A refused setter returns false and keeps the old value: the scale stays at its start of 1.0, and
// latitude 90 is accepted while anything past it is refused. A failed to_screen leaves its outputs
// untouched.
TEST(PlainTransformation, RefusedChangesKeepTheState) {
    CVTransformation t;
    t.set_view(240, 320);
    EXPECT_FALSE(t.set_scale(0.0));
    EXPECT_FALSE(t.set_scale(-3.0));
    EXPECT_FALSE(t.set_scale(NAN));
    EXPECT_EQ(t.scale(), 1.0);
    EXPECT_TRUE(t.set_center(10, 90.0));
    EXPECT_FALSE(t.set_center(20, 90.000001));
    EXPECT_FALSE(t.set_center(20, NAN));
    EXPECT_EQ(t.longitude(), 10);
    EXPECT_EQ(t.latitude(), 90.0);
    EXPECT_FALSE(t.set_angle(0.0));  // equal to the current angle
    double x = -1, y = -1;
    EXPECT_FALSE(t.to_screen(0, 95, &x, &y));
    EXPECT_EQ(x, -1);
}

// A round trip through to_screen and from_screen must come back within 1e-9 degrees, and a quarter
// turn moves the northward offset from the y axis to the x axis.
TEST(PlainTransformation, CentreNorthAndRotation) {
    CVTransformation t;
    t.set_view(240, 321);
    ASSERT_TRUE(t.set_center(37.6, 55.75));
    double x, y;
    ASSERT_TRUE(t.to_screen(37.6, 55.75, &x, &y));
    EXPECT_DOUBLE_EQ(x, 120);
    EXPECT_DOUBLE_EQ(y, 321 - 160);                  // an odd height puts it one pixel below the middle row
    ASSERT_TRUE(t.to_screen(37.6, 55.751, &x, &y));  // scale 1.0: 0.001 degrees is 111.11 pixels
    EXPECT_NEAR(161 - y, 111.111, 1e-3);
    double lon, lat;
    ASSERT_TRUE(t.from_screen(x, y, &lon, &lat));
    EXPECT_NEAR(lon, 37.6, 1e-9);
    EXPECT_NEAR(lat, 55.751, 1e-9);
    ASSERT_TRUE(t.set_angle(M_PI / 2));  // north points to the right
    ASSERT_TRUE(t.to_screen(37.6, 55.751, &x, &y));
    EXPECT_NEAR(x - 120, 111.111, 1e-3);
    EXPECT_NEAR(y, 161, 1e-6);
}

}  // namespace
