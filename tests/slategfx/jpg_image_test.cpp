// JPEG images: decoding grey, colour and CMYK streams into the image model,
// resolutions, cut-off and damaged streams, the size limits, and encoding
// (what is refused, memory buffers, round trips). A plain libjpeg decode of
// the same bytes is the reference for the pixels.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <cstring>
#include <string>
#include <vector>

#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "slategfx_test_util.h"
#include "tests/support/disk_faults.h"

namespace {

using namespace sgtest;
using sg::jpg_image;

// Packs a colour as 0xRRGGBB with red 4x mod 256, green 3y mod 256 and blue fixed at 0x80, so
// neighbouring pixels differ by only a few steps; for example (10, 5) gives red 40, green 15, blue
// 128, or 0x280F80.
uint32_t smooth(int x, int y) {
    return (static_cast<uint32_t>(x * 4 % 256) << 16) | (static_cast<uint32_t>(y * 3 % 256) << 8) | 0x80u;
}

// Fills an RGB picture with the smooth gradient and sets the quality on the image before encoding
// it.
std::vector<uint8_t> colour_jpeg(int w, int h, int quality = 90) {
    PixelImage img;
    fill_rgb(img, w, h, smooth);
    img.get_exinfo().quality = static_cast<uint8_t>(quality);
    return encode(img);
}

// The rows a plain libjpeg decode gives, top row first, RGB.
std::vector<uint8_t> libjpeg_rgb(const std::vector<uint8_t>& bytes, int& w, int& h) {
    // The library's standard error manager ends the process on a fatal error, so this reference
    // decode is only run on streams the tests have just encoded.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set between jpeg_read_header and jpeg_start_decompress so every stream, grey or colour,
    // comes out as three bytes per pixel, which matches the buffer size below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline moves on by one with each jpeg_read_scanlines call, so the rows land top
        // row first.
        JSAMPROW row = out.data() + static_cast<size_t>(cinfo.output_scanline) * w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// A uniform CMYK stream written by libjpeg itself.
std::vector<uint8_t> cmyk_jpeg(int w, int h, const unsigned char cmyk[4]) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc and fills in buffer and size at
    // jpeg_finish_compress, hence the std::free below after the bytes are copied out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    // The components and colour space must be set before jpeg_set_defaults, which picks its
    // defaults from in_color_space.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps the uniform colour close to the four given values.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Every scanline is the same row, since the picture is uniform.
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
    for (int x = 0; x < w; ++x) std::memcpy(&row[4 * static_cast<size_t>(x)], cmyk, 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(JpgImage, GreyStreamBecomesAnEightBitRamp) {
    PixelImage grey;
    ASSERT_TRUE(grey.create(256, 200, 8, sg::__image::jpg));
    grey.get_palette().make_gray();
    // Picture row y is filled with the value y, so the decoded rows can be checked against their
    // own index with a small loss allowance.
    for (int y = 0; y < 200; ++y) std::memset(grey.line(y), y, 256);
    const std::vector<uint8_t> bytes = encode(grey);
    ASSERT_FALSE(bytes.empty());

    jpg_image img;
    ASSERT_TRUE(img.decode(bytes.data(), bytes.size()));
    EXPECT_EQ(img.bit_count(), 8);
    EXPECT_EQ(img.get_info().clr_used, 256u);
    EXPECT_EQ(img.get_exinfo().stride, 256u);
    EXPECT_TRUE(img.get_palette().is_gray_scale());
    EXPECT_EQ(img.get_exinfo().type, sg::__image::jpg);
    // The first picture row (value 0) is the last row in memory.
    const unsigned char* last = img.begin() + 199 * 256;
    // Picture row 0 held 0; up to 2 steps of JPEG loss are allowed.
    EXPECT_LE(last[100], 2);
    // Memory row 0 is picture row 199, which held 199.
    EXPECT_GE(img.begin()[100], 197);
}

TEST(JpgImage, ColourStreamBecomesBlueGreenRed) {
    PixelImage red;
    fill_rgb(red, 3, 2, [](int, int) { return 0xFF0000u; });
    const std::vector<uint8_t> bytes = encode(red);
    jpg_image img;
    ASSERT_TRUE(img.decode(bytes.data(), bytes.size()));
    EXPECT_EQ(img.bit_count(), 24);
    // 3 pixels of 3 bytes make 9, padded to 12.
    EXPECT_EQ(img.get_exinfo().stride, 12u);
    EXPECT_EQ(img.get_info().clr_used, 0u);
    const unsigned char* p = img.begin();
    EXPECT_LT(p[0], 16);   // blue
    EXPECT_LT(p[1], 16);   // green
    EXPECT_GT(p[2], 240);  // red
}

TEST(JpgImage, PixelsAreThoseOfAPlainLibjpegDecode) {
    for (int quality : {50, 90}) {
        // Two qualities, so the check covers different quantisation tables.
        const std::vector<uint8_t> bytes = colour_jpeg(61, 37, quality);
        int w = 0, h = 0;
        const std::vector<uint8_t> reference = libjpeg_rgb(bytes, w, h);
        jpg_image img;
        ASSERT_TRUE(img.decode(bytes.data(), bytes.size()));
        ASSERT_EQ(img.width(), w);
        ASSERT_EQ(img.height(), h);
        for (int y = 0; y < h; ++y) {
            // Picture row y is memory row h - 1 - y, and each pixel is stored blue, green, red, so
            // it is the reference's RGB reversed.
            const unsigned char* row = img.begin() + static_cast<size_t>(h - 1 - y) * img.get_exinfo().stride;
            for (int x = 0; x < w; ++x) {
                const uint8_t* rgb = &reference[(static_cast<size_t>(y) * w + x) * 3];
                ASSERT_EQ(row[3 * x], rgb[2]) << x << "," << y;
                ASSERT_EQ(row[3 * x + 1], rgb[1]) << x << "," << y;
                ASSERT_EQ(row[3 * x + 2], rgb[0]) << x << "," << y;
            }
        }
    }
}

TEST(JpgImage, CmykStreamIsScaledByItsBlack) {
    // Expected channels: blue 50 * 128 / 255 = 25, green 100 * 128 / 255 = 50 and red 200 * 128 /
    // 255 = 100, each within 2.
    const unsigned char cmyk[4] = {200, 100, 50, 128};
    const std::vector<uint8_t> bytes = cmyk_jpeg(8, 8, cmyk);
    jpg_image img;
    ASSERT_TRUE(img.decode(bytes.data(), bytes.size()));
    EXPECT_EQ(img.bit_count(), 24);
    const sg::rgb_quad c = img.get_color(3, 3);
    EXPECT_NEAR(c.blue, 50 * 128 / 255, 2);
    EXPECT_NEAR(c.green, 100 * 128 / 255, 2);
    EXPECT_NEAR(c.red, 200 * 128 / 255, 2);
}

TEST(JpgImage, ResolutionFromTheDensityFields) {
    std::vector<uint8_t> bytes = colour_jpeg(8, 8);
    ASSERT_EQ(bytes[2], 0xFF);
    // Densities are big-endian, x density at 14 and 15, y density at 16 and 17.
    ASSERT_EQ(bytes[3], 0xE0);  // the JFIF segment: units at 13, densities at 14 and 16
    struct {
        uint8_t unit;
        uint16_t density;
        int dpi;
        int ppm;
    } cases[] = {{2, 118, 299, 11772}, {1, 300, 300, 11811}, {0, 1, 1, 39}};
    for (const auto& c : cases) {
        bytes[13] = c.unit;
        // The same density goes to x and y, high byte first.
        bytes[14] = bytes[16] = static_cast<uint8_t>(c.density >> 8);
        bytes[15] = bytes[17] = static_cast<uint8_t>(c.density);
        jpg_image img;
        ASSERT_TRUE(img.decode(bytes.data(), bytes.size()));
        EXPECT_EQ(img.get_exinfo().x_dpi, c.dpi);
        EXPECT_EQ(img.get_exinfo().y_dpi, c.dpi);
        EXPECT_EQ(img.get_info().x_pels_per_meter, c.ppm);
    }
}

TEST(JpgImage, EmptyAndCutOffStreams) {
    jpg_image img;
    EXPECT_FALSE(img.decode(nullptr, 0));
    sg::mem_file empty;
    EXPECT_FALSE(img.decode(&empty));
    EXPECT_NE(std::string(jpg_image::last_failure()).find("Empty input file"), std::string::npos);
    // A failed decode leaves no pixel block.
    EXPECT_EQ(img.begin(), nullptr);

    // Cut inside the entropy-coded data: decodes to the end with the rest filled.
    const std::vector<uint8_t> bytes = colour_jpeg(64, 64);
    // Three quarters of the stream: the headers are whole and the scan stops early.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 3 / 4));
    ASSERT_TRUE(img.decode(cut.data(), cut.size()));
    EXPECT_EQ(img.width(), 64);
    sg::mem_file cut_file(cut.data(), cut.size());
    jpg_image from_file;
    ASSERT_TRUE(from_file.decode(&cut_file));
    // The memory and file paths must give byte-identical pixels for the same cut stream.
    EXPECT_EQ(std::memcmp(from_file.begin(), img.begin(), img.get_info().size_image), 0);
}

TEST(JpgImage, DamagedStreamsFailWithoutLeaking) {
    const std::vector<uint8_t> good = colour_jpeg(40, 30);
    std::vector<std::vector<uint8_t>> streams;
    // No start-of-image marker at all.
    streams.push_back({0x12, 0x34, 0x56});
    // Only the start-of-image marker.
    streams.push_back({0xFF, 0xD8});
    streams.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 40));  // inside the headers
    std::vector<uint8_t> no_sof = good;
    for (size_t i = 2; i + 1 < no_sof.size(); ++i)
        if (no_sof[i] == 0xFF && no_sof[i + 1] == 0xC0) no_sof[i + 1] = 0xCF;  // an unsupported frame type
    streams.push_back(no_sof);
    std::vector<uint8_t> garbled = good;
    // Every seventh byte of the second half is XORed with 0x5A, which damages the entropy-coded
    // data but may still decode.
    for (size_t i = good.size() / 2; i < good.size() - 2; i += 7) garbled[i] ^= 0x5A;
    streams.push_back(garbled);
    for (const std::vector<uint8_t>& s : streams) {
        jpg_image img;
        const bool ok = img.decode(s.data(), s.size());
        // A garbled stream may decode; only a failure is checked, for a null block and a non-empty
        // message.
        if (!ok) {
            EXPECT_EQ(img.begin(), nullptr);
            EXPECT_STRNE(jpg_image::last_failure(), "");
        }
    }
    // The first three can never decode.
    for (size_t i = 0; i < 4; ++i) {
        jpg_image img;
        // The changed frame marker at index 3 is expected to fail too.
        EXPECT_FALSE(img.decode(streams[i].data(), streams[i].size())) << i;
    }
}

TEST(JpgImage, SizeLimitsAreCheckedBeforeDecoding) {
    std::vector<uint8_t> bytes = colour_jpeg(32, 24);
    jpg_image img;
    jpg_image::decode_limits exact;
    exact.width = 32;
    exact.height = 25;
    img.set_decode_limits(exact);
    // The limits demand these exact sizes, so a 32 x 24 stream fails against 32 x 25 and the
    // message names both sizes.
    EXPECT_FALSE(img.decode(bytes.data(), bytes.size()));
    EXPECT_STREQ(jpg_image::last_failure(), "JPEG picture is 32 x 24, expected 32 x 25");
    exact.height = 24;
    img.set_decode_limits(exact);
    EXPECT_TRUE(img.decode(bytes.data(), bytes.size()));

    // A frame header claiming 65000 x 65000 is refused before any pixel memory.
    for (size_t i = 2; i + 8 < bytes.size(); ++i) {
        // After the SOF0 marker come a 2-byte length and a precision byte, then height at i + 5
        // and width at i + 7, big-endian; 0xFDE8 is 253 * 256 + 232 = 65000.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = bytes[i + 7] = 0xFD;
            bytes[i + 6] = bytes[i + 8] = 0xE8;
            break;
        }
    }
    jpg_image huge;
    EXPECT_FALSE(huge.decode(bytes.data(), bytes.size()));
    // The default limit is 10000 x 10000, and the refusal leaves no block.
    EXPECT_STREQ(jpg_image::last_failure(), "JPEG picture of 65000 x 65000 is larger than 10000 x 10000");
    EXPECT_EQ(huge.begin(), nullptr);
}

TEST(JpgImage, EncodeRefusesColourTables) {
    struct {
        unsigned long bpp;
        bool gray;
    } refused[] = {{4, false}, {1, false}, {8, false}, {4, true}};
    for (const auto& c : refused) {
        PixelImage img;
        ASSERT_TRUE(img.create(8, 8, c.bpp, sg::__image::jpg));
        if (c.gray) img.get_palette().make_gray();
        sg::mem_file out;
        EXPECT_FALSE(img.encode(&out)) << c.bpp;
        // Nothing reaches the output on refusal.
        EXPECT_EQ(out.get_length(), 0);
        EXPECT_STREQ(jpg_image::last_failure(), "JPEG can save only RGB or GreyScale images");
    }
    jpg_image nothing;
    sg::mem_file out;
    // An image with no block cannot be encoded either.
    EXPECT_FALSE(nothing.encode(&out));
}

TEST(JpgImage, ColourRoundTripKeepsSizeAndByteOrder) {
    PixelImage img;
    fill_rgb(img, 48, 40, smooth);
    img.get_exinfo().quality = 95;
    img.set_xdpi(200);
    const std::vector<uint8_t> bytes = encode(img);
    ASSERT_EQ(bytes[0], 0xFF);
    ASSERT_EQ(bytes[1], 0xD8);
    // Unit 1 means dots per inch, with the 200 set through set_xdpi written as the x density.
    EXPECT_EQ(bytes[13], 1);  // dots per inch
    EXPECT_EQ((bytes[14] << 8) | bytes[15], 200);
    jpg_image back(bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_EQ(back.width(), 48);
    ASSERT_EQ(back.height(), 40);
    EXPECT_EQ(back.get_exinfo().x_dpi, 200);
    for (int y = 0; y < 40; y += 3) {
        for (int x = 0; x < 48; x += 5) {
            const uint32_t c = smooth(x, y);
            // get_color counts y from the bottom, so picture row y is 39 - y; samples every third
            // row and fifth column must be within 6 steps.
            const sg::rgb_quad q = back.get_color(static_cast<unsigned>(x), static_cast<unsigned>(39 - y));
            EXPECT_NEAR(q.red, static_cast<int>((c >> 16) & 0xFF), 6) << x << "," << y;
            EXPECT_NEAR(q.green, static_cast<int>((c >> 8) & 0xFF), 6) << x << "," << y;
            EXPECT_NEAR(q.blue, static_cast<int>(c & 0xFF), 6) << x << "," << y;
        }
    }
}

TEST(JpgImage, EncodeIntoMemory) {
    PixelImage img;
    fill_rgb(img, 64, 64, smooth);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(img.encode(out, size));
    ASSERT_NE(out, nullptr);
    // The reported size is the bitmap-file size (a 14-byte file header plus the block), not the
    // JPEG length, and the caller frees the buffer with delete[].
    EXPECT_EQ(size, img.size() + 14);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    jpg_image back;
    // Decoding stops at the end-of-image marker, so any bytes after it are ignored.
    EXPECT_TRUE(back.decode(out, size));  // the stream ends at its end-of-image marker
    EXPECT_EQ(back.width(), 64);
    delete[] out;

    // A stream that does not fit the bitmap-file size fails and leaves nothing.
    PixelImage tiny;
    fill_rgb(tiny, 2, 2, smooth);
    // A non-null value, so the test sees that the failure resets the pointer to null.
    out = reinterpret_cast<unsigned char*>(1);
    EXPECT_FALSE(tiny.encode(out, size));
    EXPECT_EQ(out, nullptr);
}

TEST(JpgImage, DecodeReadsFromTheFilesPosition) {
    TempDir dir;
    std::vector<uint8_t> bytes(1000, 0x55);
    const std::vector<uint8_t> jpeg = colour_jpeg(20, 10);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    write_bytes(dir.file("inside.bin"), bytes);
    sg::file f;
    ASSERT_TRUE(f.open(dir.file("inside.bin"), sg::file::mode_read));
    // Decoding starts at the file's current position and skips the 1000 filler bytes.
    ASSERT_EQ(f.seek(1000, sg::file::begin), 1000);
    jpg_image img;
    ASSERT_TRUE(img.decode(&f));
    EXPECT_EQ(img.width(), 20);

    jpg_image by_path;
    write_bytes(dir.file("plain.jpg"), jpeg);
    ASSERT_TRUE(by_path.load(dir.file("plain.jpg")));
    EXPECT_EQ(std::memcmp(by_path.begin(), img.begin(), img.get_info().size_image), 0);
    EXPECT_FALSE(by_path.load(dir.file("missing.jpg")));

    ASSERT_TRUE(img.save(dir.file("saved.jpg")));
    jpg_image saved;
    ASSERT_TRUE(saved.load(dir.file("saved.jpg")));
    EXPECT_EQ(saved.height(), 10);
    // On a full disk the saved picture stays as it was.
    const std::vector<uint8_t> before = read_bytes(dir.file("saved.jpg"));
    {
        wrtest::FullDisk full;
        // The fault lasts for this scope, so the save fails and the earlier file must stay byte
        // for byte.
        EXPECT_FALSE(by_path.save(dir.file("saved.jpg")));
    }
    EXPECT_EQ(read_bytes(dir.file("saved.jpg")), before);
}

}  // namespace
