// artgen from outside: the pictures it writes are read back with the
// program's own decoders, as the skin reader and the launcher read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../skinner_skins/skin_test_util.h"
#include "platform/codec/picture.h"

namespace fs = std::filesystem;

namespace {

// status stays -1 when the tool could not be started; output gathers everything it printed.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Writes the source to dir/test.art and runs WR_ARTGEN with dir/out as the output directory.
// Standard error is merged into the pipe by 2>&1, so error messages land in output. status is
// pclose's wait status, which is nonzero when the tool fails.
ToolRun artgen(const fs::path& dir, const std::string& art) {
    const fs::path source = dir / "test.art";
    std::ofstream(source) << art;
    const std::string command = std::string(WR_ARTGEN) + " " + (dir / "out").string() + " " + source.string() + " 2>&1";
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    while (p && fgets(buffer, sizeof buffer, p)) r.output += buffer;
    r.status = p ? pclose(p) : -1;
    return r;
}

// The picture as 0xRRGGBB words, top row first; empty when it does not decode.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Drops the top byte so comparisons see only 0xRRGGBB, in row-major order.
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFFu; }
    // Alpha pictures are grey, so the low byte alone gives the opacity.
    unsigned grey(int x, int y) const { return at(x, y) & 0xFF; }
};

// Returns w = h = 0 and no pixels when the file does not decode. The bitmap is freed after its
// rows are copied.
Pixels load(const fs::path& file) {
    Pixels out;
    plat::Bitmap* b = plat::load_picture_file(file.string());
    if (!b) return out;
    const plat::PixelBuffer pb = b->pixels();
    out.w = pb.width;
    out.h = pb.height;
    for (int y = 0; y < pb.height; ++y)
        for (int x = 0; x < pb.width; ++x) out.px.push_back(pb.row(y)[x]);
    plat::delete_object(b);
    return out;
}

// Reads the 16-bit little-endian bits-per-pixel field at byte 28 of the BMP header; a short file
// leaves zeros and gives 0.
int bits_per_pixel(const fs::path& bmp) {
    std::ifstream in(bmp, std::ios::binary);
    char header[30] = {};
    in.read(header, sizeof header);
    return static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
}

}  // namespace

// On a red background, the blue square fills the left half. An opaque picture keeps exact colours
// and gets no _8 alpha file.
TEST(Artgen, OpaqueShapesKeepTheirColoursAndWriteNoAlphaPicture) {
    wrtest::TempDir t;
    const ToolRun r = artgen(t.path, "picture p 64 32 opaque #ff0000\n  rect 0 0 32 32 #0000ff\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Pixels p = load(fs::path(t.path) / "out" / "p.bmp");
    ASSERT_EQ(p.w, 64);
    ASSERT_EQ(p.h, 32);
    EXPECT_EQ(p.at(0, 0), 0x0000FFu);
    EXPECT_EQ(p.at(31, 31), 0x0000FFu);
    EXPECT_EQ(p.at(32, 0), 0xFF0000u);
    EXPECT_EQ(p.at(63, 31), 0xFF0000u);
    EXPECT_FALSE(fs::exists(fs::path(t.path) / "out" / "p_8.bmp"));
    // Two colours in long runs: the 8-bit run-length form is the smaller.
    EXPECT_EQ(bits_per_pixel(fs::path(t.path) / "out" / "p.bmp"), 8);
}

// The disc has centre (10, 10) and radius 8. The corner is fully transparent and the centre fully
// opaque. The x2 option adds a 40 × 40 alpha picture named d_x2_8.bmp.
TEST(Artgen, TransparentEdgesGoToTheAlphaPictureAndTheDoubleIsTwiceAsLarge) {
    wrtest::TempDir t;
    const ToolRun r = artgen(t.path, "picture d 20 20 x2\n  disc 10 10 8 #00ff00\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Pixels colour = load(fs::path(t.path) / "out" / "d.bmp");
    const Pixels alpha = load(fs::path(t.path) / "out" / "d_8.bmp");
    ASSERT_EQ(alpha.w, 20);
    EXPECT_EQ(colour.at(10, 10), 0x00FF00u);
    EXPECT_EQ(alpha.grey(10, 10), 255u);
    EXPECT_EQ(alpha.grey(0, 0), 0u);
    // The rim is anti-aliased: a pixel the circle cuts is partly opaque, and
    // keeps the shape's colour.
    EXPECT_GT(alpha.grey(15, 15), 0u);
    EXPECT_LT(alpha.grey(15, 15), 255u);
    EXPECT_EQ(colour.at(15, 15), 0x00FF00u);
    const Pixels twice = load(fs::path(t.path) / "out" / "d_x2_8.bmp");
    ASSERT_EQ(twice.w, 40);
    ASSERT_EQ(twice.h, 40);
    EXPECT_EQ(twice.grey(20, 20), 255u);
    EXPECT_EQ(twice.grey(1, 1), 0u);
}

// The group is drawn in group units and scaled where used. "units 100" maps 100 units onto the
// 40-pixel side, so the 50-wide rect covers columns 0..19 and all 40 rows.
TEST(Artgen, GroupsAreDrawnInUnitsAndPlacedWhereTheyAreUsed) {
    wrtest::TempDir t;
    const ToolRun r = artgen(t.path,
                             "define block\n  rect 0 0 50 100 #ffffff\nenddef\n"
                             "picture u 40 40 opaque #000000 units 100\n  use block\nend\n"
                             "picture v 40 40 opaque #000000\n  use block 20 0 0.2\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // Half the width in units of 100.
    const Pixels u = load(fs::path(t.path) / "out" / "u.bmp");
    EXPECT_EQ(u.at(19, 39), 0xFFFFFFu);
    EXPECT_EQ(u.at(20, 0), 0x000000u);
    // 50 x 100 magnified by 0.2 and moved right by 20: x 20..30, y 0..20.
    const Pixels v = load(fs::path(t.path) / "out" / "v.bmp");
    EXPECT_EQ(v.at(19, 5), 0x000000u);
    EXPECT_EQ(v.at(20, 5), 0xFFFFFFu);
    EXPECT_EQ(v.at(29, 19), 0xFFFFFFu);
    EXPECT_EQ(v.at(30, 5), 0x000000u);
    EXPECT_EQ(v.at(25, 20), 0x000000u);
}

// Only counts bright pixels, more than 40 with a low byte over 128; the letter shapes are not
// checked.
TEST(Artgen, TextIsDrawn) {
    wrtest::TempDir t;
    const ToolRun r =
        artgen(t.path, "picture s 60 24 opaque #000000\n  text 30 2 16 #ffffff center bold \"Way\"\nend\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Pixels p = load(fs::path(t.path) / "out" / "s.bmp");
    ASSERT_EQ(p.w, 60);
    int lit = 0;
    for (uint32_t c : p.px) lit += (c & 0xFF) > 128;
    EXPECT_GT(lit, 40);
}

// Each bad source must fail with a message naming the line or reason and leave no a.bmp. A fresh
// directory per case keeps earlier output from counting.
TEST(Artgen, MistakesNameTheirLineAndWriteNothingMore) {
    struct Case {
        const char* art;
        const char* message;
    } cases[] = {
        {"picture a 4 4\n  blob 1 2\nend\n", "line 2: unknown statement 'blob'"},
        {"picture a 4 4\n  rect 0 0 2 #ff0000\nend\n", "line 2: expected rect X Y W H C"},
        {"picture a 4 4\n  fill #ff00\nend\n", "line 2: expected fill C"},
        {"picture a 4 4\n", "picture a has no end"},
        {"picture ../a 4 4\nend\n", "a picture name is a plain file name"},
        {"picture a 0 4\nend\n", "sides 1..2048"},
        {"picture a 4 4\nend\npicture a 4 4\nend\n", "picture a drawn twice"},
        {"picture a 4 4\n  use nothing\nend\n", "use NAME [X Y FACTOR] of a group defined before"},
        {"picture a 4 4\n  text 0 0 9 #000000 left \"open\nend\n", "unclosed quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        wrtest::TempDir t;
        const ToolRun r = artgen(t.path, c.art);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(fs::path(t.path) / "out" / "a.bmp"));
    }
}
