// The empty plug-in's conversion to the screen against PROJ: an equidistant
// cylindrical projection about the view centre on a sphere of 10^6/9 metres
// per degree, divided by the scale, is the plug-in's unrotated view. cs2cs
// (Debian proj-bin) computes the metres; longitude differences stay within
// 180 degrees, where the plug-in wraps as PROJ does.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "none_plugin.h"

namespace {

constexpr double kMetresPerDegree = 1000000.0 / 9.0;
constexpr double kWidth = 240, kHeight = 320;

struct Point {
    double lon, lat;
};

// Projects the points with cs2cs; false when cs2cs cannot be run.
bool project(const Point& centre, const std::vector<Point>& points, std::vector<Point>& metres) {
    char name[] = "/tmp/wr_proj_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    {
        std::ofstream in(name);
        in.precision(17);
        for (const Point& p : points) in << p.lon << " " << p.lat << "\n";
    }
    char centre_text[200];
    std::snprintf(centre_text, sizeof centre_text, "+lat_ts=%.17g +lat_0=%.17g +lon_0=%.17g", centre.lat, centre.lat,
                  centre.lon);
    const std::string command =
        "cs2cs -f %.10f +proj=longlat +R=6366197.7237 +no_defs +to +proj=eqc "
        "+R=6366197.7237 " +
        std::string(centre_text) + " +no_defs < " + name;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[256];
    metres.clear();
    while (std::fgets(line, sizeof line, p)) {
        Point m{};
        if (std::sscanf(line, "%lf %lf", &m.lon, &m.lat) == 2) metres.push_back(m);
    }
    const int status = pclose(p);
    std::remove(name);
    return status == 0 && metres.size() == points.size();
}

}  // namespace

TEST(NoneAgainstProj, ToScreenIsTheEquidistantCylindricalView) {
    nonetest::NonePlugin plugin;
    const Point centres[] = {{37.6, 55.75}, {139.7, 35.68}, {-58.4, -34.6}, {151.2, -33.87}, {179.5, 10}, {0, 0}};
    const double scales[] = {0.2, 10, 5000};
    const double offsets[][2] = {{0, 0}, {-120, 160}, {119.5, -159}, {37, 3}, {-300, -250}};
    for (const Point& c : centres) {
        std::vector<Point> points;
        for (double s : scales)
            for (const auto& o : offsets) {
                const double cos_lat = std::cos(c.lat * 0.017453292519943295);
                points.push_back(
                    Point{c.lon + o[0] * s / kMetresPerDegree / cos_lat, c.lat - o[1] * s / kMetresPerDegree});
            }
        std::vector<Point> metres;
        ASSERT_TRUE(project(c, points, metres)) << "cs2cs (Debian proj-bin) did not run";
        size_t i = 0;
        for (double s : scales) {
            ASSERT_EQ(plugin.set(c.lon, c.lat, s, 0, kWidth, kHeight), 1);
            for (size_t k = 0; k < std::size(offsets); ++k, ++i) {
                double x = NAN, y = NAN;
                ASSERT_EQ(plugin.to_screen(points[i].lon, points[i].lat, &x, &y), 1);
                EXPECT_NEAR(x, kWidth / 2 + metres[i].lon / s, 1e-6) << c.lon << " scale " << s << " point " << k;
                EXPECT_NEAR(y, kHeight / 2 - metres[i].lat / s, 1e-6) << c.lon << " scale " << s << " point " << k;
            }
        }
    }
}
