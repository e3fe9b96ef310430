// The layer tools from the outside: mklayer writes a layer that layerinfo,
// an independent reader of the format (check_layer.py) and libjpeg's own
// djpeg accept, and a frame decoded by layerinfo shows the source picture.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "slategfx_test_util.h"

namespace {

using namespace sgtest;

using BitmapPtr = std::unique_ptr<plat::Bitmap, bool (*)(plat::GdiObject*)>;
// An empty pointer when load_png returns null, so the tests' ASSERT_TRUE checks catch an
// unreadable file.
BitmapPtr png(const std::string& path) { return BitmapPtr(load_png(path), plat::delete_object); }

// A binary PPM (P6) as djpeg writes it.
BitmapPtr read_ppm(const std::string& path) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Skips the single whitespace byte that follows maxval; without it every pixel would be read
    // one byte late.
    in.get();
    // Only 8-bit P6 is accepted; any other header gives an empty pointer.
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return BitmapPtr(nullptr, plat::delete_object);
    BitmapPtr b(plat::create_bitmap(w, h), plat::delete_object);
    // The stream holds the whole file, so its position is the offset of the first pixel byte.
    const size_t start = static_cast<size_t>(in.tellg());
    // A 256 x 200 image needs 153600 pixel bytes after the header; a shorter file gives an empty
    // pointer.
    if (bytes.size() < start + static_cast<size_t>(w) * h * 3) return BitmapPtr(nullptr, plat::delete_object);
    const plat::PixelBuffer p = b->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel (x, y) starts at start + (y * w + x) * 3, in R, G, B order.
            const uint8_t* s = &bytes[start + (static_cast<size_t>(y) * w + x) * 3];
            p.row(y)[x] = plat::rgb(s[0], s[1], s[2]);
        }
    return b;
}

TEST(LayerTools, GridOfTwelveFramesThroughEveryReader) {
    TempDir dir;
    const std::string layer =
        mklayer(dir, "t.layer", "--grid 4x3 --frame 256x200 --quality 90 --write-source '" + dir.file("src.png") + "'");
    ASSERT_FALSE(layer.empty());

    std::string out;
    ASSERT_EQ(run(std::string(WR_LAYERINFO) + " '" + layer + "' --frame 9 --png '" + dir.file("f9.png") + "'", &out), 0)
        << out;
    EXPECT_NE(out.find("layer_type: 2001\n"), std::string::npos) << out;
    EXPECT_NE(out.find("latitude: 55.74 .. 55.76\n"), std::string::npos) << out;
    EXPECT_NE(out.find("longitude: 37.6 .. 37.63\n"), std::string::npos) << out;
    // 4 columns of 256 make 1024 and 3 rows of 200 make 600.
    EXPECT_NE(out.find("picture: 1024 x 600\n"), std::string::npos) << out;
    EXPECT_NE(out.find("grid: 4 columns x 3 rows of 256 x 200\n"), std::string::npos) << out;
    EXPECT_NE(out.find("valid: yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("valid frames=12 width=1024 height=600\n"), std::string::npos) << out;
    // Twelve frames, all ok; the file is header + table + bodies.
    const std::regex frame_line("frame (\\d+): column (\\d+) row (\\d+) offset (\\d+) size (\\d+) ok\n");
    long long bodies = 0;
    int frames = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), frame_line); it != std::sregex_iterator(); ++it) {
        // Frames come in row-major order: frame n is column n % 4 and row n / 4, so frame 9 is
        // column 1, row 2.
        EXPECT_EQ(std::stoi((*it)[1]), frames);
        EXPECT_EQ(std::stoi((*it)[2]), frames % 4);
        EXPECT_EQ(std::stoi((*it)[3]), frames / 4);
        // Bodies lie back to back after a 276-byte header and a 96-byte table (12 entries of 8
        // bytes): each offset is 372 plus the sizes of all earlier frames.
        EXPECT_EQ(std::stoll((*it)[4]), 276 + 96 + bodies);
        bodies += std::stoll((*it)[5]);
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    // The file size equals the last body's end, so nothing trails the bodies.
    EXPECT_EQ(static_cast<long long>(read_bytes(layer).size()), 276 + 96 + bodies);

    // A reader written from the format's table alone, and djpeg on frame 9's body.
    ASSERT_STRNE(WR_DJPEG, "") << "djpeg is missing: run scripts/install-deps";
    // check_layer.py copies frame 9's body into body9.jpg; on a nonzero exit its output is shown.
    ASSERT_EQ(run("python3 '" + std::string(WR_TEST_SOURCE_DIR) + "/check_layer.py' '" + layer + "' --extract 9 '" +
                      dir.file("body9.jpg") + "'",
                  &out),
              0)
        << out;
    ASSERT_EQ(
        run(std::string(WR_DJPEG) + " -ppm -outfile '" + dir.file("f9.ppm") + "' '" + dir.file("body9.jpg") + "'"), 0);
    BitmapPtr by_djpeg = read_ppm(dir.file("f9.ppm"));
    BitmapPtr by_layerinfo = png(dir.file("f9.png"));
    BitmapPtr source = png(dir.file("src.png"));
    ASSERT_TRUE(by_djpeg && by_layerinfo && source);
    ASSERT_EQ(by_layerinfo->width(), 256);
    ASSERT_EQ(by_layerinfo->height(), 200);
    ASSERT_EQ(by_djpeg->width(), 256);
    // The same decoder settings as libjpeg's own front end: the same pixels.
    EXPECT_GE(psnr(by_layerinfo->pixels(), 0, 0, by_djpeg->pixels(), 0, 0, 256, 200), 99);
    // Frame 9 (column 1, row 2) is the source's region from (256, 400), within JPEG error.
    EXPECT_GT(psnr(by_layerinfo->pixels(), 0, 0, source->pixels(), 256, 400, 256, 200), 28);
}

// The corner markers: djpeg finds each frame's own colour in its top-left
// corner (frame i of set S: k = 32 S + i, levels 20, 90, 160, 230 by k's
// base-4 digits), and the pattern beyond the marker.
TEST(LayerTools, EveryFrameCarriesItsOwnCornerMarker) {
    ASSERT_STRNE(WR_DJPEG, "") << "djpeg is missing: run scripts/install-deps";
    TempDir dir;
    for (int set : {0, 1}) {
        const std::string layer = mklayer(dir, "m" + std::to_string(set) + ".layer",
                                          "--grid 3x2 --frame 64x48 --quality 90 --markers " + std::to_string(set));
        ASSERT_FALSE(layer.empty());
        const std::vector<uint8_t> bytes = read_bytes(layer);
        for (int i = 0; i < 6; ++i) {
            const std::string body = dir.file("b.jpg"), ppm = dir.file("b.ppm");
            // Table entry i is 8 bytes at kTable + 8 i: the offset, then the size.
            const int32_t offset = get_i32(bytes, kTable + 8 * i), size = get_i32(bytes, kTable + 8 * i + 4);
            // Checked first, so the slice below never reads past the file.
            ASSERT_LE(static_cast<size_t>(offset) + size, bytes.size());
            write_bytes(body, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size));
            ASSERT_EQ(run(std::string(WR_DJPEG) + " -ppm -outfile '" + ppm + "' '" + body + "'"), 0);
            BitmapPtr frame = read_ppm(ppm);
            ASSERT_TRUE(frame);
            const int levels[4] = {20, 90, 160, 230}, k = 32 * set + i;
            // For set 1 and frame 2, k = 34: 34 % 4 = 2 gives 160, 8 % 4 = 0 gives 20, and 2 % 4 =
            // 2 gives 160, so the wanted colour is (160, 20, 160).
            const int want[3] = {levels[k % 4], levels[(k / 4) % 4], levels[(k / 16) % 4]};
            // Each of the three points must show the marker colour within 12 per channel, which
            // allows for JPEG error.
            for (const plat::Point at : {plat::Point{8, 8}, plat::Point{24, 24}, plat::Point{4, 27}}) {
                const uint32_t c = frame->pixels().row(at.y)[at.x];
                const int got[3] = {static_cast<int>(plat::red_of(c)), static_cast<int>(plat::green_of(c)),
                                    static_cast<int>(plat::blue_of(c))};
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(got[ch], want[ch], 12)
                        << "set " << set << " frame " << i << " at " << at.x << "," << at.y << " channel " << ch;
            }
        }
    }
}

TEST(LayerTools, PicturesArePaddedToWholeFrames) {
    TempDir dir;
    BitmapPtr picture(plat::create_bitmap(300, 250), plat::delete_object);
    const plat::PixelBuffer p = picture->pixels();
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 300; ++x) p.row(y)[x] = plat::rgb(40, 80, 120);
    ASSERT_TRUE(plat::write_png(dir.file("in.png"), p));
    const std::string layer =
        mklayer(dir, "padded.layer",
                "-i '" + dir.file("in.png") + "' --frame 256x200 --bbox 10,20,11,21 --write-source '" +
                    dir.file("padded.png") + "'");
    ASSERT_FALSE(layer.empty());
    std::string out;
    ASSERT_EQ(run(std::string(WR_LAYERINFO) + " '" + layer + "'", &out), 0) << out;
    // 300 columns round up to 2 frames of 256 (512), and 250 rows to 2 of 200 (400), giving 4
    // frames.
    EXPECT_NE(out.find("valid frames=4 width=512 height=400\n"), std::string::npos) << out;
    EXPECT_NE(out.find("latitude: 20 .. 21\n"), std::string::npos) << out;
    BitmapPtr padded = png(dir.file("padded.png"));
    ASSERT_TRUE(padded);
    // The mask keeps only the colour bits. Column 299 is the last source column; column 300 and
    // row 250 lie in the white padding.
    EXPECT_EQ(padded->pixels().row(100)[299] & 0xFFFFFFu, plat::rgb(40, 80, 120));
    EXPECT_EQ(padded->pixels().row(100)[300] & 0xFFFFFFu, plat::rgb(255, 255, 255));
    EXPECT_EQ(padded->pixels().row(250)[10] & 0xFFFFFFu, plat::rgb(255, 255, 255));

    // Refusals: no output named, a frame the decoder would refuse, an unreadable picture.
    EXPECT_EQ(run(std::string(WR_MKLAYER) + " --grid 1x1 2>/dev/null"), 2);
    EXPECT_EQ(
        run(std::string(WR_MKLAYER) + " --grid 1x1 --frame 10001x10 -o '" + dir.file("x.layer") + "' 2>/dev/null"), 2);
    EXPECT_EQ(run(std::string(WR_MKLAYER) + " -i '" + dir.file("missing.png") + "' -o '" + dir.file("x.layer") +
                  "' 2>/dev/null"),
              2);
}

TEST(LayerTools, LayerinfoReportsBadLayers) {
    TempDir dir;
    const std::string layer = mklayer(dir, "t.layer", "--grid 2x2 --frame 64x48");
    ASSERT_FALSE(layer.empty());
    std::vector<uint8_t> bytes = read_bytes(layer);
    // Frame 2's size becomes 16777216 bytes, far beyond this small file.
    put_i32(bytes, kTable + 8 * 2 + 4, 1 << 24);  // frame 2 runs past the end
    put_i32(bytes, kMaxLat, 0);
    // 200.0 is outside [-180, 180].
    put_f64(bytes, kMaxLat, 200.0);
    write_bytes(dir.file("bad.layer"), bytes);
    std::string out;
    // Status 1 marks a layer that parses but has invalid parts; status 2 (below) marks a file that
    // is not a layer.
    EXPECT_EQ(run(std::string(WR_LAYERINFO) + " '" + dir.file("bad.layer") + "'", &out), 1);
    EXPECT_NE(out.find("frame 2: column 0 row 1 offset"), std::string::npos) << out;
    EXPECT_NE(out.find("body runs past the end of the file"), std::string::npos) << out;
    EXPECT_NE(out.find("valid: no, a bound lies outside [-180, 180]"), std::string::npos) << out;
    // Frame 2 is left out of the valid frame count, so 3 of the 4 frames remain.
    EXPECT_NE(out.find("valid frames=3 "), std::string::npos) << out;

    // Cut inside the frame table: not a layer at all.
    bytes.resize(276 + 20);
    write_bytes(dir.file("cut.layer"), bytes);
    EXPECT_EQ(run(std::string(WR_LAYERINFO) + " '" + dir.file("cut.layer") + "' 2>/dev/null", &out), 2);
}

}  // namespace
