// The plug-in's state: loading maps (and what a bad file leaves), the kept
// picture, the view sizes, and the host's surface around the map view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/sys/registry.h"
#include "plugins/qzr/plugin_state.h"
#include "tests/qzr_format/crafted_maps.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";
constexpr double kLon = 37.615, kLat = 55.75;
constexpr plat::Color kScreen = plat::rgb(255, 0, 255);  // nowhere in the map

// The host's screen: a magenta 32-bit picture larger than the map view.
struct Screen {
    plat::Bitmap* bitmap = plat::create_bitmap(260, 340);
    plat::Dc* dc = plat::create_compatible_dc();
    Screen() {
        plat::select_bitmap(dc, bitmap);
        fill(kScreen);
    }
    ~Screen() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    plat::Color at(int x, int y) const { return plat::get_pixel(dc, x, y); }
    int count(plat::Color c, int w, int h) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += at(x, y) == c;
        return n;
    }
    void fill(plat::Color c) { plat::fill_rect(dc, plat::Rect{0, 0, 260, 340}, c); }
};

TEST(QzrState, LoadingRemembersThePathAndABadFileLeavesNoMap) {
    qzr::PluginState state;
    EXPECT_TRUE(state.just_load_map(kFixtures + "town_v5.qzr"));
    ASSERT_NE(state.map(), nullptr);
    plat::RegValue v;
    ASSERT_TRUE(plat::reg_store_read("HKEY_CURRENT_USER\\Software\\Telka\\QZRPlugin", "path", v));
    EXPECT_EQ(v.text, kFixtures + "town_v5.qzr");

    // A file that cannot be opened changes nothing.
    EXPECT_FALSE(state.just_load_map(kFixtures + "no such map.qzr"));
    EXPECT_FALSE(state.just_load_map(kFixtures));  // a folder
    EXPECT_NE(state.map(), nullptr);

    // One that opens but does not read leaves no map at all.
    EXPECT_FALSE(state.just_load_map(kFixtures + "cases/type7_v5.qzr"));
    EXPECT_EQ(state.map(), nullptr);
    double b[4] = {1, 1, 1, 1};
    state.bounding_box(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 0.0);
    ASSERT_TRUE(plat::reg_store_read("HKEY_CURRENT_USER\\Software\\Telka\\QZRPlugin", "path", v));
    EXPECT_EQ(v.text, kFixtures + "town_v5.qzr");  // only a map read in full is remembered

    Screen screen;
    state.transformation_set(kLon, kLat, 10, 0, 240, 320);
    state.map_draw(screen.dc);
    EXPECT_EQ(screen.count(kScreen, 260, 340), 260 * 340);  // nothing drawn
}

// The trace of one load, as it reaches the file (in the test run's cache folder).
TEST(QzrState, LoadingWritesItsTrace) {
    qzr::PluginState state;
    ASSERT_TRUE(state.just_load_map(kFixtures + "cases/icons_first_v5.qzr"));
    EXPECT_FALSE(state.just_load_map(kFixtures + "cases/type7_v5.qzr"));
    std::ifstream f(std::string(std::getenv("XDG_CACHE_HOME")) + "/wayrune/kq_log.log");
    std::string trace((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string good =
        "just_load_map 0\njust_load_map 1\njust_load_map 2\njust_load_map 3\n"
        "CVMap::Read 0\nCVMap::Read 1\n"
        "CVMap::Read 1-0\nCVLayer::Read 0CVLayer::Read 1CVLayer::Read 6CVMap::Read 1-1\n"
        "CVMap::Read BOX = '0.000000,0.000000 - 0.000000,0.000000'\nCVMap::Read 1-2\n"
        "CVMap::Read 1-0\nCVLayer::Read 0CVLayer::Read 1CVLayer::Read 5CVLayer::Read 6CVMap::Read 1-1\n"
        "CVMap::Read BOX = '30.000000,50.000000 - 31.000000,51.000000'\n"
        "CVMap::Read 1-1 BOX = '30.000000,50.000000 - 31.000000,51.000000'\nCVMap::Read 1-2\n"
        "CVMap::Read 1-0\nCVLayer::Read 0CVLayer::Read 1CVLayer::Read 5CVLayer::Read 6CVMap::Read 1-1\n"
        "CVMap::Read BOX = '29.000000,50.500000 - 30.500000,52.000000'\nCVMap::Read 1-2\n"
        "CVMap::Read 2\njust_load_map 5\njust_load_map 6\njust_load_map 7\n";
    const std::string bad =
        "just_load_map 0\njust_load_map 1\njust_load_map 2\njust_load_map 3\n"
        "CVMap::Read 0\nCVMap::Read 1\n"
        "CVMap::Read 1-0\nCVLayer::Read 0CVLayer::Read 1CVLayer::Read 5CVLayer::Read 6CVMap::Read 1-0 ERROR\n"
        "just_load_map 4\n";
    EXPECT_NE(trace.find(good + bad), std::string::npos) << trace;
}

TEST(QzrState, ThePictureIsKeptUntilTheViewChanges) {
    qzr::PluginState state;
    ASSERT_TRUE(state.just_load_map(kFixtures + "town_v5.qzr"));
    Screen screen;
    state.transformation_set(kLon, kLat, 10, 0, 240, 320);
    EXPECT_FALSE(state.view_painted());
    state.map_draw(screen.dc);
    EXPECT_TRUE(state.view_painted());
    const plat::Color centre = screen.at(100, 100);
    screen.fill(kScreen);
    state.map_draw(screen.dc);  // only copies the kept picture
    EXPECT_TRUE(state.view_painted());
    EXPECT_EQ(screen.at(100, 100), centre);
    EXPECT_EQ(screen.count(kScreen, 240, 320), 0);

    state.transformation_set(kLon, kLat, 25, 0, 240, 320);  // a new scale paints again
    EXPECT_FALSE(state.view_painted());
    state.transformation_set(kLon, kLat, 25, 0, 200, 300);
    state.map_draw(screen.dc);  // a new size rebuilds the canvas
    EXPECT_EQ(state.canvas().width(), 200);
    EXPECT_EQ(state.canvas().height(), 300);
    EXPECT_TRUE(state.view_painted());

    EXPECT_EQ(state.free_state(), 1);
    EXPECT_EQ(state.map(), nullptr);
    EXPECT_FALSE(state.canvas().has_surface());
}

// A view width that is not a multiple of 4 shows the same map as one that
// is, and the copy to the host stops at the view's own width.
TEST(QzrState, EveryViewWidthDrawsTheMapAndOnlyItsOwnColumns) {
    qzr::PluginState state;
    ASSERT_TRUE(state.just_load_map(kFixtures + "town_v5.qzr"));
    for (int width : {240, 241, 242, 243}) {
        for (int pass = 0; pass < 2; ++pass) {  // the painted picture, then the kept one
            Screen screen;
            state.transformation_set(kLon, kLat, 10, 0, width, 320);
            if (pass == 1) state.map_draw(screen.dc);
            screen.fill(kScreen);
            state.map_draw(screen.dc);
            EXPECT_EQ(screen.count(kScreen, width, 320), 0) << width << " pass " << pass;
            for (int y = 0; y < 340; ++y)
                for (int x = width; x < 260; ++x) ASSERT_EQ(screen.at(x, y), kScreen) << width << ": " << x << "," << y;
            for (int x = 0; x < 260; ++x) ASSERT_EQ(screen.at(x, 320), kScreen) << width;
            // Streets and blocks are there at every width.
            EXPECT_GT(screen.count(plat::rgb(150, 150, 150), width, 320), 1000) << width;
            EXPECT_GT(screen.count(plat::rgb(222, 210, 198), width, 320), 10000) << width;
        }
    }
}

TEST(QzrState, WithoutAMapThePlainTransformationAnswers) {
    qzr::PluginState state;
    EXPECT_EQ(state.transformation_set(10, 20, 50, 0.5, 240, 320), 1);
    EXPECT_EQ(state.transformation_set(30, 95, 100, 0.25, 240, 320), 1);  // the centre is refused
    double lon, lat, scale, angle;
    state.transformation_get(&lon, &lat, &scale, &angle);
    EXPECT_EQ(lon, 10);
    EXPECT_EQ(lat, 20);
    EXPECT_EQ(scale, 100);
    EXPECT_EQ(angle, 0.25);
    double x = -7, y = -7;
    EXPECT_EQ(state.to_screen(0, 95, &x, &y), 1);
    EXPECT_EQ(x, -7);                      // nothing written for a latitude off the globe
    EXPECT_EQ(state.scale_step(7, 0), 5);  // plain steps without a map

    // With a vector map: its own steps, and the scale read back as set.
    ASSERT_TRUE(state.just_load_map(kFixtures + "town_v5.qzr"));
    EXPECT_EQ(state.scale_step(7.5, 0), 10);
    state.transformation_set(kLon, kLat, 25, 0.3, 240, 320);
    state.transformation_get(&lon, &lat, &scale, &angle);
    EXPECT_NEAR(lon, kLon, 1e-9);
    EXPECT_NEAR(lat, kLat, 1e-9);
    EXPECT_NEAR(scale, 25, 1e-9);
    EXPECT_EQ(angle, 0.3);
    ASSERT_EQ(state.to_screen(kLon, kLat, &x, &y), 1);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 160);
    ASSERT_EQ(state.from_screen(120, 160, &lon, &lat), 1);
    EXPECT_NEAR(lon, kLon, 25.0 / 60000);
    EXPECT_NEAR(lat, kLat, 25.0 / 100000);
}

// A map that needs more memory than there is fails to load, and the plug-in
// goes on without a map: no allocation failure leaves the plug-in.
TEST(QzrState, AMapThatDoesNotFitInMemoryFailsToLoad) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    wrtest::TempDir dir;
    const std::string path = dir.file("big.qzr");
    const std::vector<uint8_t> bytes = qzr_test::many_parts_map(400 * 1000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const wrtest::LimitedResult r = wrtest::run_with_address_limit(
        [&] {
            qzr::PluginState state;
            if (state.just_load_map(path)) return 1;
            return state.map() == nullptr ? 0 : 2;
        },
        8u << 20);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
