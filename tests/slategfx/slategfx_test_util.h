#pragma once
// Helpers of the graphics library's tests: the shared scratch folder, running the layer
// tools, layer blocks built byte by byte (apart from the library's writer),
// images whose pixels a test fills, and picture comparison.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codec/picture.h"
#include "platform/gdi/gdi.h"
#include "slategfx/file.h"
#include "slategfx/jpg_image.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace sgtest {

namespace sg = telka_tech::slategfx;

using TempDir = wrtest::TempDir;

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command; its standard output goes to *output. Returns the exit status.
inline int run(const std::string& command, std::string* output = nullptr) {
    return wrtest::run_command(command, output);
}

#ifdef WR_MKLAYER
// mklayer with the given arguments into dir/name; the path, or "" on failure.
inline std::string mklayer(const TempDir& dir, const std::string& name, const std::string& args) {
    const std::string out = dir.file(name);
    const std::string cmd = std::string(WR_MKLAYER) + " " + args + " -o '" + out + "' >/dev/null";
    return run(cmd) == 0 ? out : std::string();
}
#endif

inline void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline void put_f64(std::vector<uint8_t>& b, size_t at, double v) {
    if (b.size() < at + 8) b.resize(at + 8);
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline int32_t get_i32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | b[at + i];
    return static_cast<int32_t>(u);
}

// Header offsets of a layer block.
enum : size_t {
    kType = 0,
    kMinLat = 24,
    kMaxLat = 32,
    kMinLon = 40,
    kMaxLon = 48,
    kTransform = 72,
    kWidth = 248,
    kHeight = 252,
    kRows = 260,
    kColumns = 264,
    kFrameHeight = 268,
    kFrameWidth = 272,
    kTable = 276,
};

// A layer block written field by field from the format's table.
struct BlockSpec {
    int32_t type = 2001;
    double min_lat = 55.74, max_lat = 55.76, min_lon = 37.60, max_lon = 37.63;
    double transform[12] = {};
    int32_t width = 1024, height = 600, rows = 3, columns = 4, frame_h = 200, frame_w = 256;
    std::vector<std::pair<int32_t, int32_t>> entries;  // offset, size
};

inline std::vector<uint8_t> build_block(const BlockSpec& s) {
    std::vector<uint8_t> b(kTable, 0);
    put_i32(b, kType, s.type);
    put_f64(b, kMinLat, s.min_lat);
    put_f64(b, kMaxLat, s.max_lat);
    put_f64(b, kMinLon, s.min_lon);
    put_f64(b, kMaxLon, s.max_lon);
    for (int i = 0; i < 12; ++i) put_f64(b, kTransform + 8 * i, s.transform[i]);
    put_i32(b, kWidth, s.width);
    put_i32(b, kHeight, s.height);
    put_i32(b, kRows, s.rows);
    put_i32(b, kColumns, s.columns);
    put_i32(b, kFrameHeight, s.frame_h);
    put_i32(b, kFrameWidth, s.frame_w);
    for (size_t i = 0; i < s.entries.size(); ++i) {
        put_i32(b, kTable + 8 * i, s.entries[i].first);
        put_i32(b, kTable + 8 * i + 4, s.entries[i].second);
    }
    return b;
}

// Makes a layer file's frame's JPEG header (its SOF0 marker) claim a picture of w x h.
inline void claim_jpeg_size(std::vector<uint8_t>& b, int frame, int w, int h) {
    const size_t start = static_cast<size_t>(get_i32(b, kTable + 8 * frame));
    const size_t end = start + static_cast<size_t>(get_i32(b, kTable + 8 * frame + 4));
    for (size_t i = start; i + 9 < end; ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<uint8_t>(h >> 8);
            b[i + 6] = static_cast<uint8_t>(h);
            b[i + 7] = static_cast<uint8_t>(w >> 8);
            b[i + 8] = static_cast<uint8_t>(w);
            return;
        }
    }
    ADD_FAILURE() << "no frame header in frame " << frame;
}

// A JPEG image whose pixels a test sets.
class PixelImage : public sg::jpg_image {
public:
    using __image::byte2rgb;
    using __image::create;
    using __image::rgb2bgr;
    // Picture line y (0 = top).
    unsigned char* line(int y) { return row_of(static_cast<unsigned>(height() - 1 - y)); }
};

// A 24-bit image filled by f(x, y) -> 0x00RRGGBB, x across, y down.
template <typename F>
inline void fill_rgb(PixelImage& img, int w, int h, F f) {
    ASSERT_TRUE(img.create(static_cast<unsigned long>(w), static_cast<unsigned long>(h), 24, sg::__image::jpg));
    for (int y = 0; y < h; ++y) {
        unsigned char* row = img.line(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = f(x, y);
            row[3 * x] = static_cast<unsigned char>(c);
            row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(c >> 16);
        }
    }
}

// The JPEG bytes of an image.
inline std::vector<uint8_t> encode(sg::jpg_image& img) {
    sg::mem_file out;
    if (!img.encode(&out)) return {};
    return std::vector<uint8_t>(out.data(), out.data() + out.get_length());
}

// Peak signal-to-noise ratio in dB over the RGB channels of two w x h regions.
inline double psnr(const plat::PixelBuffer& a, int ax, int ay, const plat::PixelBuffer& b, int bx, int by, int w,
                   int h) {
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = a.row(ay + y)[ax + x], q = b.row(by + y)[bx + x];
            for (int shift = 0; shift < 24; shift += 8) {
                const double d = static_cast<double>((p >> shift) & 0xFF) - static_cast<double>((q >> shift) & 0xFF);
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

inline plat::Bitmap* load_png(const std::string& path) {
    std::string error;
    return plat::load_picture_file(path, &error);
}

}  // namespace sgtest
