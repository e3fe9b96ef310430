// maphost, the acceptance tool of the map plug-ins: the empty plug-in drawn
// into a black bitmap (the PNGs read back through libpng), what the calls
// print, a plug-in that opens the file dialog and reads the registry, and the
// tool's errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codec/picture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the maphost runs: each test gets its own "wr-maphost" folder, which holds the
// script, the tool's standard error and the registry file it writes, so runs never share state
// between tests.
class MaphostTest : public ::testing::Test {
protected:
    void SetUp() override { dir = folder_.path; }
    // Runs maphost on a plug-in with a script; its standard output, and the
    // exit status in status.
    std::string run(const std::string& plugin, const std::string& script, int& status) {
        // The script goes to the same file on every call, so each run, as in the Errors loop,
        // overwrites the one before it.
        const std::string script_file = dir + "/script.txt";
        std::ofstream(script_file) << script;
        // WAYRUNE_REGISTRY is set for the child command only, which keeps the plug-in's registry
        // in the test folder where PluginWithAFileDialogAndTheRegistry reads it back. Standard
        // error goes to stderr.txt for errors(), and only standard output comes back through the
        // pipe.
        const std::string command = "WAYRUNE_REGISTRY='" + dir + "/registry.reg' '" + WR_MAPHOST + "' '" + plugin +
                                    "' '" + script_file + "' 2>'" + dir + "/stderr.txt'";
        // If popen fails, p is null: the loop reads nothing, out stays empty and status becomes
        // -1, so the caller's status check fails.
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        size_t n;
        while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        // pclose answers a wait status, not the exit code. It is decoded below, and a tool killed
        // by a signal gives -1, which matches no expected status.
        const int s = p ? pclose(p) : -1;
        status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return out;
    }
    // Reads the standard error of the latest run only, since the 2> redirection truncates the file
    // each time.
    std::string errors() const {
        std::ifstream in(dir + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Pixels of each colour in a PNG, and the columns wholly of white.
    struct Census {
        int width = 0, height = 0;
        long white = 0, black = 0;
        int white_columns = 0;
    };
    // Loads the PNG back from the test folder and compares only the low 24 bits of each pixel, so
    // the high byte never matters. A column counts as white only when all of its rows are white.
    Census census(const std::string& png) {
        Census c;
        std::string error;
        plat::Bitmap* b = plat::load_picture_file(dir + "/" + png, &error);
        EXPECT_NE(b, nullptr) << error;
        // When the file cannot be loaded, the census is all zeros, so the caller's size and count
        // checks fail as well as this one.
        if (!b) return c;
        c.width = b->width();
        c.height = b->height();
        for (int x = 0; x < c.width; ++x) {
            int column = 0;
            for (int y = 0; y < c.height; ++y) {
                const uint32_t p = b->pixels().row(y)[x] & 0xFFFFFF;
                c.white += p == 0xFFFFFF;
                c.black += p == 0;
                column += p == 0xFFFFFF;
            }
            c.white_columns += column == c.height;
        }
        plat::delete_object(b);
        return c;
    }
    wrtest::TempDir folder_{"wr-maphost"};
    std::string dir;
};

}  // namespace

// The third bitmap is black again and its view is 239.9 pixels wide, a tenth short of the bitmap.
// The expected result is 239 white columns and one black column of 320 pixels.
TEST_F(MaphostTest, EmptyPluginPaintsTheViewWhite) {
    int status = 0;
    run(WR_NONE_PLUGIN,
        "bitmap 240 320\n"
        "draw\n"
        "png " +
            dir +
            "/before.png\n"
            "set 0 0 10 0 240 320\n"
            "draw\n"
            "png " +
            dir +
            "/after.png\n"
            "bitmap 240 320 000000\n"
            "set 0 0 10 0 239.9 320\n"
            "draw\n"
            "png " +
            dir + "/narrow.png\n",
        status);
    ASSERT_EQ(status, 0) << errors();
    const Census before = census("before.png"), after = census("after.png"), narrow = census("narrow.png");
    EXPECT_EQ(before.width, 240);
    EXPECT_EQ(before.height, 320);
    EXPECT_EQ(before.black, 240 * 320);  // no view before the first set: nothing painted
    EXPECT_EQ(after.white, 240 * 320);
    EXPECT_EQ(narrow.white_columns, 239);
    EXPECT_EQ(narrow.white, 239 * 320);
    EXPECT_EQ(narrow.black, 320);
}

// Each script command prints one line, "command -> answer", after the load line. The whole output
// is compared exactly, so any change in number formatting or order shows up here.
TEST_F(MaphostTest, EveryCallPrintsItsAnswer) {
    int status = 0;
    const std::string out = run(WR_NONE_PLUGIN,
                                "menu\n"
                                "to-screen 3 2\n"
                                "set 0 0 10 0 240 320\n"
                                "get\n"
                                "to-screen 0.001 0\n"
                                "from-screen 120 160\n"
                                "to-screen 0 95\n"
                                "scale 7.5 0\n"
                                "scale 10000 1\n"
                                "box\n"
                                "action 0 /tmp/never.qzr\n"
                                "view 8.5 47.25 20 0.5 240 320\n"
                                "fit\n"
                                "restore\n"
                                "free\n",
                                status);
    ASSERT_EQ(status, 0) << errors();
    // After "set 0 0 10 0 240 320", from-screen at the bitmap's centre (120, 160) gives 0 0, the
    // point the view was set to.
    EXPECT_EQ(out,
              "load \"" WR_NONE_PLUGIN
              "\" valid true\n"
              "menu -> 1\n"
              "item 0 \"None\"\n"
              "to-screen -> 1 3 -2\n"  // the identity until the first set
              "set -> 1\n"
              "get -> 0 0 10 0\n"
              "to-screen -> 1 131.11111111111111 160\n"
              "from-screen -> 1 0 0\n"
              "to-screen -> 1 unset unset\n"  // answers 1 and writes nothing
              "scale -> 10\n"
              "scale -> 20000\n"
              "box -> 0 0 0 0\n"
              "dialog none\n"
              "action 0 -> 1\n"
              "view -> 8.5 47.25 20 0.5\n"
              "fit -> false 8.5 47.25 20 0.5\n"
              "restore -> 0\n"
              "free -> 1\n");
}

// For this plug-in, the argument of "action 0" is what maphost answers the open dialog with. A
// path gives action 0 -> 1, and "cancel" answers an empty path, giving action 0 -> 0.
TEST_F(MaphostTest, PluginWithAFileDialogAndTheRegistry) {
    int status = 0;
    const std::string out = run(WR_DIALOG_PLUGIN,
                                "bitmap 4 3\n"
                                "view 0 0 10 0 4 3\n"
                                "action 0 " +
                                    dir +
                                    "/city.map\n"
                                    "box\n"
                                    "fit\n"
                                    "draw\n"
                                    "pixel 3 2\n"
                                    "action 0 cancel\n"
                                    "free\n"
                                    "draw\n"
                                    "pixel 0 0\n"
                                    "restore\n"
                                    "store-path /elsewhere.map\n"
                                    "restore\n"
                                    "action 1\n",
                                status);
    ASSERT_EQ(status, 0) << errors();
    EXPECT_EQ(out,
              "load \"" WR_DIALOG_PLUGIN
              "\" valid true\n"
              "view -> 0 0 10 0\n"
              "dialog open \"Open\" [\"Maps (*.map)\" *.map] -> \"" +
                  dir +
                  "/city.map\"\n"
                  "action 0 -> 1\n"
                  "box -> 37.600000000000001 55.700000000000003 37.700000000000003 55.799999999999997\n"
                  "fit -> true 37.650000000000006 55.75 5000 0\n"
                  "pixel 3 2 -> FF0000\n"
                  "dialog open \"Open\" [\"Maps (*.map)\" *.map] -> \"\"\n"
                  "action 0 -> 0\n"
                  "free -> 1\n"
                  "pixel 0 0 -> 0000FF\n"
                  "restore -> 1\n"  // the path the dialog stored
                  "restore -> 1\n"
                  "action 1 -> 0\n");
    // store-path wrote through the registry that run pointed at dir, so the stored path must be in
    // that file.
    std::ifstream registry(dir + "/registry.reg");
    const std::string stored(std::istreambuf_iterator<char>(registry), {});
    EXPECT_NE(stored.find("\"path\"=\"/elsewhere.map\""), std::string::npos) << stored;
}

// Each case gives the expected exit status and a fragment of standard error. The last case's
// fragment is empty, and find("") always matches, so that case is checked by its status and its
// printed load line only.
TEST_F(MaphostTest, Errors) {
    struct Case {
        std::string plugin;
        std::string script;
        int status;
        std::string error;
    } cases[] = {
        {WR_NONE_PLUGIN, "get\nfrobnicate 3\nget\n", 1,
         "maphost: line 2: unknown command or wrong arguments: frobnicate"},
        {WR_NONE_PLUGIN, "draw\n", 1, "maphost: line 1: no bitmap yet"},
        {WR_NONE_PLUGIN, "set 1 2 3\n", 1, "maphost: line 1: unknown command or wrong arguments: set"},
        {WR_NONE_PLUGIN, "bitmap 0 5\n", 1, "maphost: line 1: cannot make a bitmap of 0x5"},
        {WR_NONE_PLUGIN, "png \"unclosed\n", 1, "maphost: line 1: unclosed quote"},
        {dir + "/missing.so", "get\n", 2, ""},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string out = run(c.plugin, c.script, status);
        EXPECT_EQ(status, c.status) << c.script;
        EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
        // Status 2 is the failed plug-in load. maphost still prints the load line there, marked
        // valid false and followed by an error.
        if (c.status == 2) {
            EXPECT_NE(out.find("valid false\nerror "), std::string::npos) << out;
        }
    }
}
