/*
 * Builds a one-colour BMP in memory: a 54-byte header, then rows of blue-green-red bytes, each row
 * padded to four bytes.
 */
#pragma once
// A 24-bit bottom-up BMP of one colour, as a paint program saves a splash.
#include <cstdint>
#include <string>

namespace launcher_test {

inline std::string bmp_of_colour(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // Rounds the row length up to a multiple of four; for example, width 99 gives 297 bytes and a
    // stride of 300.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t image = static_cast<uint32_t>(stride * height);
    std::string out;
    // Writes the value low byte first, as BMP fields are little-endian.
    auto u16 = [&](uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out += "BM";
    u32(54 + image);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(image);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        // Pads each row to the stride; width 99 adds three zero bytes.
        out.append(static_cast<size_t>(stride - width * 3), '\0');
    }
    return out;
}

}  // namespace launcher_test
