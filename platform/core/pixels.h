#pragma once
// A view of a 32-bit pixel buffer, top-down rows. Each pixel is one uint32_t
// 0xXXRRGGBB: in memory the bytes are blue, green, red and a fourth byte that
// is kept and copied like the others (the device's 32-bit DIB layout).
// Window surfaces, bitmaps and the screen all hand their pixels out this way.
#include <cstdint>

namespace plat {

struct PixelBuffer {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels per row, >= width

    uint32_t* row(int y) const { return pixels + static_cast<long>(y) * stride; }
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

constexpr uint32_t rgb(unsigned r, unsigned g, unsigned b) {
    return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr unsigned red_of(uint32_t c) { return (c >> 16) & 0xFFu; }
constexpr unsigned green_of(uint32_t c) { return (c >> 8) & 0xFFu; }
constexpr unsigned blue_of(uint32_t c) { return c & 0xFFu; }

}  // namespace plat
