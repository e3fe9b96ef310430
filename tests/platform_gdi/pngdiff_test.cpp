// tools/pngdiff: exit status and report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/codec/picture.h"

#ifdef WR_PNGDIFF
namespace {

// Fixture directory taken from the build's WR_TEST_SOURCE_DIR, with a trailing slash so that file
// names can be appended directly.
const std::string kFixtures = std::string(WR_TEST_SOURCE_DIR) + "/fixtures/";

// Runs the tool through the shell with stderr merged into stdout, so the returned text holds both
// streams. Returns the exit code, or -1 if the pipe cannot be opened or the process did not end
// through a normal exit.
int run(const std::string& args, std::string& out) {
    FILE* p = ::popen((std::string(WR_PNGDIFF) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    // The same string is reused across calls, so it is cleared first to hold only this run's
    // output.
    out.clear();
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose hands back a wait status, not the exit code, so it is decoded with WIFEXITED and
    // WEXITSTATUS.
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PngDiff, IdenticalPicturesExitZeroSilently) {
    std::string out;
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "png_rgb8.png", out), 0);
    EXPECT_EQ(out, "");
    // Different files, same pixels (16-bit samples cut to 8 bits).
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "png_rgb16.png", out), 0);
}

TEST(PngDiff, ReportsCountAndBoundingBox) {
    std::string out;
    // The palette picture differs from the RGB one only in the transparent pixel at (0, 0).
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "png_palette_trns.png", out), 1);
    // Exit code 1 means the pictures differ. The box is half-open, so 0,0-1,1 is the single pixel
    // at (0, 0).
    EXPECT_EQ(out, "1 pixels differ, box 0,0-1,1 (1x1)\n");
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "png_rgba8.png", out), 1);
    // Every pixel of the 5x3 picture differs here: 5 * 3 = 15, and the box covers the whole
    // picture.
    EXPECT_EQ(out, "15 pixels differ, box 0,0-5,3 (5x3)\n");
}

TEST(PngDiff, WritesAPictureOfTheDifferences) {
    // The file is deleted before the run so that a leftover from an earlier run cannot pass the
    // load below.
    const std::string out_path = std::string(WR_BINARY_DIR) + "/pngdiff_test_diff.png";
    std::remove(out_path.c_str());
    std::string out;
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "png_palette_trns.png --diff " + out_path, out), 1);
    plat::Bitmap* diff = plat::load_picture_file(out_path);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->pixels().row(0)[0] & 0xFFFFFFu, plat::rgb(255, 0, 0));       // the differing pixel
    // Pixels that match are written as green 255 >> 2 = 63. Masking off the fourth byte leaves
    // only the colour to compare.
    EXPECT_EQ(diff->pixels().row(0)[1] & 0xFFFFFFu, plat::rgb(0, 255 >> 2, 0));  // others dimmed
    plat::delete_object(diff);
    std::remove(out_path.c_str());
}

TEST(PngDiff, SizeMismatchAndUnreadableFiles) {
    std::string out;
    EXPECT_EQ(run(kFixtures + "png_rgb8.png " + kFixtures + "gif_frame.gif", out), 1);
    EXPECT_EQ(out, "sizes differ: 5x3 vs 8x6\n");
    // Exit code 2 covers a file that cannot be read and a wrong argument count. A size mismatch is
    // still exit code 1, with its own message.
    EXPECT_EQ(run(kFixtures + "png_rgb8.png /nonexistent.png", out), 2);
    EXPECT_EQ(run("only-one-argument", out), 2);
}

}  // namespace
#endif
