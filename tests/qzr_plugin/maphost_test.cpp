// plugins/qzr.so in the headless map host: a generated town drawn at a known
// centre, scale and size has the expected colours at points projected by
// PROJ, at a view width that is a multiple of 4 and at one that is not; and
// golden pictures of the town at three scales.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/golden_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";
const std::string kGolden = std::string(WR_TEST_SOURCE_DIR) + "/golden/";
constexpr double kLon = 37.615, kLat = 55.75;

using ScratchFolder = wrtest::TempDir;

int run(const std::string& command, std::string& out) {
    out.clear();
    return wrtest::run_command(command, &out);
}

// Runs maphost on qzr.so with a script; the registry and trace stay in the scratch folder.
int maphost(const ScratchFolder& dir, const std::string& script, std::string& out) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    const std::string env =
        "WAYRUNE_REGISTRY='" + (dir / "registry.reg").string() + "' XDG_CACHE_HOME='" + dir.path + "' ";
    return run(env + WR_MAPHOST + " " + WR_QZR_PLUGIN + " '" + file.string() + "' 2>&1", out);
}

struct Probe {
    double lon = 0, lat = 0;
    std::string colour, kind;
    double x = 0, y = 0;  // exact position in a view centred on the town at 10 m/px
};

std::vector<Probe> probes() {
    std::vector<Probe> out;
    std::ifstream f(kFixtures + "town_v5.probes.txt");
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        Probe p;
        in >> p.lon >> p.lat >> p.colour >> p.kind;
        out.push_back(p);
    }
    return out;
}

// Metres east and north of the town's centre from PROJ: equidistant
// cylindrical with the standard parallel at the centre, on the sphere of
// the centre's radius (a straight line from the equatorial to the polar
// semi-axis over the latitude).
bool project(std::vector<Probe>& pts, const ScratchFolder& dir) {
    const fs::path in = dir / "points.txt";
    {
        std::ofstream f(in);
        f.precision(12);
        for (const auto& p : pts) f << p.lon << " " << p.lat << " 0 0\n";
    }
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "cct -d 6 +proj=eqc +lat_ts=" << kLat << " +lat_0=" << kLat << " +lon_0=" << kLon
        << " +R=" << 6378245.0 - (6378245.0 - 6356863.0) * kLat / 90.0 << " < '" << in.string() << "'";
    std::string out;
    if (run(cmd.str(), out) != 0) return false;
    std::istringstream lines(out);
    for (auto& p : pts) {
        double e, n, z, t;
        if (!(lines >> e >> n >> z >> t)) return false;
        p.x = e / 10.0;
        p.y = -n / 10.0;
    }
    return true;
}

TEST(QzrMaphost, ProbesHaveTheirColoursAtEveryViewWidth) {
    if (std::system("cct --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "cct (proj-bin) is not installed";
    ScratchFolder dir;
    std::vector<Probe> pts = probes();
    ASSERT_TRUE(project(pts, dir));
    for (int width : {240, 241}) {
        const int height = 320;
        std::ostringstream script;
        script << "store-path " << kFixtures << "town_v5.qzr\nrestore\n"
               << "bitmap " << width + 5 << " " << height << " FF00FF\n"
               << "set " << kLon << " " << kLat << " 10 0 " << width << " " << height << "\ndraw\n"
               << "png " << (dir / ("town_" + std::to_string(width) + ".png")).string() << "\n"
               << "count FF00FF\n";
        // The pixel under each probe; a 3 x 3 block around those on 1-pixel lines.
        std::vector<std::pair<const Probe*, std::vector<std::string>>> asked;
        for (const auto& p : pts) {
            const double x = width / 2 + p.x, y = height / 2 + p.y;
            if (x < 2 || y < 2 || x > width - 3 || y > height - 3) continue;
            const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
            std::vector<std::string> keys;
            const int r = p.kind == "line" ? 1 : 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const std::string key = std::to_string(px + dx) + " " + std::to_string(py + dy);
                    script << "pixel " << key << "\n";
                    keys.push_back(key);
                }
            asked.emplace_back(&p, keys);
        }
        ASSERT_GE(asked.size(), 20u) << "too few probes inside a view " << width << " wide";
        std::string out;
        ASSERT_EQ(maphost(dir, script.str(), out), 0) << out;
        std::map<std::string, std::string> pixel;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("pixel ", 0) != 0) continue;
            const size_t arrow = line.find(" -> ");
            pixel[line.substr(6, arrow - 6)] = line.substr(arrow + 4);
        }
        for (const auto& [probe, keys] : asked) {
            bool seen = false;
            std::string got;
            for (const auto& k : keys) {
                seen = seen || pixel[k] == probe->colour;
                got += " " + pixel[k];
            }
            EXPECT_TRUE(seen) << "width " << width << ": " << probe->kind << " probe " << probe->lon << ","
                              << probe->lat << " at " << keys.front() << " wants " << probe->colour << ", has" << got;
        }
        // The map covers its view and not one column more.
        EXPECT_NE(out.find("count FF00FF -> " + std::to_string(5 * height) + " columns 5 rows 0"), std::string::npos)
            << out;
    }
}

// The town as a user sees it at a street, a district and a city scale.
TEST(QzrMaphost, GoldenPictures) {
    ScratchFolder dir;
    struct Shot {
        const char* name;
        int width, height, scale;
    } shots[] = {{"town_240x320_5m.png", 240, 320, 5},
                 {"town_240x320_25m.png", 240, 320, 25},
                 {"town_240x320_250m.png", 240, 320, 250},
                 {"town_480x640_10m.png", 480, 640, 10}};
    for (const auto& s : shots) {
        std::ostringstream script;
        const fs::path png = dir / s.name;
        script << "store-path " << kFixtures << "town_v5.qzr\nrestore\n"
               << "bitmap " << s.width << " " << s.height << "\n"
               << "set " << kLon << " " << kLat << " " << s.scale << " 0 " << s.width << " " << s.height << "\n"
               << "draw\npng " << png.string() << "\n";
        std::string out;
        ASSERT_EQ(maphost(dir, script.str(), out), 0) << out;
        EXPECT_TRUE(wrtest::png_file_matches_golden(WR_PNGDIFF, png, kGolden + s.name));
    }
}

}  // namespace
