// plugins/qzr.so in the headless map host on raster and picture maps made by
// qzrgen with mklayer's frames: every frame's corner marker in its grid cell
// at each zoom step, pans that decode only what comes into view, the raster
// layer that holds the centre drawn (also when two layers share a cache id),
// vectors over a raster, footprints off every raster layer, and a picture
// map's centre pixel at the view's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kMaps = std::string(WR_QZR_TEST_MAPS) + "/";

struct Layer {
    int width = 0, height = 0, columns = 0, rows = 0, frame_w = 0, frame_h = 0;
    double perfect = 0;
    double t[12] = {};

    // The picture pixel of a point, truncated toward zero (the view's centre pixel).
    std::pair<int, int> pixel(double lon, double lat) const {
        return {static_cast<int>(t[6] * lon + t[7] * lat + t[8]), static_cast<int>(t[9] * lon + t[10] * lat + t[11])};
    }
    std::pair<double, double> geo(double x, double y) const {
        return {t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]};
    }
};

struct Marker {
    int layer = 0, frame = 0, px = 0, py = 0;
    unsigned colour = 0;
};

// A raster map's probe file, as qzrgen writes it.
struct RasterProbes {
    std::vector<Layer> layers;
    std::vector<Marker> markers;
    explicit RasterProbes(const std::string& path) {
        std::ifstream f(path);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "layer") {
                Layer l;
                int index;
                in >> index >> l.width >> l.height >> l.columns >> l.rows >> l.frame_w >> l.frame_h >> l.perfect;
                for (double& v : l.t) in >> v;
                layers.push_back(l);
            } else if (kind == "marker") {
                Marker m;
                double lon, lat;
                std::string colour;
                in >> m.layer >> m.frame >> m.px >> m.py >> lon >> lat >> colour;
                m.colour = static_cast<unsigned>(std::stoul(colour, nullptr, 16));
                markers.push_back(m);
            }
        }
    }
};

bool near_colour(unsigned a, unsigned b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class RasterHost : public ::testing::Test {
protected:
    // Runs maphost on qzr.so with a script; the registry and trace stay in the scratch folder.
    std::string run(const std::string& script) {
        const std::string file = dir_.file("script.txt");
        std::ofstream(file) << script;
        std::string out;
        const std::string env =
            "WAYRUNE_REGISTRY='" + dir_.file("registry.reg") + "' XDG_CACHE_HOME='" + dir_.path + "' ";
        const int status = wrtest::run_command(env + WR_MAPHOST + " " + WR_QZR_PLUGIN + " '" + file + "' 2>&1", &out);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // What "pixel X Y" printed, by "X Y".
    static std::map<std::string, unsigned> pixels(const std::string& out) {
        std::map<std::string, unsigned> found;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("pixel ", 0) != 0) continue;
            const size_t arrow = line.find(" -> ");
            found[line.substr(6, arrow - 6)] = static_cast<unsigned>(std::stoul(line.substr(arrow + 4), nullptr, 16));
        }
        return found;
    }
    std::string trace() const {
        std::ifstream f(dir_.file("wayrune/kq_log.log"));
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The decoded counts of the raster paints in the trace, in order.
    std::vector<int> decoded() const {
        std::vector<int> out;
        const std::string t = trace();
        const std::string key = "' decoded = '";
        for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1))
            out.push_back(std::atoi(t.c_str() + at + key.size()));
        return out;
    }

    // Draws the map centred at (lon, lat) with zoom z of layer l and checks
    // that each marker of layer `shown` inside the view has its colour where
    // its picture pixel lands.
    void expect_markers(const std::string& map, const RasterProbes& probes, int shown, double lon, double lat, double z,
                        int w, int h) {
        const Layer& l = probes.layers[static_cast<size_t>(shown)];
        const auto centre = l.pixel(lon, lat);
        std::ostringstream script;
        script.precision(17);
        script << "store-path " << map << "\nrestore\nbitmap " << w << " " << h << " 000000\n"
               << "set " << lon << " " << lat << " " << l.perfect / z << " 0 " << w << " " << h << "\ndraw\n"
               << "get\n";
        std::vector<std::pair<const Marker*, std::string>> asked;
        for (const Marker& m : probes.markers) {
            if (m.layer != shown) continue;
            const int x = w / 2 + static_cast<int>(std::floor((m.px - centre.first) * z));
            const int y = h / 2 + static_cast<int>(std::floor((m.py - centre.second) * z));
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) continue;
            const std::string key = std::to_string(x) + " " + std::to_string(y);
            script << "pixel " << key << "\n";
            asked.emplace_back(&m, key);
        }
        ASSERT_FALSE(asked.empty());
        const std::string out = run(script.str());
        // The zoom asked for is the zoom drawn: the scale reads back as perfect / z.
        const size_t get = out.find("get -> ");
        ASSERT_NE(get, std::string::npos) << out;
        double got_lon, got_lat, got_scale;
        ASSERT_EQ(std::sscanf(out.c_str() + get, "get -> %lf %lf %lf", &got_lon, &got_lat, &got_scale), 3);
        EXPECT_NEAR(got_scale, l.perfect / z, 1e-9 * l.perfect) << map << " zoom " << z;
        EXPECT_EQ(got_lon, lon);
        const std::map<std::string, unsigned> px = pixels(out);
        for (const auto& [m, key] : asked) {
            const auto it = px.find(key);
            ASSERT_NE(it, px.end()) << out;
            EXPECT_TRUE(near_colour(it->second, m->colour, 24))
                << map << " zoom " << z << ": layer " << m->layer << " frame " << m->frame << " at " << key << " wants "
                << std::hex << m->colour << ", has " << it->second;
        }
    }

    wrtest::TempDir dir_;
};

TEST_F(RasterHost, EveryMarkerInItsGridCellAtEveryZoom) {
    const RasterProbes probes(kMaps + "raster_one.txt");
    ASSERT_EQ(probes.layers.size(), 1u);
    ASSERT_EQ(probes.markers.size(), 12u);
    const Layer& l = probes.layers[0];
    const auto [lon, lat] = l.geo(512.5, 300.5);
    // At 0.5 the whole picture is in the view; at the others a part of it.
    struct View {
        double zoom;
        int w, h;
    } views[] = {{0.5, 600, 400}, {0.66, 480, 640}, {1.0, 480, 640}, {1.5, 480, 640}, {2.0, 1920, 1080}};
    for (const auto& v : views) expect_markers(kMaps + "raster_one.qzr", probes, 0, lon, lat, v.zoom, v.w, v.h);
}

// A pan that keeps the view on the frames shown decodes nothing; the column
// that comes into view is decoded once; a pan back takes the kept frames.
TEST_F(RasterHost, PansDecodeOnlyWhatComesIntoViewForTheFirstTime) {
    const RasterProbes probes(kMaps + "raster_one.txt");
    const Layer& l = probes.layers[0];
    std::ostringstream script;
    script.precision(17);
    script << "store-path " << kMaps << "raster_one.qzr\nrestore\nbitmap 240 320\n";
    // Picture x of the view's centre: the view covers x - 120 .. x + 120.
    for (double x : {512.5, 532.5, 652.5, 512.5, 652.5, 500.5}) {
        const auto [lon, lat] = l.geo(x, 300.5);
        script << "set " << lon << " " << lat << " " << l.perfect << " 0 240 320\ndraw\n";
    }
    run(script.str());
    // Columns 1-2 and rows 0-2 first; 20 pixels on, the same frames; then
    // column 3 comes in; back, and on again, all frames are kept ones.
    EXPECT_EQ(decoded(), (std::vector<int>{6, 0, 3, 0, 0, 0})) << trace();
}

// Two overlapping layers (cache ids 1 and 2, or both 1): the view is drawn
// from the layer that holds its centre, the later one where both do.
TEST_F(RasterHost, TheLayerHoldingTheCentreIsDrawn) {
    for (const char* name : {"raster_two", "raster_same_id"}) {
        const RasterProbes probes(kMaps + name + ".txt");
        ASSERT_EQ(probes.layers.size(), 2u);
        const std::string map = kMaps + name + ".qzr";
        const Layer &a = probes.layers[0], &b = probes.layers[1];
        const auto in_a = a.geo(300.5, 300.5);     // longitude 37.609: in the first layer only
        const auto in_b = b.geo(800.5, 300.5);     // 37.643: in the second only
        const auto in_both = a.geo(900.5, 300.5);  // 37.626: in both
        expect_markers(map, probes, 0, in_a.first, in_a.second, 1.0, 480, 640);
        expect_markers(map, probes, 1, in_b.first, in_b.second, 1.0, 480, 640);
        expect_markers(map, probes, 1, in_both.first, in_both.second, 0.5, 480, 640);
    }
}

// Vector layers over a raster land where the raster's pixels say; off every
// raster layer only the footprint shows.
TEST_F(RasterHost, VectorsOverTheRasterAndFootprintsOffIt) {
    const RasterProbes probes(kMaps + "raster_mixed.txt");
    const Layer& l = probes.layers[0];
    const double lon = 37.615, lat = 55.75;
    const auto centre = l.pixel(lon, lat);
    std::ostringstream script;
    script.precision(17);
    script << "store-path " << kMaps << "raster_mixed.qzr\nrestore\nbitmap 480 640\n"
           << "set " << lon << " " << lat << " " << l.perfect << " 0 480 640\ndraw\n"
           << "pixel 240 320\n";  // inside the square over the centre
    // The north-south lines at sixths of the box, on three rows.
    std::vector<std::string> on_lines;
    for (int k = 1; k < 6; ++k) {
        const double line_lon = 37.60 + 0.03 * k / 6;
        const int x = 240 + static_cast<int>(std::floor(l.t[6] * line_lon + l.t[7] * lat + l.t[8])) - centre.first;
        if (x < 0 || x >= 480) continue;
        for (int y : {50, 200, 600}) {
            std::string key;
            for (int dx = -1; dx <= 1; ++dx) {
                key = std::to_string(x + dx) + " " + std::to_string(y);
                script << "pixel " << key << "\n";
            }
            on_lines.push_back(std::to_string(x) + " " + std::to_string(y));
        }
    }
    ASSERT_GE(on_lines.size(), 6u);
    // Far east of the raster, at a scale that shows its footprint.
    script << "fill 000000\nset 37.66 55.75 25 0 480 640\ndraw\ncount D2B48C\ncount FF00FF\n";
    const std::string out = run(script.str());
    std::map<std::string, unsigned> px = pixels(out);
    EXPECT_EQ(px["240 320"], 0xFF00FFu) << out;
    for (const std::string& key : on_lines) {
        const int x = std::stoi(key), y = std::stoi(key.substr(key.find(' ') + 1));
        bool seen = false;
        for (int dx = -1; dx <= 1; ++dx)
            seen = seen || px[std::to_string(x + dx) + " " + std::to_string(y)] == 0xFF00FFu;
        EXPECT_TRUE(seen) << "no line at " << key;
    }
    // 0.03 degrees of longitude at 25 m/px is about 75 columns, 0.02 of latitude about 89 rows.
    const size_t footprint = out.find("count D2B48C -> ");
    ASSERT_NE(footprint, std::string::npos) << out;
    EXPECT_GT(std::atol(out.c_str() + footprint + 16), 5000) << out;
    EXPECT_NE(out.find("count FF00FF -> 0 "), std::string::npos) << out;  // the vectors are not drawn
}

// The picture pixel under the centre lands at the view's centre (within a
// pixel), and the view's centre converts back to the centre in degrees.
TEST_F(RasterHost, PictureMapCentreAndConversionsInDegrees) {
    const double lon0 = 37.605, lat0 = 55.755, step = 1e-4;
    struct Case {
        double px, py;
        int w, h;
    } cases[] = {{100.5, 75.5, 240, 320}, {30.2, 120.7, 480, 640}, {170.9, 20.4, 241, 321}};
    std::ostringstream script;
    script.precision(17);
    script << "store-path " << kMaps << "picture_bmp.qzr\nrestore\n";
    for (const auto& c : cases) {
        const double lon = lon0 + c.px * step, lat = lat0 - c.py * step;
        script << "bitmap " << c.w << " " << c.h << "\nset " << lon << " " << lat << " 10 0 " << c.w << " " << c.h
               << "\ndraw\npixel " << c.w / 2 << " " << c.h / 2 << "\nfrom-screen " << c.w / 2 << " " << c.h / 2
               << "\n";
    }
    const std::string out = run(script.str());
    std::istringstream lines(out);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("pixel ", 0) == 0) {
            ASSERT_LT(n, 3u);
            const unsigned c = static_cast<unsigned>(std::stoul(line.substr(line.find(" -> ") + 4), nullptr, 16));
            EXPECT_EQ(c & 0xFF, 77u) << line;
            EXPECT_NEAR(static_cast<int>(c >> 16), cases[n].px, 1.0) << line;
            EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), cases[n].py, 1.0) << line;
        } else if (line.rfind("from-screen -> ", 0) == 0) {
            double result, lon, lat;
            ASSERT_EQ(std::sscanf(line.c_str(), "from-screen -> %lf %lf %lf", &result, &lon, &lat), 3) << line;
            EXPECT_EQ(result, 1);
            EXPECT_NEAR(lon, lon0 + cases[n].px * step, step) << line;  // degrees, not radians
            EXPECT_NEAR(lat, lat0 - cases[n].py * step, step) << line;
            ++n;
        }
    }
    EXPECT_EQ(n, 3u) << out;
}

}  // namespace
