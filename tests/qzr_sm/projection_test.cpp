// The Smartphone build's projection: the conversions the map view and the
// host rely on, read back exactly as they were set, and the cases where
// plain arithmetic would go wrong (a zero determinant, values beyond the
// 32-bit pixel range).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/qzr_sm/projection.h"

namespace {

using qzr_sm::CVMapProjection;
using qzr_sm::PixelPoint;
using qzr_sm::truncate_i32;

// What TransformationSet does with the host's values.
CVMapProjection projection(double lon, double lat, double metres_per_pixel, double angle, int w, int h) {
    CVMapProjection p;
    p.set_view(w, h, 0.01);
    const double centre[2] = {lon, lat};
    p.set_center(centre, angle);
    p.set_scale(0.01 / metres_per_pixel);
    return p;
}

PixelPoint screen(const CVMapProjection& p, double lon, double lat) {
    const double ll[2] = {lon, lat};
    return p.to_screen(ll);
}

TEST(QzrSmProjection, ScaleAndCentreReadBackAsTheHostSetThem) {
    struct Case {
        double scale, read_back;
    } cases[] = {{500, 499.99999999999994}, {10, 10}, {0.2, 0.2}, {20000, 20000}, {5, 5}};
    for (const auto& c : cases) {
        const CVMapProjection p = projection(37.615, 55.75, c.scale, 0.3, 240, 320);
        EXPECT_EQ(0.01 / p.get_scale(), c.read_back) << c.scale;
    }
    const CVMapProjection p = projection(37.615, 55.75, 10, 0.3, 240, 320);
    double centre[2];
    p.get_center(centre);
    EXPECT_NEAR(centre[0], 37.615, 1e-12);
    EXPECT_NEAR(centre[1], 55.75, 1e-12);
    EXPECT_EQ(p.angle, 0.3);
}

TEST(QzrSmProjection, ScreenPositions) {
    struct Case {
        double centre_lon, centre_lat, scale, angle;
        int width, height;
        double lon, lat;
        int x, y;
    } cases[] = {
        // 0.001 degrees east at the equator, 10 m/px: 11.13 pixels right of the centre.
        {0, 0, 10, 0, 240, 320, 0.001, 0, 131, 160},
        {0, 0, 10, 0, 240, 320, -0.001, 0, 108, 160},  // truncated toward zero: 120 - 11.13
        {0, 0, 10, 0, 240, 320, 0, 0.001, 120, 148},   // north is up
        // A width of 241 has a half width of 120.
        {0, 0, 10, 0, 241, 321, 0, 0, 120, 160},
        // With the view turned by pi/2, north points to the right.
        {0, 0, 10, M_PI / 2, 240, 320, 0, 0.001, 131, 160},
    };
    for (const auto& c : cases) {
        const CVMapProjection p = projection(c.centre_lon, c.centre_lat, c.scale, c.angle, c.width, c.height);
        const PixelPoint at = screen(p, c.lon, c.lat);
        EXPECT_EQ(at.x, c.x) << c.lon << "," << c.lat;
        EXPECT_EQ(at.y, c.y) << c.lon << "," << c.lat;
    }
    EXPECT_EQ(projection(0, 0, 10, 0, 240, 320).radius, 6378245.0);
}

TEST(QzrSmProjection, RadiusFollowsTheSignedCentreLatitude) {
    EXPECT_NEAR(projection(0, 90, 10, 0, 240, 320).radius, 6356863.0, 1e-6);
    EXPECT_NEAR(projection(0, -90, 10, 0, 240, 320).radius, 6399627.0, 1e-6);
    EXPECT_NEAR(projection(0, 45, 10, 0, 240, 320).radius, (6378245.0 + 6356863.0) / 2, 1e-6);
}

TEST(QzrSmProjection, NoWrapAndNoRangeChecks) {
    const CVMapProjection p = projection(0, 0, 100000, 0, 240, 320);
    // 1.113 pixels a degree: 350 degrees east stays 350 degrees east, far
    // to the right, where 10 degrees west lies left of the centre.
    EXPECT_EQ(screen(p, 350, 0).x, 509);
    EXPECT_EQ(screen(p, -10, 0).x, 108);
    // A latitude off the globe is converted like any other.
    EXPECT_LT(screen(p, 0, 100).y, screen(p, 0, 90).y);
    EXPECT_GT(screen(p, 0, -100).y, screen(p, 0, -90).y);
}

TEST(QzrSmProjection, FromScreenInvertsTheConversionBeforeTruncation) {
    for (double angle : {0.0, 0.7, -2.1}) {
        const CVMapProjection p = projection(37.615, 55.75, 25, angle, 240, 320);
        for (const PixelPoint px :
             {PixelPoint{0, 0}, PixelPoint{120, 160}, PixelPoint{239, 17}, PixelPoint{-500, 900}}) {
            double ll[2];
            p.from_screen(ll, px);
            const double x = (p.x_per_longitude * ll[0] + p.x_per_latitude * ll[1]) * (p.pi / 180) + p.x_offset;
            const double y = (p.y_per_longitude * ll[0] + p.y_per_latitude * ll[1]) * (p.pi / 180) + p.y_offset;
            EXPECT_NEAR(x, px.x, 1e-6) << angle;
            EXPECT_NEAR(y, px.y, 1e-6) << angle;
        }
        double centre[2];
        p.from_screen(centre, PixelPoint{120, 160});
        EXPECT_NEAR(centre[0], 37.615, 1e-9);
        EXPECT_NEAR(centre[1], 55.75, 1e-9);
    }
}

TEST(QzrSmProjection, ZeroDeterminantDividesByNothing) {
    CVMapProjection p;
    p.set_view(240, 320, 0.01);
    const double centre[2] = {10, 20};
    p.set_center(centre, 0);
    p.set_scale(0);  // every forward coefficient 0
    EXPECT_EQ(p.latitude_per_y, 0.0);
    double ll[2];
    p.from_screen(ll, PixelPoint{5, 5});
    EXPECT_TRUE(std::isfinite(ll[0]));
    EXPECT_TRUE(std::isfinite(ll[1]));
    // Every point lands on the view centre.
    EXPECT_EQ(screen(p, 170, -80).x, 120);
    EXPECT_EQ(screen(p, 170, -80).y, 160);
}

TEST(QzrSmProjection, PixelsBeyondThe32BitRangeSaturate) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int32_t out;
    } cases[] = {{2.9, 2},           {-2.9, -2},        {2147483647.5, INT32_MAX}, {-2147483648.5, INT32_MIN},
                 {1e300, INT32_MAX}, {-inf, INT32_MIN}, {inf, INT32_MAX},          {nan, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(truncate_i32(c.v), c.out) << c.v;
    // A metre of ground per 1e-6 pixels: the far side of the globe is far off, not wrapped around.
    const CVMapProjection p = projection(0, 0, 1e-6, 0, 240, 320);
    EXPECT_EQ(screen(p, 180, 0).x, INT32_MAX);
    EXPECT_EQ(screen(p, -180, 0).x, INT32_MIN);
}

}  // namespace
