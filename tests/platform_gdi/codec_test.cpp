// Picture decoding: a fixture of every format and depth decodes to the known
// pattern, and damaged or hostile files are refused with a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_faults.h"
#include "tests/support/param_name.h"
#include "tests/support/temp_dir.h"

namespace {

using plat::rgb;

// Fixture folder under the source tree. Every path below is this prefix plus a file name, so
// load_picture_file and read_file always see the same bytes.
const std::string kFixtures = std::string(WR_TEST_SOURCE_DIR) + "/fixtures/";

// Reads a whole file as bytes. A missing or unreadable file gives an empty vector rather than an
// error, which is why the damage tests assert the result is not empty before editing it.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 5x3 pattern every lossless fixture shows (see fixtures/make_fixtures.cpp).
const uint32_t kPattern[3][5] = {
    {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255), rgb(0, 0, 0)},
    {rgb(10, 20, 30), rgb(200, 100, 50), rgb(128, 128, 128), rgb(255, 255, 0), rgb(0, 255, 255)},
    {rgb(255, 0, 255), rgb(1, 2, 3), rgb(254, 253, 252), rgb(0, 128, 255), rgb(255, 128, 0)},
};

// Fixture pixel at column x (0..4) and row y (0..2) of the pattern; coordinates outside that range
// are not checked.
uint32_t pattern(int x, int y) { return kPattern[y][x]; }
// Two-colour checkerboard expected from the 1-bit BMP, whose two-entry palette can't hold the full
// pattern. Even x + y gives rgb(10, 20, 30) and odd gives rgb(200, 100, 50).
uint32_t checker(int x, int y) { return ((x + y) & 1) ? rgb(200, 100, 50) : rgb(10, 20, 30); }
// n-bit channel stored from 8 bits and scaled back to 8 bits.
unsigned requant(unsigned v, int bits) {
    // Largest value an n-bit field can hold: 31 for 5 bits, 63 for 6.
    const unsigned max = (1u << bits) - 1;
    // Keeps the top n bits, then scales them back to 0..255, rounding to nearest by adding half
    // the divisor. For 200 at 5 bits: 200 >> 3 = 25, and (25*255 + 15)/31 = 206. The value 255
    // maps back to 255 and 0 to 0.
    return ((v >> (8 - bits)) * 255 + max / 2) / max;
}
// Expected colour of the 5-5-5 BMP, with each channel cut to 5 bits and scaled back.
uint32_t pattern555(int x, int y) {
    uint32_t c = pattern(x, y);
    return rgb(requant(plat::red_of(c), 5), requant(plat::green_of(c), 5), requant(plat::blue_of(c), 5));
}
// Same for 5-6-5, where green keeps 6 bits. The green 100 of rgb(200, 100, 50) becomes (25*255 +
// 31)/63 = 101.
uint32_t pattern565(int x, int y) {
    uint32_t c = pattern(x, y);
    return rgb(requant(plat::red_of(c), 5), requant(plat::green_of(c), 6), requant(plat::blue_of(c), 5));
}
// PNGs without alpha decode with the fourth byte set to 0xFF, while BMPs leave it 0.
uint32_t opaque_pattern(int x, int y) { return pattern(x, y) | 0xFF000000u; }
// Alpha for the RGBA fixtures is x*50 + y. It runs from 0 at (0,0) to 202 at (4,2), so it always
// fits in the top byte.
uint32_t alpha_pattern(int x, int y) { return pattern(x, y) | (static_cast<uint32_t>(x * 50 + y) << 24); }
// Only the top-left pixel reads as transparent (alpha 0); every other pixel is opaque.
uint32_t palette_trns(int x, int y) { return pattern(x, y) | (x == 0 && y == 0 ? 0u : 0xFF000000u); }
uint32_t grey8(int x, int y) {
    // Grey ramp x*60 + y*7 kept to 8 bits, reaching 254 at (4,2). The pixel is opaque because the
    // fixture carries no alpha.
    unsigned g = (x * 60 + y * 7) & 0xFF;
    return rgb(g, g, g) | 0xFF000000u;
}
// 1-bit grey: odd x + y is opaque white, even is opaque black.
uint32_t grey1(int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; }
// Combines the grey ramp of grey8 with the alpha of alpha_pattern. The 16-bit grey-and-alpha
// fixture must reduce to exactly these 8-bit values.
uint32_t grey_alpha(int x, int y) {
    unsigned g = (x * 60 + y * 7) & 0xFF;
    return rgb(g, g, g) | (static_cast<uint32_t>(x * 50 + y) << 24);
}

// One lossless fixture: its file name, the full picture size the decoder must report, and the
// colour function checked over its 5x3 area.
struct LosslessCase {
    const char* file;
    int width, height;
    std::function<uint32_t(int, int)> expected;  // full 32-bit word, at (x, y) of the 5x3 area
    int ox = 0, oy = 0;                          // where the 5x3 area starts
};

// Parameterised by LosslessCase; each instance tests one fixture file.
class LosslessFixture : public ::testing::TestWithParam<LosslessCase> {};

// A full decode and a header-only size read must agree on the size. The result must be a 32-bit
// top-down bitmap whatever the source depth, and every pixel of the 5x3 area must match the
// expected word, alpha byte included.
TEST_P(LosslessFixture, DecodesToTheKnownPixels) {
    const LosslessCase& c = GetParam();
    std::string error;
    plat::Bitmap* b = plat::load_picture_file(kFixtures + c.file, &error);
    ASSERT_NE(b, nullptr) << c.file << ": " << error;
    EXPECT_EQ(b->width(), c.width);
    EXPECT_EQ(b->height(), c.height);
    // The size reads from the headers alone.
    const std::vector<uint8_t> bytes = read_file(kFixtures + c.file);
    int w = 0, h = 0;
    // Only the first kPictureHeadBytes are passed (or the whole file if it is shorter), so the
    // size must come from headers within that prefix.
    ASSERT_TRUE(plat::read_picture_size(bytes.data(), std::min(bytes.size(), plat::kPictureHeadBytes), w, h, &error))
        << c.file << ": " << error;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(b->bits_per_pixel(), 32);
    // Rows are indexed top first whatever the file's own row order. That lets bottom-up and
    // top-down BMPs be compared against the same pattern.
    EXPECT_TRUE(b->top_down());
    plat::PixelBuffer p = b->pixels();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(p.row(c.oy + y)[c.ox + x], c.expected(x, y)) << c.file << " at " << x << "," << y;
    // Bitmaps from the decoders are released with delete_object.
    plat::delete_object(b);
}

// The name generator turns each fixture file name into a test name through param_name.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessFixture,
    ::testing::Values(
        LosslessCase{"bmp1.bmp", 5, 3, checker}, LosslessCase{"bmp4.bmp", 5, 3, pattern},
        LosslessCase{"bmp8.bmp", 5, 3, pattern}, LosslessCase{"bmp8_core.bmp", 5, 3, pattern},
        LosslessCase{"bmp8_rle.bmp", 5, 3, pattern}, LosslessCase{"bmp4_rle.bmp", 5, 3, pattern},
        LosslessCase{"bmp16.bmp", 5, 3, pattern555}, LosslessCase{"bmp16_565.bmp", 5, 3, pattern565},
        LosslessCase{"bmp24.bmp", 5, 3, pattern}, LosslessCase{"bmp24_topdown.bmp", 5, 3, pattern},
        LosslessCase{"bmp24_v5.bmp", 5, 3, pattern},
        // The fourth byte of a 32-bit BMP is not alpha: it reads as 0.
        LosslessCase{"bmp32.bmp", 5, 3, pattern}, LosslessCase{"bmp32_fields.bmp", 5, 3, pattern},
        LosslessCase{"png_rgb8.png", 5, 3, opaque_pattern}, LosslessCase{"png_rgba8.png", 5, 3, alpha_pattern},
        LosslessCase{"png_rgb16.png", 5, 3, opaque_pattern}, LosslessCase{"png_rgba_adam7.png", 5, 3, alpha_pattern},
        LosslessCase{"png_palette_trns.png", 5, 3, palette_trns}, LosslessCase{"png_gray8.png", 5, 3, grey8},
        LosslessCase{"png_gray1.png", 5, 3, grey1}, LosslessCase{"png_gray_alpha16.png", 5, 3, grey_alpha},
        // GIF: an 8x6 screen, the pattern as a frame at (2, 1); a second frame is ignored.
        LosslessCase{"gif_frame.gif", 8, 6, pattern, 2, 1}, LosslessCase{"gif_interlaced.gif", 8, 6, pattern, 2, 1}),
    [](const ::testing::TestParamInfo<LosslessCase>& info) { return wrtest::param_name(info.param.file); });

// The GIF screen is 8x6, and its first frame covers only x 2..6 and y 1..3. All three probed
// pixels lie outside that frame.
TEST(GifDecode, AreaOutsideTheFirstFrameHasTheBackgroundColour) {
    plat::Bitmap* b = plat::load_picture_file(kFixtures + "gif_frame.gif");
    ASSERT_NE(b, nullptr);
    plat::PixelBuffer p = b->pixels();
    // Background index 4 of the global table is black; the second frame (all index 15) never shows.
    EXPECT_EQ(p.row(0)[0], rgb(0, 0, 0));
    EXPECT_EQ(p.row(5)[7], rgb(0, 0, 0));
    EXPECT_EQ(p.row(4)[1], rgb(0, 0, 0));
    plat::delete_object(b);
}

// With keep_alpha off, the RGBA fixture's colours come through with the top byte 0. They therefore
// equal the plain pattern rather than alpha_pattern.
TEST(PngDecode, KeepAlphaFalseClearsTheFourthByte) {
    auto bytes = read_file(kFixtures + "png_rgba8.png");
    plat::DecodeOptions o;
    o.keep_alpha = false;
    // The error pointer is null, so the decoder must work without a place to put a reason.
    plat::Bitmap* b = plat::decode_png(bytes.data(), bytes.size(), nullptr, o);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(b->pixels().row(y)[x], pattern(x, y));
    plat::delete_object(b);
}

// The JPEG fixtures are 16x8: two flat 8x8 blocks side by side.
struct JpegCase {
    const char* file;
    uint32_t left, right;  // the colours of the two 8x8 blocks
};

class JpegFixture : public ::testing::TestWithParam<JpegCase> {};

// Lossy data can't be compared exactly, so one pixel inside each block is checked against that
// block's colour within a tolerance.
TEST_P(JpegFixture, BlocksKeepTheirColourWithinTheLossOfCompression) {
    const JpegCase& c = GetParam();
    std::string error;
    plat::Bitmap* b = plat::load_picture_file(kFixtures + c.file, &error);
    ASSERT_NE(b, nullptr) << error;
    ASSERT_EQ(b->width(), 16);
    ASSERT_EQ(b->height(), 8);
    const std::vector<uint8_t> bytes = read_file(kFixtures + c.file);
    int w = 0, h = 0;
    // Unlike the lossless test, the size reader here gets the whole file.
    ASSERT_TRUE(plat::read_picture_size(bytes.data(), bytes.size(), w, h, &error)) << error;
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    // True when the alpha byte is 0 and each channel is within 12 of the expected one. An expected
    // 255 passes at 250 and fails at 240.
    auto near = [](uint32_t a, uint32_t e) {
        auto d = [](unsigned p, unsigned q) { return p > q ? p - q : q - p; };
        return (a >> 24) == 0 && d(plat::red_of(a), plat::red_of(e)) <= 12 &&
               d(plat::green_of(a), plat::green_of(e)) <= 12 && d(plat::blue_of(a), plat::blue_of(e)) <= 12;
    };
    // Row 4, columns 3 and 12, lie inside the left and right blocks, away from the shared block
    // edge.
    EXPECT_TRUE(near(b->pixels().row(4)[3], c.left)) << std::hex << b->pixels().row(4)[3];
    EXPECT_TRUE(near(b->pixels().row(4)[12], c.right)) << std::hex << b->pixels().row(4)[12];
    plat::delete_object(b);
}

// The CMYK and progressive files carry the same red and blue blocks as the baseline RGB file. Each
// colour path must therefore land on the same colours.
INSTANTIATE_TEST_SUITE_P(Kinds, JpegFixture,
                         ::testing::Values(JpegCase{"jpeg_rgb.jpg", rgb(255, 0, 0), rgb(0, 0, 255)},
                                           JpegCase{"jpeg_gray.jpg", rgb(40, 40, 40), rgb(220, 220, 220)},
                                           JpegCase{"jpeg_cmyk.jpg", rgb(255, 0, 0), rgb(0, 0, 255)},
                                           JpegCase{"jpeg_progressive.jpg", rgb(255, 0, 0), rgb(0, 0, 255)}));

// ------------------------------------------------------------ damaged files

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Little-endian 32-bit store, the layout of BMP fields. The vector must already hold at least
    // at + 4 bytes.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
    // Little-endian 16-bit store, used for BMP and GIF fields.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Big-endian 32-bit store, used for PNG fields.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Rewrites the CRC of the PNG chunk starting at `at` so that only the field change is "wrong".
void fix_png_crc(std::vector<uint8_t>& b, size_t at);

// One damaged-file case: the test name, the source fixture, and an edit applied to its bytes in
// place.
struct DamagedCase {
    const char* name;
    const char* fixture;
    std::function<void(std::vector<uint8_t>&)> damage;
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

// Every damage must make decode_picture return null and give a non-empty reason.
TEST_P(DamagedFile, IsRefusedWithAReason) {
    const DamagedCase& c = GetParam();
    std::vector<uint8_t> bytes = read_file(kFixtures + c.fixture);
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    // A copy of exactly the damaged size, so that ASan sees any read past the end.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    std::string error;
    plat::Bitmap* b = plat::decode_picture(exact.data(), exact.size(), &error);
    EXPECT_EQ(b, nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    // Frees the bitmap if the decoder accepted the input, so a failing case doesn't leak.
    if (b) plat::delete_object(b);
}

// Cuts the file to its first n bytes. A file already shorter is left as it is.
auto truncate_to(size_t n) {
    return [n](std::vector<uint8_t>& b) { b.resize(std::min(n, b.size())); };
}
auto truncate_by(size_t n) {
    // Drops the last n bytes, down to an empty file when n is at least the length.
    return [n](std::vector<uint8_t>& b) { b.resize(b.size() > n ? b.size() - n : 0); };
}

// BMP edits use the standard header offsets: pixel offset at 10, header size 14, width 18, height
// 22, planes 26, depth 28, compression 30, palette count 46, and for bmp16_565 the first colour
// mask at 54. GIF edits set the screen width at 6 and height at 8. PNG edits set the IHDR width at
// 16 and height at 20; where the CRC is rewritten after the edit, only the field itself is at
// fault.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(
        DamagedCase{"bmp_header_only", "bmp24.bmp", truncate_to(20)},
        DamagedCase{"bmp_truncated_info", "bmp24.bmp", truncate_to(40)},
        DamagedCase{"bmp_truncated_pixels", "bmp24.bmp", truncate_by(5)},
        DamagedCase{"bmp_truncated_palette", "bmp8.bmp", truncate_to(14 + 40 + 20)},
        DamagedCase{"bmp_zero_width", "bmp24.bmp", [](auto& b) { put32(b, 18, 0); }},
        DamagedCase{"bmp_zero_height", "bmp24.bmp", [](auto& b) { put32(b, 22, 0); }},
        DamagedCase{"bmp_negative_width", "bmp24.bmp", [](auto& b) { put32(b, 18, static_cast<uint32_t>(-5)); }},
        DamagedCase{"bmp_min_int_height", "bmp24.bmp", [](auto& b) { put32(b, 22, 0x80000000u); }},
        DamagedCase{"bmp_huge_dimensions", "bmp24.bmp",
                    [](auto& b) { put32(b, 18, 10000); put32(b, 22, 10000); }},
        DamagedCase{"bmp_too_wide", "bmp1.bmp", [](auto& b) { put32(b, 18, 20000); }},
        DamagedCase{"bmp_offset_beyond_end", "bmp24.bmp", [](auto& b) { put32(b, 10, 0x7FFFFFF0u); }},
        DamagedCase{"bmp_offset_inside_header", "bmp24.bmp", [](auto& b) { put32(b, 10, 20); }},
        DamagedCase{"bmp_offset_into_palette", "bmp8.bmp", [](auto& b) { put32(b, 10, 14 + 40 + 8); }},
        DamagedCase{"bmp_palette_count_too_big", "bmp8.bmp", [](auto& b) { put32(b, 46, 300); }},
        DamagedCase{"bmp_palette_count_beyond_depth", "bmp4.bmp", [](auto& b) { put32(b, 46, 17); }},
        DamagedCase{"bmp_palette_count_beyond_file", "bmp8.bmp", [](auto& b) { put32(b, 46, 256); }},
        DamagedCase{"bmp_bad_depth", "bmp24.bmp", [](auto& b) { put16(b, 28, 7); }},
        DamagedCase{"bmp_zero_depth", "bmp24.bmp", [](auto& b) { put16(b, 28, 0); }},
        DamagedCase{"bmp_two_planes", "bmp24.bmp", [](auto& b) { put16(b, 26, 2); }},
        DamagedCase{"bmp_jpeg_compression", "bmp8.bmp", [](auto& b) { put32(b, 30, 4); }},
        DamagedCase{"bmp_rle8_on_24_bit", "bmp24.bmp", [](auto& b) { put32(b, 30, 1); }},
        DamagedCase{"bmp_rle_truncated", "bmp8_rle.bmp", truncate_by(6)},
        DamagedCase{"bmp_rle_literal_beyond_end", "bmp4_rle.bmp", [](auto& b) { b[b.size() - 2] = 0; b.back() = 200; }},
        DamagedCase{"bmp_rle_top_down", "bmp8_rle.bmp", [](auto& b) { put32(b, 22, static_cast<uint32_t>(-3)); }},
        DamagedCase{"bmp_unknown_header_size", "bmp24.bmp", [](auto& b) { put32(b, 14, 99); }},
        DamagedCase{"bmp_header_size_beyond_file", "bmp24.bmp", [](auto& b) { put32(b, 14, 124); }},
        DamagedCase{"bmp_overlapping_masks", "bmp16_565.bmp", [](auto& b) { put32(b, 54, 0x0FE0); }},
        DamagedCase{"bmp_split_mask", "bmp16_565.bmp", [](auto& b) { put32(b, 54, 0xA800); }},
        DamagedCase{"bmp_fields_on_24_bit", "bmp24.bmp", [](auto& b) { put32(b, 30, 3); }},
        DamagedCase{"gif_header_only", "gif_frame.gif", truncate_to(13)},
        DamagedCase{"gif_truncated_in_palette", "gif_frame.gif", truncate_to(30)},
        DamagedCase{"gif_truncated_in_pixels", "gif_frame.gif", truncate_to(76)},
        DamagedCase{"gif_zero_screen", "gif_frame.gif", [](auto& b) { put16(b, 6, 0); }},
        DamagedCase{"gif_largest_screen_truncated", "gif_frame.gif",
                    [](auto& b) { put16(b, 6, 10000); put16(b, 8, 10000); b.resize(76); }},
        DamagedCase{"gif_huge_screen", "gif_frame.gif", [](auto& b) { put16(b, 6, 60000); put16(b, 8, 60000); }},
        DamagedCase{"gif_no_colour_table", "gif_frame.gif",
                    [](auto& b) {
                        // Drop the global table flag and its 48 bytes; the frame has no local table.
                        b[10] &= 0x7F;
                        // Offset 13 is the end of the GIF header plus the screen descriptor, where
                        // the global table starts.
                        b.erase(b.begin() + 13, b.begin() + 13 + 48);
                    }},
        DamagedCase{"png_signature_only", "png_rgb8.png", truncate_to(8)},
        DamagedCase{"png_truncated_ihdr", "png_rgb8.png", truncate_to(20)},
        DamagedCase{"png_truncated_data", "png_rgb8.png", truncate_by(20)},
        DamagedCase{"png_bad_crc", "png_rgb8.png", [](auto& b) { b[29] ^= 0xFF; }},
        DamagedCase{"png_huge_dimensions", "png_rgb8.png",
                    [](auto& b) { put32be(b, 16, 100000); put32be(b, 20, 100000); fix_png_crc(b, 8); }},
        DamagedCase{"png_zero_width", "png_rgb8.png", [](auto& b) { put32be(b, 16, 0); fix_png_crc(b, 8); }},
        DamagedCase{"png_corrupt_pixels", "png_rgb8.png",
                    [](auto& b) {
                        // Flip bytes inside the compressed data, keeping the chunk CRC right.
                        for (size_t i = 33 + 8 + 2; i < 33 + 8 + 12; ++i) b[i] ^= 0x5A;
                        // Offset 33 is the chunk that follows the signature and IHDR (8 + 12 +
                        // 13). The flipped range starts two bytes into its data, past the zlib
                        // stream header, and covers ten bytes.
                        fix_png_crc(b, 33);
                    }},
        DamagedCase{"jpeg_soi_only", "jpeg_rgb.jpg", truncate_to(4)},
        DamagedCase{"jpeg_truncated_half", "jpeg_rgb.jpg", [](auto& b) { b.resize(b.size() / 2); }},
        DamagedCase{"jpeg_truncated_before_end", "jpeg_progressive.jpg", truncate_by(40)},
        DamagedCase{"jpeg_garbage_after_soi", "jpeg_rgb.jpg",
                    [](auto& b) { for (size_t i = 3; i < 40 && i < b.size(); ++i) b[i] = 0x11; }},
        DamagedCase{"not_a_picture", "bmp24.bmp", [](auto& b) { b[0] = 'X'; }},
        DamagedCase{"empty", "bmp24.bmp", truncate_to(0)}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// Declared here for the size test below; it is defined further on, next to the claim tests.
void set_jpeg_size(std::vector<uint8_t>& b, unsigned width, unsigned height);

// Headers that give no usable size are refused by the size reader as the
// decoder refuses them, each with a reason.
TEST(PictureSize, DamagedHeadersAreRefusedWithAReason) {
    // These cases mirror part of the DamagedFile table. They add damage that only a header reader
    // meets first, such as a first chunk other than IHDR.
    struct Case {
        const char* name;
        const char* fixture;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"bmp_header_only", "bmp24.bmp", truncate_to(20)},
        {"bmp_zero_width", "bmp24.bmp", [](auto& b) { put32(b, 18, 0); }},
        {"bmp_min_int_height", "bmp24.bmp", [](auto& b) { put32(b, 22, 0x80000000u); }},
        {"bmp_too_wide", "bmp1.bmp", [](auto& b) { put32(b, 18, 20000); }},
        {"bmp_bad_depth", "bmp24.bmp", [](auto& b) { put16(b, 28, 7); }},
        {"bmp_unknown_header_size", "bmp24.bmp", [](auto& b) { put32(b, 14, 99); }},
        {"gif_screen_cut", "gif_frame.gif", truncate_to(9)},
        {"gif_zero_screen", "gif_frame.gif", [](auto& b) { put16(b, 6, 0); }},
        {"gif_huge_screen", "gif_frame.gif", [](auto& b) { put16(b, 6, 60000); }},
        {"png_truncated_ihdr", "png_rgb8.png", truncate_to(20)},
        {"png_zero_width", "png_rgb8.png", [](auto& b) { put32be(b, 16, 0); }},
        {"png_huge_dimensions", "png_rgb8.png", [](auto& b) { put32be(b, 16, 0x80000000u); }},
        {"png_other_chunk_first", "png_rgb8.png", [](auto& b) { b[12] = 'X'; }},
        {"jpeg_soi_only", "jpeg_rgb.jpg", truncate_to(4)},
        {"jpeg_garbage_after_soi", "jpeg_rgb.jpg",
         [](auto& b) {
             // Unlike the DamagedFile case of the same name, every byte from offset 3 to the end
             // is overwritten, not just the first 40.
             for (size_t i = 3; i < b.size(); ++i) b[i] = 0x11;
         }},
        {"jpeg_segment_beyond_end", "jpeg_rgb.jpg",
         [](auto& b) {
             // With the first marker after the start of image at offset 2, bytes 4 and 5 are its
             // segment length; this sets it to 65535.
             b[4] = 0xFF;
             b[5] = 0xFF;
         }},
        {"jpeg_huge_frame", "jpeg_rgb.jpg", [](auto& b) { set_jpeg_size(b, 60000, 60000); }},
        {"not_a_picture", "bmp24.bmp", [](auto& b) { b[0] = 'X'; }},
        {"empty", "bmp24.bmp", truncate_to(0)},
    };
    // For each case the size reader must refuse with a reason and leave w untouched. The full
    // decoder must refuse as well, so the two never disagree on a header.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = read_file(kFixtures + c.fixture);
        ASSERT_FALSE(bytes.empty()) << c.name;
        c.damage(bytes);
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        // Starting at -1 shows whether the reader wrote a width before it failed.
        int w = -1, h = -1;
        std::string error;
        EXPECT_FALSE(plat::read_picture_size(exact.data(), exact.size(), w, h, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        // No error pointer is passed here; only refusal matters.
        plat::Bitmap* b = plat::decode_picture(exact.data(), exact.size());
        EXPECT_EQ(b, nullptr) << c.name << ": the decoder takes what the size reader refuses";
        if (b) plat::delete_object(b);
    }
    // Limits in DecodeOptions apply to the size reader as well. The 5x3 bmp24 is refused when
    // max_height is 2, and a null error pointer is accepted.
    plat::DecodeOptions small;
    small.max_height = 2;
    const std::vector<uint8_t> bmp = read_file(kFixtures + "bmp24.bmp");
    int w = 0, h = 0;
    EXPECT_FALSE(plat::read_picture_size(bmp.data(), bmp.size(), w, h, nullptr, small));
}

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, a start value of all ones and a final
// inversion; this is the checksum PNG chunks carry. Each byte is folded into the low bits, then
// shifted out one bit at a time.
uint32_t crc32_of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XOR-ed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A chunk is a 4-byte big-endian length, a 4-byte type, the data, then a CRC over type plus data.
// For IHDR at 8 with length 13, the CRC goes at 8 + 8 + 13 = 29, the byte png_bad_crc flips.
void fix_png_crc(std::vector<uint8_t>& b, size_t at) {
    const uint32_t len = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    // The CRC covers 4 + len bytes starting at the type field.
    put32be(b, at + 8 + len, crc32_of(&b[at + 4], 4 + len));
}

// ------------------------------------- more pixels than the data can fill

// Points the JPEG's frame header at a size of width x height.
void set_jpeg_size(std::vector<uint8_t>& b, unsigned width, unsigned height) {
    // Walks the segments from offset 2, past the start-of-image marker. The bound i + 9 < size
    // keeps bytes i through i + 8 readable.
    for (size_t i = 2; i + 9 < b.size();) {
        // 0xC0 and 0xC2 are the baseline and progressive frame headers; other frame types are not
        // searched for.
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            // After the marker come a 2-byte length and a 1-byte precision. Height therefore sits
            // at i+5..i+6 and width at i+7..i+8, both big-endian.
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return;
        }
        // At a marker, skips the two marker bytes plus the segment length, which counts its own
        // two bytes. Anywhere else it advances one byte at a time.
        i += b[i] == 0xFF ? 2 + ((b[i + 2] << 8) | b[i + 3]) : 1;
    }
    // FAIL() marks the test failed and returns from this helper; the caller goes on with the bytes
    // unchanged.
    FAIL() << "no frame header";
}

// Run-length data at the edges of the picture: runs and literals cut at the
// right edge, a move, an index beyond the palette, 4-bit runs alternating
// their two indices, and rows the data never reaches (palette entry 0).
TEST(BmpRunLength, EdgesMovesAndIndicesBeyondThePalette) {
    // Palette entries 0, 1 and 2. An expected value of 0 stands for an index past the palette,
    // which is distinct from c0.
    const uint32_t c0 = rgb(10, 20, 30), c1 = rgb(200, 0, 0), c2 = rgb(0, 0, 250);
    struct Case {
        const char* name;
        bool four_bit;
        std::vector<uint8_t> data;
        std::vector<uint32_t> top_down;  // 4 x 3
    } cases[] = {
        {"8-bit",
         false,
         {6, 1, 0, 0,         // bottom row: a run of 6 cut at 4
          0, 2, 2, 0,         // move right 2
          0, 3, 2, 7, 1, 0,   // literals 2, 7 (beyond the palette), 1 (cut), padded
          0, 0, 2, 2, 0, 1},  // top row: a run of 2, then the end of the picture
         {c2, c2, c0, c0, c0, c0, c2, 0, c1, c1, c1, c1}},
        {"4-bit",
         true,
         {5, 0x12, 0, 0,     // bottom row: 1 2 1 2 (1 cut)
          0, 2, 1, 0,        // move right 1
          0, 3, 0x27, 0x10,  // literals 2, 7 (beyond the palette), 1
          0, 0, 3, 0x21},    // top row: 2 1 2, then the data ends with the rows unfinished
         {c2, c1, c2, c0, c0, c2, 0, c1, c1, c2, c1, c2}},
    };
    // Builds a 4x3 BMP by hand: a 14-byte file header, a 40-byte info header and three palette
    // entries. Pixel data starts right after them, at offset 66.
    for (const Case& c : cases) {
        std::vector<uint8_t> b(14 + 40 + 3 * 4, 0);
        b[0] = 'B';
        b[1] = 'M';
        // The pixel offset equals the buffer size before the data is appended.
        put32(b, 10, static_cast<uint32_t>(b.size()));
        put32(b, 14, 40);
        put32(b, 18, 4);
        put32(b, 22, 3);
        put16(b, 26, 1);
        put16(b, 28, c.four_bit ? 4 : 8);
        // Compression 1 is 8-bit run-length and 2 is 4-bit run-length.
        put32(b, 30, c.four_bit ? 2 : 1);
        put32(b, 46, 3);
        const uint32_t palette[3] = {c0, c1, c2};
        for (int k = 0; k < 3; ++k) {
            // Each BMP palette entry is stored as blue, green, red, then a zero byte.
            b[54 + 4 * k] = static_cast<uint8_t>(plat::blue_of(palette[k]));
            b[55 + 4 * k] = static_cast<uint8_t>(plat::green_of(palette[k]));
            b[56 + 4 * k] = static_cast<uint8_t>(plat::red_of(palette[k]));
        }
        b.insert(b.end(), c.data.begin(), c.data.end());
        // The two zero bytes form an end-of-line code for the 4-bit case's last row. In the 8-bit
        // case they come after the end-of-picture code.
        b.resize(b.size() + 2);  // an end of line for the 4-bit case's last row
        std::string error;
        // decode_bmp is called directly rather than through format detection.
        plat::Bitmap* bm = plat::decode_bmp(b.data(), b.size(), &error);
        ASSERT_NE(bm, nullptr) << c.name << ": " << error;
        // The data runs bottom-up but is compared top-down, so the first run lands in row 2. In
        // the 8-bit case, that run of 6 of index 1 is cut to c1 c1 c1 c1.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(bm->pixels().row(y)[x], c.top_down[static_cast<size_t>(y * 4 + x)])
                    << c.name << " at " << x << "," << y;
        plat::delete_object(bm);
    }
}

// A run-length BMP of 64 bytes claiming 10000 x 10000: headers, a palette of
// two colours and a run of 255 pixels then the end of the picture.
std::vector<uint8_t> rle_bmp_64_bytes() {
    // 64 bytes in all, with the pixel offset at 62 after the headers and two 4-byte palette
    // entries, while the header claims 10000 x 10000.
    std::vector<uint8_t> b(64, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, 64);
    put32(b, 10, 14 + 40 + 8);  // pixels after the palette
    put32(b, 14, 40);
    put32(b, 18, 10000);
    put32(b, 22, 10000);
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 30, 1);  // run-length, 8 bits
    put32(b, 46, 2);  // two colours
    b[14 + 40 + 4] = 0xFF;
    b[62 - 2] = 255;  // a run of 255 pixels of colour 0 ...
    b[62] = 0;        // ... then the end of the picture
    b[63] = 1;
    return b;
}

// A run-length BMP (8 or 4 bits) of the given size over a palette of three
// colours (A, B, C) with the given run-length data.
std::vector<uint8_t> rle_bmp(int width, int height, bool four_bit, const std::vector<uint8_t>& data) {
    // Pixel data starts at 66, after the headers and three palette entries.
    const size_t pixels_at = 14 + 40 + 3 * 4;
    std::vector<uint8_t> b(pixels_at, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, static_cast<uint32_t>(pixels_at));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, four_bit ? 4 : 8);
    put32(b, 30, four_bit ? 2 : 1);
    put32(b, 46, 3);
    // These entries decode as rgb(30,20,10), rgb(60,50,40) and rgb(90,80,70), the colour table of
    // the test below.
    const uint8_t palette[3][4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};  // blue, green, red
    for (int c = 0; c < 3; ++c) std::copy(palette[c], palette[c] + 4, b.begin() + 54 + 4 * c);
    b.insert(b.end(), data.begin(), data.end());
    // The file size field is filled in only after the data is appended.
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

struct RleCase {
    const char* name;
    bool four_bit;
    std::vector<uint8_t> data;
    // The rows string has one letter per pixel, four per row of the 4x3 picture.
    const char* rows;  // top row first: A, B, C the palette, 0 an index past it
};

// Runs and literals are cut at the right edge, deltas skip pixels, an early
// end leaves palette entry 0, indices past the palette are 0, and 4-bit runs
// alternate their two indices.
TEST(BmpRunLength, EdgesDeltasAndEarlyEndsGiveTheKnownPixels) {
    // Worked trace of "rows end to end", where the first data row is the bottom one. 4,2 gives
    // CCCC and 0,0 ends the line. 1,0 and 3,1 give ABBB. 2,2 and 2,1 then give CCBB at the top,
    // and 0,1 ends the picture.
    const RleCase cases[] = {
        {"run cut at the edge",
         false,
         {6, 1, 0, 0, 0, 1},
         "AAAA"
         "AAAA"
         "BBBB"},
        {"literal cut at the edge",
         false,
         {0, 2, 2, 0, 0, 3, 2, 1, 2, 0, 0, 1},
         "AAAA"
         "AAAA"
         "AACB"},
        {"delta and index past the palette",
         false,
         {0, 2, 1, 1, 2, 7, 0, 1},
         "AAAA"
         "A00A"
         "AAAA"},
        {"rows end to end",
         false,
         {4, 2, 0, 0, 1, 0, 3, 1, 0, 0, 2, 2, 2, 1, 0, 1},
         "CCBB"
         "ABBB"
         "CCCC"},
        {"4-bit run and odd literal",
         true,
         {5, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1},
         "AAAA"
         "CBAA"
         "BCBC"},
    };
    // Palette colours in rgb form, matching the blue-green-red bytes that rle_bmp writes.
    const uint32_t colour[] = {rgb(30, 20, 10), rgb(60, 50, 40), rgb(90, 80, 70)};
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = rle_bmp(4, 3, c.four_bit, c.data);
        std::string error;
        plat::Bitmap* b = plat::decode_picture(bytes.data(), bytes.size(), &error);
        ASSERT_NE(b, nullptr) << error;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const char want = c.rows[y * 4 + x];
                // Only the colour bytes are compared, with the top byte masked off. A '0' means
                // the pixel value 0 given to an index past the palette.
                EXPECT_EQ(b->pixels().row(y)[x] & 0xFFFFFFu, want == '0' ? 0u : colour[want - 'A']) << x << "," << y;
            }
        plat::delete_object(b);
    }
}

// A claim case builds bytes whose headers ask for far more pixels than the data can fill.
struct ClaimCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
};

class ClaimsMoreThanItsData : public ::testing::TestWithParam<ClaimCase> {};

// Each input must be refused with a "too short for the declared" reason. A second decode must
// raise peak memory by less than 16 MiB, far below the 400,000,000 bytes of a 10000 x 10000 32-bit
// bitmap. The refusal therefore has to come before the pixel store is allocated.
TEST_P(ClaimsMoreThanItsData, IsRefusedBeforeThePixelsAreTaken) {
    const std::vector<uint8_t> bytes = GetParam().bytes();
    std::string error;
    plat::Bitmap* b = plat::decode_picture(bytes.data(), bytes.size(), &error);
    EXPECT_EQ(b, nullptr);
    if (b) plat::delete_object(b);
    EXPECT_NE(error.find("too short for the declared"), std::string::npos) << error;
    // The memory measurement is skipped in sanitizer builds.
    if (!wrtest::kUnderSanitizers) {
        const std::uint64_t grown = wrtest::peak_memory_growth([&bytes] {
            plat::Bitmap* again = plat::decode_picture(bytes.data(), bytes.size());
            if (again) plat::delete_object(again);
        });
        EXPECT_LT(grown, 16u << 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimsMoreThanItsData,
                         ::testing::Values(ClaimCase{"rle_bmp_of_64_bytes", rle_bmp_64_bytes},
                                           ClaimCase{"truncated_jpeg_of_649_bytes",
                                                     [] {
                                                         // Raises the frame to 10000 x 10000, then cuts the
                                                         // file to at most 649 bytes.
                                                         std::vector<uint8_t> b = read_file(kFixtures + "jpeg_rgb.jpg");
                                                         set_jpeg_size(b, 10000, 10000);
                                                         b.resize(std::min<size_t>(b.size(), 649));
                                                         return b;
                                                     }},
                                           ClaimCase{"gif_screen_of_10000_square",
                                                     [] {
                                                         std::vector<uint8_t> b =
                                                             read_file(kFixtures + "gif_frame.gif");
                                                         // The GIF screen becomes 10000 x 10000 while the
                                                         // frame data stays as small as before.
                                                         put16(b, 6, 10000);
                                                         put16(b, 8, 10000);
                                                         return b;
                                                     }},
                                           ClaimCase{"png_of_10000_square",
                                                     [] {
                                                         std::vector<uint8_t> b =
                                                             read_file(kFixtures + "png_rgba8.png");
                                                         put32be(b, 16, 10000);
                                                         put32be(b, 20, 10000);
                                                         // The IHDR CRC is rewritten, so the chunk stays
                                                         // valid and only the size disagrees with the data.
                                                         fix_png_crc(b, 8);
                                                         return b;
                                                     }}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// Direct call to decode_jpeg: a 60000 x 60000 frame must be refused with a "too large" reason.
TEST(JpegDecode, HugeFrameSizeIsRefusedBeforeDecoding) {
    std::vector<uint8_t> b = read_file(kFixtures + "jpeg_rgb.jpg");
    // Find the SOF marker and raise the size to 60000 x 60000.
    size_t i = 2;
    bool patched = false;
    // Same segment walk as set_jpeg_size, written inline; patched records whether a frame header
    // was found.
    while (i + 9 < b.size()) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            // Each pair 0xEA, 0x60 is 60000 in big-endian order.
            b[i + 5] = 0xEA;
            b[i + 6] = 0x60;  // height 60000
            b[i + 7] = 0xEA;
            b[i + 8] = 0x60;  // width 60000
            patched = true;
            break;
        }
        if (b[i] == 0xFF)
            i += 2 + ((b[i + 2] << 8) | b[i + 3]);
        else
            ++i;
    }
    ASSERT_TRUE(patched);
    std::string error;
    EXPECT_EQ(plat::decode_jpeg(b.data(), b.size(), &error), nullptr);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// The reason for a missing file must name its path, and a folder path must also fail.
TEST(PictureFile, MissingFileAndFolderAreReportedWithThePath) {
    std::string error;
    EXPECT_EQ(plat::load_picture_file("/nonexistent/x.bmp", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/x.bmp"), std::string::npos);
    EXPECT_EQ(plat::load_picture_file(kFixtures, &error), nullptr);
}

// A max_width of 4 is narrower than each of these files: 5 wide, the GIF screen 8 and the JPEG 16.
// Every format must refuse with "too large".
TEST(PictureFile, SmallerLimitRefusesALargerPicture) {
    plat::DecodeOptions o;
    o.max_width = 4;
    std::string error;
    for (const char* f : {"bmp24.bmp", "png_rgb8.png", "gif_frame.gif", "jpeg_rgb.jpg"}) {
        EXPECT_EQ(plat::load_picture_file(kFixtures + f, &error, o), nullptr) << f;
        EXPECT_NE(error.find("too large"), std::string::npos) << f << ": " << error;
    }
}

// An uncompressed BMP is judged from its headers and the file's length, as the
// whole file would be judged, cut short or not; a run-length BMP and the other
// formats need all of the file unless the head is all of it.
TEST(CheckPictureHead, UncompressedBmpIsJudgedByItsHeadersAndLength) {
    // by_head marks the files expected to be judged from their head alone.
    struct Case {
        const char* file;
        bool by_head;
    };
    const Case cases[] = {{"bmp1.bmp", true},      {"bmp8.bmp", true},          {"bmp8_core.bmp", true},
                          {"bmp16_565.bmp", true}, {"bmp24_topdown.bmp", true}, {"bmp32_fields.bmp", true},
                          {"bmp8_rle.bmp", false}, {"png_rgb8.png", false},     {"gif_frame.gif", false},
                          {"jpeg_rgb.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = read_file(kFixtures + c.file);
        ASSERT_GT(bytes.size(), 14u);
        // A BMP's headers end where its pixels start; other files: a few bytes.
        const size_t head = c.by_head ? (bytes[10] | bytes[11] << 8) : 30;
        ASSERT_LT(head, bytes.size());
        // Tries the true length, one byte short, and one byte past the head, so both passing and
        // failing lengths occur.
        for (const size_t length : {bytes.size(), bytes.size() - 1, head + 1}) {
            std::string error;
            // Only head bytes of data are passed, while length gives the claimed length of the
            // file.
            const plat::HeadCheck hc = plat::check_picture_head(bytes.data(), head, length, &error);
            if (!c.by_head) {
                EXPECT_EQ(hc, plat::HeadCheck::needs_whole);
                continue;
            }
            // The reference is a full check of the first length bytes, as a file cut to that
            // length would be checked.
            const bool whole = plat::check_picture(bytes.data(), length);
            EXPECT_EQ(hc, whole ? plat::HeadCheck::decodes : plat::HeadCheck::fails) << length;
            // A reason appears exactly when the head check fails.
            EXPECT_EQ(error.empty(), whole) << length;
        }
        // The head that is the whole file is checked as the whole file.
        EXPECT_EQ(plat::check_picture_head(bytes.data(), bytes.size(), bytes.size()), plat::HeadCheck::decodes);
        // A head equal to the length, with no pixel bytes left, must fail.
        EXPECT_EQ(plat::check_picture_head(bytes.data(), head, head), plat::HeadCheck::fails);
        EXPECT_TRUE(plat::check_picture(bytes.data(), bytes.size()));
    }
}

// ------------------------------------------------------------- PNG writer

TEST(PngWrite, RoundTripsPixelsAndIsByteStable) {
    // Seven columns of storage for a 6-wide picture; column 6 of each row lies outside the
    // picture.
    std::vector<uint32_t> px(7 * 5);
    // i*0x01030507 wraps modulo 2^32, giving varied values in all four bytes, alpha included.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x01030507u);
    plat::PixelBuffer buf{px.data(), 6, 5, 7};  // stride wider than the width
    std::vector<uint8_t> a, b;
    // Encoding twice must give identical bytes, so nothing in the output may vary between calls.
    ASSERT_TRUE(plat::encode_png(buf, true, a));
    ASSERT_TRUE(plat::encode_png(buf, true, b));
    EXPECT_EQ(a, b);
    plat::Bitmap* back = plat::decode_png(a.data(), a.size());
    ASSERT_NE(back, nullptr);
    // With alpha written, every word must round-trip exactly, top byte included.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(back->pixels().row(y)[x], buf.row(y)[x]);
    plat::delete_object(back);

    const std::string path = std::string(WR_BINARY_DIR) + "/gdi_png_write_test.png";
    // write_png writes RGB only, as the opaque check below requires.
    ASSERT_TRUE(plat::write_png(path, buf));
    plat::Bitmap* rgb_only = plat::load_picture_file(path);
    ASSERT_NE(rgb_only, nullptr);
    // The RGB file drops the fourth byte: it reads back opaque.
    EXPECT_EQ(rgb_only->pixels().row(2)[3], (buf.row(2)[3] & 0xFFFFFFu) | 0xFF000000u);
    plat::delete_object(rgb_only);
    std::remove(path.c_str());
}

// Checks a PNG file with a reader of its own (Python's zlib): the signature,
// every chunk's CRC, IHDR first and IEND last, the zlib stream, and the
// unfiltered rows against the expected raw bytes. Prints "ok" or the fault.
const char* const kPngCheck = R"PY(
import struct, sys, zlib
png, raw = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "signature"
at, chunks = 8, []
while at < len(png):
    n, kind = struct.unpack(">I4s", png[at:at + 8])
    data = png[at + 8:at + 8 + n]
    crc, = struct.unpack(">I", png[at + 8 + n:at + 12 + n])
    assert zlib.crc32(kind + data) == crc, "crc of %r" % kind
    chunks.append((kind, data))
    at += 12 + n
assert chunks[0][0] == b"IHDR" and chunks[-1] == (b"IEND", b""), "chunk order"
w, h, depth, colour, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
assert depth == 8 and colour in (2, 6) and comp == filt == inter == 0, "header"
bpp = 3 if colour == 2 else 4
data = zlib.decompress(b"".join(d for k, d in chunks if k == b"IDAT"))
line = w * bpp
assert len(data) == h * (line + 1), "size"
prev, out = bytearray(line), bytearray()
for y in range(h):
    f, row = data[y * (line + 1)], bytearray(data[y * (line + 1) + 1:(y + 1) * (line + 1)])
    for i in range(line):
        a = row[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 0: p = 0
        elif f == 1: p = a
        elif f == 2: p = b
        elif f == 3: p = (a + b) // 2
        elif f == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        else: raise AssertionError("filter %d" % f)
        row[i] = (row[i] + p) & 255
    out += row
    prev = row
assert bytes(out) == raw, "pixels"
print("ok")
)PY";

// One encoder case: the picture size, the row stride in pixels, whether alpha is written, and a
// pixel function.
struct PngCase {
    const char* name;
    int width, height, stride;
    bool alpha;
    std::function<uint32_t(int, int)> pixel;
};

// Every case is written, read back by libpng and checked by the reader above.
TEST(PngWrite, EveryShapeReadsBackToItsPixelsInIndependentReaders) {
    // The shapes cover a single pixel, a single row, a single column with a wider stride, an odd
    // width with a wide stride, varied alpha, and a 240x320 picture with flat, lined and noisy
    // areas.
    const PngCase cases[] = {
        {"one pixel", 1, 1, 1, false, [](int, int) { return rgb(1, 2, 3); }},
        {"one row", 5, 1, 5, true, [](int x, int) { return static_cast<uint32_t>(x * 0x3F102030u); }},
        {"one column", 1, 7, 3, false, [](int, int y) { return rgb(y * 30, 255 - y, y); }},
        {"odd width, wide stride", 13, 9, 20, false, [](int x, int y) { return rgb(x * 19, y * 28, x ^ y); }},
        {"alpha", 16, 16, 16, true,
         [](int x, int y) { return (static_cast<uint32_t>(x * 16 + y) << 24) | rgb(x * 16, y * 16, 128); }},
        // A screen: flat panels, lines, and a noisy strip (every byte value).
        {"screen", 240, 320, 240, false,
         [](int x, int y) {
             // Rows 201 to 231 get a multiplicative hash of x mixed with y, masked to 24 bits.
             if (y > 200 && y < 232) return static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFFu;
             // A black diagonal and a black line at x = 120; elsewhere, a dark band above row 40
             // and light grey below it.
             if (x == y || x == 120) return rgb(0, 0, 0);
             return y < 40 ? rgb(0, 64, 128) : rgb(240, 240, 240);
         }},
    };
    const std::string dir = std::string(WR_BINARY_DIR) + "/";
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every word starts as 0xDEADBEEF, so stride padding holds a value that would break the
        // raw comparison if the encoder read it.
        std::vector<uint32_t> px(static_cast<size_t>(c.stride) * c.height, 0xDEADBEEFu);
        plat::PixelBuffer buf{px.data(), c.width, c.height, c.stride};
        // raw holds the expected unfiltered bytes the checker compares against: red, green, blue,
        // plus alpha when written, row after row with no filter bytes.
        std::string raw;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Stores the pixel and appends its bytes to raw in one step.
                const uint32_t p = buf.row(y)[x] = c.pixel(x, y);
                raw += static_cast<char>(p >> 16);
                raw += static_cast<char>(p >> 8);
                raw += static_cast<char>(p);
                if (c.alpha) raw += static_cast<char>(p >> 24);
            }
        std::vector<uint8_t> bytes, again;
        ASSERT_TRUE(plat::encode_png(buf, c.alpha, bytes));
        ASSERT_TRUE(plat::encode_png(buf, c.alpha, again));
        // The second encoding must match the first byte for byte.
        EXPECT_EQ(bytes, again);  // byte-stable

        plat::Bitmap* back = plat::decode_png(bytes.data(), bytes.size());
        ASSERT_NE(back, nullptr);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Without alpha, the decoded word is the colour with the top byte set to 0xFF.
                const uint32_t want = c.alpha ? buf.row(y)[x] : (buf.row(y)[x] & 0xFFFFFFu) | 0xFF000000u;
                // ASSERT_EQ stops at the first wrong pixel instead of reporting thousands of them
                // for the screen case.
                ASSERT_EQ(back->pixels().row(y)[x], want) << x << "," << y;
            }
        plat::delete_object(back);

        // The process id in the names keeps concurrent runs from sharing files.
        const std::string png = dir + "gdi_png_check_" + std::to_string(getpid()) + ".png", expected = png + ".raw";
        {
            std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            std::ofstream(expected, std::ios::binary) << raw;
        }
        // The checker runs as a python3 child and prints "ok" on success. Otherwise its assertion
        // message goes to stderr, which the failure shows.
        const wrtest::ChildResult r = wrtest::run_program({"/usr/bin/python3", "-c", kPngCheck, png, expected});
        EXPECT_EQ(r.out, "ok\n") << r.err;
        std::remove(png.c_str());
        std::remove(expected.c_str());
    }
}

TEST(PngWrite, ARowSourceThatFailsWritesNothing) {
    const std::string path = std::string(WR_BINARY_DIR) + "/gdi_png_rows_" + std::to_string(getpid()) + ".png";
    std::vector<uint32_t> row(4, rgb(9, 9, 9));
    // Returns the row for y 0 and 1 and null from row 2 on, which makes the write fail.
    auto rows = [&row](int y, uint32_t*) { return y < 2 ? row.data() : nullptr; };
    // With three rows requested, the third row fails and no file may remain at the path.
    EXPECT_FALSE(plat::write_png_rows(path, 4, 3, rows));
    EXPECT_FALSE(std::ifstream(path).good());
    // With two rows every row is available, and the file is written.
    EXPECT_TRUE(plat::write_png_rows(path, 4, 2, rows));
    plat::Bitmap* back = plat::load_picture_file(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels().row(1)[3], rgb(9, 9, 9) | 0xFF000000u);
    plat::delete_object(back);
    std::remove(path.c_str());
}

// A file is written while it is encoded: a failure part way (the rows, once
// chunks are in the file; the disk full between chunks) leaves the old file
// byte for byte and nothing beside it; a good write gives the bytes encoded
// in memory.
TEST(PngWrite, AFileFailingPartWayLeavesTheOldFileAndNothingBesideIt) {
    constexpr int kWidth = 240, kHeight = 320;
    // Noise: about 230 KB that do not compress, so the file takes many chunks.
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
    // Each pixel is the next value of a 32-bit linear congruential generator seeded with 12345.
    // Its 240*320*3 = 230,400 RGB bytes hardly compress.
    uint32_t seed = 12345;
    for (uint32_t& p : px) p = seed = seed * 1664525u + 1013904223u;
    struct Failure {
        const char* what;
        int failing_row;     // -1: none
        uint64_t disk_room;  // 0: a healthy disk
    } failures[] = {{"the rows fail near the end", 300, 0}, {"the disk is full after 40000 bytes", -1, 40000}};
    // A fresh temporary folder, so shot.png is the only name expected in it afterwards.
    wrtest::TempDir dir("wr-png-write");
    const std::string target = dir.file("shot.png"), old_bytes = "the previous shot";
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        // Returns null only at failing_row; with -1, no row fails.
        auto rows = [&](int y, uint32_t*) -> const uint32_t* {
            return y == f.failing_row ? nullptr : &px[static_cast<size_t>(y) * kWidth];
        };
        // Puts the old content in place before each attempt, so the check below shows the failed
        // write left it untouched.
        wrtest::write_file(target, old_bytes);
        {
            // The FullDisk lives only inside this block, so the limit ends before the file is read
            // back.
            std::optional<wrtest::FullDisk> disk;
            if (f.disk_room != 0) disk.emplace(f.disk_room);
            EXPECT_FALSE(plat::write_png_rows(target, kWidth, kHeight, rows));
        }
        EXPECT_EQ(wrtest::read_file(target), old_bytes);
        std::vector<std::string> names;
        // Any temporary file left beside the target would show up in this listing.
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"shot.png"});
    }
    // A healthy run: the written file must match the in-memory encoding byte for byte. The
    // 200000-byte floor confirms the data spans many chunks.
    auto rows = [&](int y, uint32_t*) { return static_cast<const uint32_t*>(&px[static_cast<size_t>(y) * kWidth]); };
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(plat::encode_png_rows(kWidth, kHeight, false, rows, encoded));
    ASSERT_GT(encoded.size(), size_t{200000});
    ASSERT_TRUE(plat::write_png_rows(target, kWidth, kHeight, rows));
    EXPECT_EQ(wrtest::read_file(target), std::string(encoded.begin(), encoded.end()));
}

TEST(PngWrite, FailsCleanlyForAnEmptyBufferOrAMissingFolder) {
    uint32_t one = 0;
    // A default PixelBuffer has no pixels, and write_png must return false for it.
    EXPECT_FALSE(plat::write_png("/tmp/x.png", plat::PixelBuffer{}));
    // A path into a missing folder must also return false.
    EXPECT_FALSE(plat::write_png("/nonexistent-folder/x.png", plat::PixelBuffer{&one, 1, 1, 1}));
}

}  // namespace

namespace {

// Thousands of deterministic mutations of every fixture (flipped bytes, cut
// tails, fields set to extremes) must each decode or be refused, never crash
// or read outside the buffer (the sanitiser build checks that).
TEST(DamagedFile, MutatedFixturesNeverCrash) {
    // 17 fixtures at 150 rounds each, 2550 mutated inputs in all. The seeds are fixed, so every
    // run sees the same bytes.
    const char* files[] = {"bmp1.bmp",
                           "bmp4.bmp",
                           "bmp8.bmp",
                           "bmp8_core.bmp",
                           "bmp8_rle.bmp",
                           "bmp4_rle.bmp",
                           "bmp16_565.bmp",
                           "bmp24_v5.bmp",
                           "bmp32_fields.bmp",
                           "png_rgba_adam7.png",
                           "png_palette_trns.png",
                           "png_gray1.png",
                           "gif_frame.gif",
                           "gif_interlaced.gif",
                           "jpeg_rgb.jpg",
                           "jpeg_progressive.jpg",
                           "jpeg_cmyk.jpg"};
    uint32_t seed = 12345;
    // Linear congruential step. The low 8 bits are dropped because the low bits of such a
    // generator repeat with short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int decoded = 0, refused = 0;
    for (const char* f : files) {
        const std::vector<uint8_t> original = read_file(kFixtures + f);
        ASSERT_FALSE(original.empty()) << f;
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> b = original;
            // One to four edits per round, each at a position drawn from the current size.
            const int edits = 1 + static_cast<int>(next() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = next() % b.size();
                switch (next() % 4) {
                    case 0: b[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
                    case 1: b[at] = 0xFF; break;
                    case 2: b[at] = 0x00; break;
                    // Cuts the file at the chosen position but keeps at least one byte, so the
                    // later positions stay valid.
                    default: b.resize(std::max<size_t>(1, at)); break;
                }
            }
            // The exact-size copy lets the sanitizer build catch any read past the end.
            std::vector<uint8_t> exact(b);
            std::string error;
            plat::Bitmap* bm = plat::decode_picture(exact.data(), exact.size(), &error);
            // The check without pixels agrees with the decoder.
            EXPECT_EQ(plat::check_picture(exact.data(), exact.size()), bm != nullptr) << f << " round " << round;
            // So does the check from the file's first bytes, wherever it can tell.
            for (const size_t head : {size_t{54}, size_t{70}, size_t{4096}}) {
                const plat::HeadCheck hc =
                    plat::check_picture_head(exact.data(), std::min(head, exact.size()), exact.size());
                // A needs_whole answer gives no verdict, so only decodes and fails are compared
                // with the decoder.
                if (hc != plat::HeadCheck::needs_whole) {
                    EXPECT_EQ(hc == plat::HeadCheck::decodes, bm != nullptr)
                        << f << " round " << round << " head " << head;
                }
            }
            if (bm) {
                ++decoded;
                EXPECT_GT(bm->width(), 0);
                // What decodes has the size its headers give.
                int w = 0, h = 0;
                // Whatever decodes must match the size its headers report.
                EXPECT_TRUE(plat::read_picture_size(exact.data(), exact.size(), w, h)) << f << " round " << round;
                EXPECT_EQ(w, bm->width()) << f << " round " << round;
                EXPECT_EQ(h, bm->height()) << f << " round " << round;
                plat::delete_object(bm);
            } else {
                ++refused;
                // Every refusal must carry a reason.
                EXPECT_FALSE(error.empty()) << f << " round " << round;
            }
        }
    }
    // Both outcomes must occur, so the mutations neither all pass nor all fail.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

}  // namespace
