// The plug-in's state with raster maps: a raster layer reads its frames from
// the map file it came from, the load-time survey, the tiles and vectors in
// one picture at any view width, the cache freed with the map, and every cut
// copy of a raster map refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/debug_log.h"
#include "plugins/qzr/plugin_state.h"
#include "plugins/qzr/raster.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kMaps = std::string(WR_QZR_TEST_MAPS) + "/";

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string trace() {
    qzr::debug_log().flush();
    std::ifstream f(qzr::DebugLog::default_path());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The first layer of raster_one: 4 x 3 frames of 256 x 200 over 37.60 ..
// 37.63, 55.76 down to 55.74; frame i's corner marker (k = i) in levels 20,
// 90, 160, 230 by the base-4 digits of k.
plat::Color marker(int frame) {
    const int levels[4] = {20, 90, 160, 230};
    return plat::rgb(levels[frame % 4], levels[(frame / 4) % 4], levels[(frame / 16) % 4]);
}

bool near(plat::Color a, plat::Color b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24) return false;
    return true;
}

TEST(QzrRasterState, TheLayerReadsFromTheMapFileAndDrawsAtEveryWidth) {
    qzr::PluginState state;
    const std::string path = kMaps + "raster_one.qzr";
    ASSERT_TRUE(state.just_load_map(path));
    const qzr::CVRasterShape* r = state.map()->layers[0]->raster.get();
    ASSERT_NE(r, nullptr);
    // The embedded header starts after the file header, the type, the text
    // "raster 0" with its length, the cache id and the bodies' size.
    EXPECT_EQ(r->layer.get_start(), 11 + 4 + 4 + 8 + 4 + 4);
    char real[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), real), nullptr);
    EXPECT_EQ(r->layer.get_path(), real);
    const std::string t = trace();
    for (const char* line : {"LEARN layers count = 1\n", "LEARN size = 1024 , 600\n", "LEARN scale = 70.000000\n",
                             "LEARN position = 37.615000 , 55.750000\n", "TRANSF perfect_scale = '"})
        EXPECT_NE(t.find(line), std::string::npos) << line;

    // Frame 6 (column 2, row 1): its marker's centre at picture pixel (528, 216).
    const double lon = 37.60 + 512.5 * 0.03 / 1024, lat = 55.76 - 300.5 * 0.02 / 600;
    for (int width : {240, 241, 243}) {
        plat::Bitmap* screen = plat::create_bitmap(260, 340);
        plat::Dc* dc = plat::create_compatible_dc();
        plat::select_bitmap(dc, screen);
        state.transformation_set(lon, lat, r->conversion.perfect_scale, 0, width, 320);
        state.map_draw(dc);
        const plat::Color at = plat::get_pixel(dc, width / 2 + 528 - 512, 160 + 216 - 300);
        EXPECT_TRUE(near(at, marker(6))) << width << ": " << std::hex << at;
        EXPECT_EQ(plat::get_pixel(dc, width, 100), 0u) << width;  // nothing beyond the view
        plat::delete_dc(dc);
        plat::delete_object(screen);
    }
    EXPECT_NE(qzr::raster_cache, nullptr);
    EXPECT_EQ(state.free_state(), 1);
    EXPECT_EQ(qzr::raster_cache, nullptr);  // the last raster layer took the cache with it
    ASSERT_TRUE(state.just_load_map(path));
    EXPECT_NE(qzr::raster_cache, nullptr);
}

// Every prefix of a raster map (frames, embedded header and table, bodies,
// the vector layers behind them) leaves no map at all.
TEST(QzrRasterState, EveryCutCopyOfARasterMapIsNoMap) {
    const std::vector<uint8_t> bytes = bytes_of(kMaps + "raster_small.qzr");
    ASSERT_GT(bytes.size(), 1000u);
    wrtest::TempDir dir;
    const std::string cut = dir.file("cut.qzr");
    qzr::PluginState state;
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(state.just_load_map(cut));
    // Cut shorter and shorter in place: rewriting the file for every length
    // would wait on the disk at each step.
    for (size_t n = bytes.size(); n-- > 0;) {
        std::filesystem::resize_file(cut, n);
        ASSERT_FALSE(state.just_load_map(cut)) << "cut at " << n;
        ASSERT_EQ(state.map(), nullptr) << "cut at " << n;
        ASSERT_EQ(qzr::raster_cache, nullptr) << "cut at " << n;
    }
}

}  // namespace
