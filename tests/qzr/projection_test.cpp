// The map projection and the georeference: their own edge cases, the integer
// fast path against the double one at fine scales all over the globe, and
// the conversion against PROJ (cct) as an outside judge.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/qzr/projection.h"

namespace {

using qzr::CVGeoReference;
using qzr::CVMapProjection;
using qzr::GeoPoint;
using qzr::PixelPoint;

// The view a host sets: size, centre, angle, metres per pixel.
CVMapProjection view(double lon, double lat, double angle, double metres_per_pixel, int w = 240, int h = 320) {
    CVMapProjection p;
    p.SetView(w, h, 0.01);
    p.SetOrigin({lon, lat}, angle);
    p.SetScale(0.01 / metres_per_pixel);
    return p;
}

int32_t fixed(double degrees) { return static_cast<int32_t>(degrees * 1048576.0); }

TEST(Projection, CentreAndNorthAtAngleZero) {
    CVMapProjection p = view(37.6, 55.75, 0, 10);
    EXPECT_EQ(p.GeoToPixel({37.6, 55.75}), (PixelPoint{120, 160}));
    PixelPoint north = p.GeoToPixel({37.6, 55.751});
    EXPECT_EQ(north.x, 120);
    EXPECT_LT(north.y, 160);
    EXPECT_EQ(north.y, 148);  // 148.89 truncated
}

TEST(Projection, OriginAndRoundTrip) {
    CVMapProjection p = view(37.6, 55.75, 0.4, 25);
    GeoPoint o = p.GetOrigin();
    EXPECT_NEAR(o.x, 37.6, 1e-12);
    EXPECT_NEAR(o.y, 55.75, 1e-12);
    // Back from the pixel: within one pixel's size of ground (25 m).
    for (GeoPoint g : {GeoPoint{37.61, 55.76}, GeoPoint{37.55, 55.70}, GeoPoint{37.6, 55.75}}) {
        GeoPoint back = p.PixelToGeo(p.GeoToPixel(g));
        EXPECT_NEAR(back.y, g.y, 2 * 25.0 / 111000);
        EXPECT_NEAR(back.x, g.x, 2 * 25.0 / (111000 * std::cos(55.75 * M_PI / 180)));
    }
}

// The integer path lands on the floor of the exact position of the stored
// fixed-point coordinate, also where its 64-bit products used to overflow
// (east Asia, Australia, (110, 0) at 5 m/px), in every hemisphere and beside
// 180 degrees. (GeoToPixel truncates toward zero, the integer path shifts
// toward minus infinity, so left of and above the view the two may differ by
// two pixels while each stays within one of the exact position.)
TEST(Projection, FixedPathLandsWithinAPixelOfTheExactPosition) {
    struct Place {
        const char* name;
        double lon, lat;
    } places[] = {{"Tokyo", 139.7, 35.68},     {"Sydney", 151.2, -33.87},      {"110,0", 110, 0},
                  {"Moscow", 37.615, 55.75},   {"Buenos Aires", -58.4, -34.6}, {"east 180", 179.97, -16.8},
                  {"west 180", -179.97, 51.8}, {"Anchorage", -149.9, 61.2}};
    for (const auto& pl : places) {
        for (double mpp : {5.0, 10.0, 100.0, 100000.0}) {
            for (double angle : {0.0, 0.3, M_PI / 2}) {
                CVMapProjection p = view(pl.lon, pl.lat, angle, mpp);
                const auto& a = p.forward();
                for (int i = -4; i <= 4; ++i) {
                    for (int j = -4; j <= 4; ++j) {
                        GeoPoint g{pl.lon + i * mpp * 40 / 111000.0, pl.lat + j * mpp * 40 / 111000.0};
                        const int32_t X = fixed(g.x), Y = fixed(g.y);
                        const double lon = X / 1048576.0, lat = Y / 1048576.0;
                        const double ex = (a[0] * lon + a[1] * lat) * qzr::kDegreeFactor + a[2];
                        const double ey = (a[3] * lon + a[4] * lat) * qzr::kDegreeFactor + a[5];
                        PixelPoint b = p.FixedToPixel(X, Y);
                        ASSERT_LE(std::fabs(b.x - ex), 1.001) << pl.name << " " << mpp << " m/px angle " << angle;
                        ASSERT_LE(std::fabs(b.y - ey), 1.001) << pl.name << " " << mpp << " m/px angle " << angle;
                        PixelPoint d = p.GeoToPixel(g);
                        ASSERT_LE(std::abs(d.x - b.x), 2);
                        ASSERT_LE(std::abs(d.y - b.y), 2);
                    }
                }
            }
        }
    }
}

// Far points (the other side of the globe at street scale) land beyond the
// view's edge in the direction they lie, never wrapped back onto it.
TEST(Projection, FarPointsSaturateInTheirDirection) {
    CVMapProjection p = view(151.2, -33.87, 0, 5);
    PixelPoint west = p.FixedToPixel(fixed(-179.9), fixed(-33.87));
    EXPECT_LT(west.x, -1000000);
    PixelPoint north = p.FixedToPixel(fixed(151.2), fixed(89.9));
    EXPECT_LT(north.y, -1000000);
    CVMapProjection tiny = view(0, 0, 0, 1e-9);
    EXPECT_EQ(tiny.FixedToPixel(fixed(170), fixed(0)).x, INT32_MAX);
    EXPECT_EQ(tiny.GeoToPixel({-170, 0}).x, INT32_MIN);
}

// ---------------------------------------------------------------- PROJ

// Runs cct on "lon lat" lines; returns the first two numbers of each output line.
bool run_cct(const std::string& pipeline, const std::vector<GeoPoint>& in, std::vector<GeoPoint>& out) {
    char name[] = "/tmp/qzr_cct_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "w");
    for (const auto& g : in) std::fprintf(f, "%.12f %.12f 0 0\n", g.x, g.y);
    std::fclose(f);
    std::string cmd = "cct -d 6 " + pipeline + " < " + name;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    out.clear();
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        GeoPoint g;
        if (std::sscanf(line, "%lf %lf", &g.x, &g.y) == 2) out.push_back(g);
    }
    int status = pclose(p);
    std::remove(name);
    return status == 0 && out.size() == in.size();
}

// eqc with the standard parallel at the centre, on the sphere of the
// centre's radius (a straight line in latitude from the equatorial to the
// polar semi-axis): metres east and north of the centre.
std::string eqc(double lon, double lat) {
    const double R = 6378245.0 - (6378245.0 - 6356863.0) * lat / 90.0;
    std::ostringstream o;
    o.precision(17);
    o << "+proj=eqc +lat_ts=" << lat << " +lat_0=" << lat << " +lon_0=" << lon << " +R=" << R << " +over";
    return o.str();
}

// PROJ gives the ground position; the test turns it by the view angle,
// scales it to pixels and moves it to the view's centre.
TEST(Projection, AgreesWithProjWithinOnePixel) {
    if (std::system("cct --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "cct (proj-bin) is not installed";
    struct Place {
        const char* name;
        double lon, lat;
    } places[] = {{"Moscow", 37.615, 55.75},      {"Tokyo", 139.7, 35.68},     {"Sydney", 151.2, -33.87},
                  {"Buenos Aires", -58.4, -34.6}, {"east 180", 179.97, -16.8}, {"west 180", -179.97, 51.8}};
    const int w = 480, h = 640;
    const double scales[] = {5.0, 25.0, 250.0, 2500.0, 25000.0, 100000.0};
    for (const auto& pl : places) {
        // Points over the whole view and somewhat beyond it at each scale;
        // near 180 they reach across it (PROJ's +over keeps them unwrapped,
        // as the projection does).
        std::vector<GeoPoint> pts;
        for (double mpp : scales) {
            const double dlat = mpp / 111000.0, dlon = dlat / std::cos(pl.lat * M_PI / 180);
            for (int i = -3; i <= 3; ++i)
                for (int j = -3; j <= 3; ++j) {
                    const double lat = pl.lat + j * 140 * dlat, lon = pl.lon + i * 110 * dlon;
                    if (std::fabs(lat) < 89.0 && std::fabs(lon) < 360.0) pts.push_back({lon, lat});
                }
        }
        std::vector<GeoPoint> ground;
        ASSERT_TRUE(run_cct(eqc(pl.lon, pl.lat), pts, ground)) << pl.name;
        for (double mpp : scales) {
            for (double angle : {0.0, 0.3, M_PI / 2}) {
                CVMapProjection p = view(pl.lon, pl.lat, angle, mpp, w, h);
                const double c = std::cos(angle), s = std::sin(angle);
                // Truncation to whole pixels costs up to one pixel; the
                // plug-in's pi (3.1415926525) and cct's six decimals add a
                // few thousandths. The stored fixed-point coordinate is a
                // further step of 2^-20 degrees (about 0.1 m) away.
                const double tolerance = 1.001, step = 0.11 / mpp;
                for (size_t k = 0; k < pts.size(); ++k) {
                    const double ex = w / 2 + (c * ground[k].x + s * ground[k].y) / mpp;
                    const double ey = h / 2 + (s * ground[k].x - c * ground[k].y) / mpp;
                    if (std::fabs(ex) > 1e7 || std::fabs(ey) > 1e7) continue;
                    PixelPoint a = p.GeoToPixel(pts[k]);
                    PixelPoint b = p.FixedToPixel(fixed(pts[k].x), fixed(pts[k].y));
                    const std::string where = std::string(pl.name) + " " + std::to_string(mpp) + " m/px angle " +
                                              std::to_string(angle) + " point " + std::to_string(k);
                    EXPECT_LE(std::fabs(a.x - ex), tolerance) << where;
                    EXPECT_LE(std::fabs(a.y - ey), tolerance) << where;
                    EXPECT_LE(std::fabs(b.x - ex), tolerance + 2 * step) << where;
                    EXPECT_LE(std::fabs(b.y - ey), tolerance + 2 * step) << where;
                }
            }
        }
    }
}

// ---------------------------------------------------------- georeference

TEST(GeoReference, UnrotatedInverseAndZoomStep) {
    std::array<double, 22> v{};
    v[0] = 37.605;  // origin_first
    v[1] = 1e-4;    // d00
    v[3] = 37.605;  // d02
    v[5] = 55.755;  // origin_second
    v[7] = -1e-4;   // d11
    v[8] = 55.755;  // d12
    v[9] = 1e-4;    // step_first
    v[13] = -1e-4;  // step_second
    CVGeoReference g;
    qzr::zoom_step = 0;
    g.Read(v);
    EXPECT_EQ(qzr::zoom_step, 2);  // set by the metres-per-centimetre figure
    g.SetImageRect({0, 0, 64, 48});
    g.Update();
    EXPECT_EQ(g.inverse()[3], 0.0);  // e10
    EXPECT_EQ(g.inverse()[1], 0.0);  // e01
    EXPECT_DOUBLE_EQ(g.inverse()[0], 1 / g.direct()[0]);
    EXPECT_DOUBLE_EQ(g.inverse()[4], 1 / g.direct()[4]);
    EXPECT_DOUBLE_EQ(g.direct()[0], 1e-4);  // zoom factor 1 at step 2: the picture keeps its size
    EXPECT_EQ(g.GeoToPixel({37.605 + 10.5e-4, 55.755 - 20.5e-4}), (PixelPoint{10, 20}));
    g.set_pixel_offset({5, -3});
    EXPECT_EQ(g.GeoToPixel({37.605 + 10.5e-4, 55.755 - 20.5e-4}), (PixelPoint{15, 17}));
    EXPECT_GT(g.mpc(), 0.0);
    g.SetImageRect({10, 0, 10, 48});
    EXPECT_EQ(g.mpc(), 0.0);  // a rectangle of width 0
}

TEST(GeoReference, TakenTransformIgnoresUpdateAndScalesResults) {
    const double t[12] = {1e-4, 0, 37.6, 0, -1e-4, 55.76, 1e4, 0, -376000, 0, -1e4, 557600};
    CVGeoReference g;
    g.SetTransform(t);
    g.SetScale(2.0);  // only the factor GeoToPixel multiplies by changes
    EXPECT_EQ(g.direct()[2], 37.6);
    EXPECT_EQ(g.inverse()[0], 1e4);
    PixelPoint p = g.GeoToPixel({100.0, 30.0});  // the coefficients' own units
    EXPECT_EQ(p.x, static_cast<int32_t>(static_cast<int32_t>(1e4 * 100 - 376000) * 2.0));
}

// A view pixel turned into degrees and back lands on itself (within the
// truncation of the picture pixel, times the scale of a taken transform);
// the radians of PixelToGeo are the same point (within the system's pi).
TEST(GeoReference, RoundTripsThroughDegrees) {
    struct Case {
        const char* name;
        double rotation;    // a picture's axes, radians (read pictures)
        bool taken;         // coefficients of a layer file instead
        double scale;       // taken: the factor GeoToPixel multiplies by
        PixelPoint offset;  // where the picture lies in the view
    } cases[] = {
        {"upright picture", 0.0, false, 1.0, {0, 0}},
        {"turned picture", 0.3, false, 1.0, {0, 0}},
        {"turned back, moved", -1.2, false, 1.0, {-40, 25}},
        {"layer file", 0.0, true, 1.0, {0, 0}},
        {"layer file at twice, moved", 0.0, true, 2.0, {7, -3}},
        {"layer file at half", 0.0, true, 0.5, {0, 0}},
    };
    const double pi = 3.14159265358979323846;
    for (const auto& c : cases) {
        CVGeoReference g;
        if (c.taken) {
            const double t[12] = {1e-4, 0, 37.6, 0, -1e-4, 55.76, 1e4, 0, -376000, 0, -1e4, 557600};
            g.SetTransform(t);
            g.SetScale(c.scale);
        } else {
            std::array<double, 22> v{};
            v[0] = 37.605;  // origin_first
            v[4] = c.rotation;
            v[5] = 55.755;  // origin_second
            v[9] = 1e-4;    // step_first
            v[13] = -1e-4;  // step_second
            g.Read(v);
            g.SetImageRect({0, 0, 640, 480});
            g.Update();
        }
        g.set_pixel_offset(c.offset);
        const int slack = c.taken && c.scale > 1 ? static_cast<int>(c.scale) : 1;
        for (const PixelPoint q :
             {PixelPoint{0, 0}, PixelPoint{320, 240}, PixelPoint{639, 7}, PixelPoint{13, 479}, PixelPoint{-50, 900}}) {
            const GeoPoint d = g.ViewToDegrees(q);
            const PixelPoint back = g.GeoToPixel(d);
            EXPECT_LE(std::abs(back.x - q.x), slack) << c.name << " " << q.x << "," << q.y;
            EXPECT_LE(std::abs(back.y - q.y), slack) << c.name << " " << q.x << "," << q.y;
            if (c.offset.x == 0 && c.offset.y == 0 && c.scale == 1.0) {
                const GeoPoint r = g.PixelToGeo(q);
                EXPECT_NEAR(r.x * 180 / pi, d.x, 1e-6) << c.name;
                EXPECT_NEAR(r.y * 180 / pi, d.y, 1e-6) << c.name;
            }
        }
    }
}

}  // namespace
