// qzr_sm.so in the headless map host: exactly the twelve exports; golden
// pictures of the generated town at two scales; the vector layers after
// picture and raster layers; the picture kept across FreeState; and the map
// chosen in the skinned file browser on both kinds of device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/golden_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";
const std::string kGolden = std::string(WR_TEST_SOURCE_DIR) + "/golden/";
constexpr double kLon = 37.615, kLat = 55.75;

// Runs maphost on qzr_sm.so; the registry, the log folder, the documents
// folder and the program folder are those of the scratch folder and the
// staged program.
int maphost(const wrtest::TempDir& dir, const std::string& script, std::string& out,
            const std::string& device = "smartphone:240x320@96") {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    const std::string env = "WAYRUNE_REGISTRY='" + dir.file("registry.reg") + "' XDG_CACHE_HOME='" + dir.path +
                            "' HOME='" + dir.path + "' XDG_DOCUMENTS_DIR='" + dir.file("docs") +
                            "' WAYRUNE_APP_PATH='" + WR_STAGE + "' ";
    out.clear();
    return wrtest::run_command(env + "timeout 60 " + WR_MAPHOST + " --device " + device + " " + WR_QZR_SM_PLUGIN +
                                   " '" + file.string() + "' 2>&1",
                               &out);
}

bool has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

TEST(QzrSmMaphost, ExportsExactlyTheTwelveFunctions) {
    EXPECT_EQ(wrtest::exported_names(WR_QZR_SM_PLUGIN), wrtest::map_plugin_functions());
}

// The town as a Smartphone user sees it at a street and a district scale:
// areas, streets, icons with their transparent corners and centred labels.
TEST(QzrSmMaphost, GoldenPictures) {
    wrtest::TempDir dir("qzr-sm");
    struct Shot {
        const char* name;
        int width, height, scale;
    } shots[] = {{"town_240x320_5m.png", 240, 320, 5}, {"town_176x220_25m.png", 176, 220, 25}};
    for (const auto& s : shots) {
        std::ostringstream script;
        const fs::path png = dir / s.name;
        script << "store-path " << kFixtures << "town_v5.qzr\nrestore\n"
               << "bitmap " << s.width << " " << s.height << "\n"
               << "set " << kLon << " " << kLat << " " << s.scale << " 0 " << s.width << " " << s.height << "\n"
               << "draw\npng " << png.string() << "\n";
        std::string out;
        ASSERT_EQ(maphost(dir, script.str(), out), 0) << out;
        EXPECT_TRUE(has(out, "restore -> 1")) << out;
        EXPECT_TRUE(wrtest::png_file_matches_golden(WR_PNGDIFF, png, kGolden + s.name));
    }
}

// Picture and raster layers draw nothing here, but the reader walks past
// them: the vector layers after them are read and drawn.
TEST(QzrSmMaphost, VectorLayersAfterPictureAndRasterLayersAreDrawn) {
    struct Case {
        const char* map;
        double lon, lat, scale;
        const char* colour;  // a colour only the layers after them have
    } cases[] = {
        {"cases/image_v5.qzr", 10.25, 20.25, 500, "010203"},     // the polyline after a picture
        {"cases/raster_v5.qzr", 10.25, 20.25, 500, "010203"},    // the polyline after a raster
        {"cases/all_kinds_v5.qzr", 30.35, 50.1, 200, "969696"},  // lines after icons, picture, raster
        {"cases/all_kinds_v5.qzr", 30.35, 50.1, 200, "C8E6B4"},  // the filled polygon
        {"cases/all_kinds_v5.qzr", 30.1, 50.1, 20, "F80000"},    // the icon's red pixel, 0xF800
    };
    for (const auto& c : cases) {
        wrtest::TempDir dir("qzr-sm");
        std::ostringstream script;
        script << "store-path " << kFixtures << c.map << "\nrestore\nbitmap 240 320\n"
               << "set " << c.lon << " " << c.lat << " " << c.scale << " 0 240 320\ndraw\ncount " << c.colour << "\n";
        std::string out;
        ASSERT_EQ(maphost(dir, script.str(), out), 0) << out;
        EXPECT_TRUE(has(out, "restore -> 1")) << c.map << "\n" << out;
        EXPECT_EQ(out.find(std::string("count ") + c.colour + " -> 0 "), std::string::npos) << c.map << "\n" << out;
    }
}

// FreeState empties the map but keeps the picture: a MapDraw before the next
// TransformationSet copies the last one, the next one paints the empty map.
TEST(QzrSmMaphost, FreeStateKeepsThePictureUntilTheNextSet) {
    wrtest::TempDir dir("qzr-sm");
    std::ostringstream script;
    script << "store-path " << kFixtures << "town_v5.qzr\nrestore\nbitmap 240 320\n"
           << "set " << kLon << " " << kLat << " 25 0 240 320\ndraw\ncount FFFFFF\n"
           << "free\nfill 000000\ndraw\ncount FFFFFF\nbox\n"
           << "set " << kLon << " " << kLat << " 25 0 240 320\ndraw\ncount FFFFFF\n";
    std::string out;
    ASSERT_EQ(maphost(dir, script.str(), out), 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> counts;
    while (std::getline(lines, line))
        if (line.rfind("count ", 0) == 0) counts.push_back(line);
    ASSERT_EQ(counts.size(), 3u) << out;
    EXPECT_NE(counts[0], "count FFFFFF -> 76800 columns 240 rows 320") << "the town covers part of the view";
    EXPECT_EQ(counts[1], counts[0]) << "the picture is copied again";
    EXPECT_EQ(counts[2], "count FFFFFF -> 76800 columns 240 rows 320") << "the empty map paints white";
    EXPECT_TRUE(has(out, "box -> 0 0 0 0")) << out;
    EXPECT_TRUE(has(out, "free -> 1")) << out;
}

TEST(QzrSmMaphost, MenuAndTransformationAsTheHostSeesThem) {
    wrtest::TempDir dir("qzr-sm");
    std::string out;
    ASSERT_EQ(maphost(dir,
                      "menu\nrestore\nset 0 0 500 0 240 320\nget\nset 0 0 10 0 240 320\nget\n"
                      "to-screen 0.001 0\nscale 7 1\n",
                      out),
              0)
        << out;
    EXPECT_TRUE(has(out, "menu -> 1")) << out;
    EXPECT_TRUE(has(out, "item mitMap0 0 \"Load qzr\"") || out.find("\"Load qzr\"") != std::string::npos) << out;
    EXPECT_TRUE(has(out, "restore -> 0")) << "no registry value: nothing to load\n" << out;
    EXPECT_TRUE(has(out, "get -> 0 0 499.99999999999994 0")) << out;
    EXPECT_TRUE(has(out, "get -> 0 0 10 0")) << out;
    EXPECT_TRUE(has(out, "to-screen -> 1 131 160")) << out;
    EXPECT_TRUE(has(out, "scale -> 10")) << "the empty plug-in's steps\n" << out;
}

// The menu item opens the skinned file browser (its own application object,
// the dialog skin of the program folder) in the folder of the last map or
// the user's documents; a map chosen there is loaded and remembered for the
// next start, and Cancel loads nothing.
TEST(QzrSmMaphost, TheBrowserChoosesTheMapOnBothKindsOfDevice) {
    for (const char* device : {"smartphone:176x220@96", "pocketpc:240x320@96"}) {
        wrtest::TempDir dir("qzr-sm");
        fs::create_directories(dir / "docs");
        fs::copy_file(kFixtures + "town_v5.qzr", dir / "docs/city.qzr");
        fs::copy_file(kFixtures + "minimal.qzr", dir / "docs/other.qzr");
        std::string out;
        ASSERT_EQ(
            maphost(dir,
                    "input \"wait 50\" \"softkey 2\" \"wait 50\"\naction 0\nbox\n"
                    "input \"wait 50\" \"shot " +
                        dir.file("browser.png") + "\" \"text city.qzr\" \"softkey 1\" \"wait 50\"\naction 0\nbox\n",
                    out, device),
            0)
            << device << "\n"
            << out;
        EXPECT_TRUE(has(out, "action 0 -> 0\nbox -> 0 0 0 0")) << device << ": cancelled\n" << out;
        EXPECT_TRUE(has(out, "action 0 -> 1")) << device << "\n" << out;
        EXPECT_TRUE(fs::exists(dir / "browser.png")) << device;
        // The next start finds the map again through the registry value.
        std::string again;
        ASSERT_EQ(maphost(dir, "restore\nbox\n", again, device), 0) << again;
        EXPECT_TRUE(has(again, "restore -> 1")) << device << "\n" << again;
        EXPECT_EQ(again.find("box -> 0 0 0 0"), std::string::npos) << again;
        // The browser opens in the folder of that map with it selected: the
        // row below it is other.qzr, and Enter there loads that map.
        const size_t at = again.find("box -> ");
        ASSERT_NE(at, std::string::npos) << again;
        const std::string town_box = again.substr(at, again.find('\n', at) - at);
        ASSERT_EQ(
            maphost(dir, "input \"wait 50\" \"key down\" \"key enter\" \"wait 50\"\naction 0\nbox\n", again, device), 0)
            << again;
        EXPECT_TRUE(has(again, "action 0 -> 1")) << device << "\n" << again;
        EXPECT_EQ(again.find(town_box), std::string::npos) << device << ": other.qzr was loaded\n" << again;
        EXPECT_EQ(again.find("box -> 0 0 0 0"), std::string::npos) << again;
    }
}

// The log holds the user's positions: "qzr.txt" in the user's cache folder,
// written only while the program's log is switched on, mode 0600, never
// through a symbolic link planted in its place.
TEST(QzrSmMaphost, TheLogIsAPrivateFileInTheCacheFolder) {
    struct Case {
        const char* what;
        bool log_on, planted_link;
    } cases[] = {{"log on", true, false}, {"log off", false, false}, {"a link in its place", true, true}};
    for (const auto& c : cases) {
        wrtest::TempDir dir("qzr-sm");
        if (c.log_on)
            std::ofstream(dir / "registry.reg") << "Windows Registry Editor Version 5.00\r\n\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\Telka]\r\n\"Log\"=dword:00000001\r\n";
        const fs::path log = dir / "wayrune/qzr.txt";
        if (c.planted_link) {
            fs::create_directories(dir / "wayrune");
            std::ofstream(dir / "target.txt") << "keep";
            fs::create_symlink(dir / "target.txt", log);
        }
        std::string out;
        ASSERT_EQ(maphost(dir, "set 0 0 10 0 240 320\n", out), 0) << out;
        if (c.planted_link) {
            std::ifstream target(dir / "target.txt");
            std::string text((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "keep") << c.what;
            continue;
        }
        EXPECT_EQ(fs::exists(log), c.log_on) << c.what;
        if (!c.log_on) continue;
        struct stat st {};
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        std::ifstream f(log, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::string text;  // the UTF-16 log's ASCII letters
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
        EXPECT_NE(text.find("Set Transformation = '"), std::string::npos) << text;
        EXPECT_NE(text.find("TIME Set Transformation = '"), std::string::npos) << text;
    }
}

}  // namespace
