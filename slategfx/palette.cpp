// The palette view: the colour table of the image that holds it.
#include <algorithm>
#include <cstring>

#include "slategfx/image.h"

namespace telka_tech::slategfx {

__image::palette::~palette() = default;

// The count comes from the image's clr_used and is 0 when there is no image or no block, so every
// method below then does nothing or gives its empty result.
unsigned __image::palette::colours() const { return image_ && image_->block_ ? image_->info_.clr_used : 0; }

unsigned __image::palette::get_size() const { return colours() * 4; }

rgb_quad* __image::palette::begin() const {
    if (!image_ || !image_->block_) return nullptr;
    // The colour table starts right after the info header inside the image's block.
    return reinterpret_cast<rgb_quad*>(image_->block_ + sizeof(bitmap_info_header));
}

bool __image::palette::is_indexed() const { return colours() != 0; }

rgb_quad __image::palette::get_color(unsigned char i) const {
    // An index past the table gives a zeroed quad rather than reading outside it.
    if (i >= colours()) return rgb_quad{0, 0, 0, 0};
    return begin()[i];
}

bool __image::palette::get_rgb(unsigned i, unsigned char& r, unsigned char& g, unsigned char& b) const {
    if (i >= colours()) return false;
    const rgb_quad q = begin()[i];
    r = q.red;
    g = q.green;
    b = q.blue;
    return true;
}

unsigned char __image::palette::nearest_index(rgb_quad c) const {
    const unsigned n = colours();
    const rgb_quad* t = begin();
    // The start value 200000 exceeds the largest squared distance, 3 x 255 x 255 = 195075, so the
    // first entry always becomes the best; ties keep the lower index, and an empty table gives
    // index 0.
    unsigned best = 200000, index = 0;
    for (unsigned i = 0; i < n; ++i) {
        const int db = t[i].blue - c.blue, dg = t[i].green - c.green, dr = t[i].red - c.red;
        const unsigned d = static_cast<unsigned>(db * db + dg * dg + dr * dr);
        if (d < best) {
            best = d;
            index = i;
            // A zero distance cannot be bettered, so the search stops there.
            if (d == 0) break;
        }
    }
    return static_cast<unsigned char>(index);
}

void __image::palette::replace(unsigned count, const unsigned char* red, const unsigned char* green,
                               const unsigned char* blue) {
    if (!red) return;
    // A missing green takes the red table and a missing blue takes the green one, so passing only
    // red gives grays.
    if (!green) green = red;
    if (!blue) blue = green;
    const unsigned n = std::min(count, colours());
    rgb_quad* t = begin();
    for (unsigned i = 0; i < n; ++i) {
        t[i].red = red[i];
        t[i].green = green[i];
        t[i].blue = blue[i];
    }
}

void __image::palette::replace(const rgb_quad* table, unsigned count) {
    if (!table) return;
    const unsigned n = std::min(count, colours());
    if (n) std::memcpy(begin(), table, n * sizeof(rgb_quad));
}

void __image::palette::replace(const uint32_t* colorrefs, unsigned count) {
    if (!colorrefs) return;
    // Each value holds red in its low byte, green in the next and blue in the third.
    const unsigned n = std::min(count, colours());
    rgb_quad* t = begin();
    for (unsigned i = 0; i < n; ++i) {
        t[i].red = static_cast<uint8_t>(colorrefs[i]);
        t[i].green = static_cast<uint8_t>(colorrefs[i] >> 8);
        t[i].blue = static_cast<uint8_t>(colorrefs[i] >> 16);
    }
}

void __image::palette::replace_index(unsigned char i, unsigned char red, unsigned char green, unsigned char blue) {
    if (i < colours()) begin()[i] = rgb_quad{blue, green, red, 0};
}

void __image::palette::replace_index(unsigned char i, rgb_quad q) {
    if (i < colours()) begin()[i] = q;
}

void __image::palette::replace_index(unsigned char i, uint32_t colorref) {
    if (i < colours())
        begin()[i] = rgb_quad{static_cast<uint8_t>(colorref >> 16), static_cast<uint8_t>(colorref >> 8),
                              static_cast<uint8_t>(colorref), 0};
}

// Swapping the two table entries alone would change the picture, so every pixel holding one of the
// two indices is rewritten to the other, over the whole image.
void __image::palette::swap_index(unsigned char a, unsigned char b) {
    const unsigned n = colours();
    if (a >= n || b >= n || a == b) return;
    rgb_quad* t = begin();
    std::swap(t[a], t[b]);
    const int32_t w = image_->info_.width, h = image_->info_.height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const unsigned char i = image_->get_index(static_cast<unsigned>(x), static_cast<unsigned>(y));
            if (i == a)
                image_->set_index(static_cast<unsigned>(x), static_cast<unsigned>(y), b);
            else if (i == b)
                image_->set_index(static_cast<unsigned>(x), static_cast<unsigned>(y), a);
        }
    }
}

bool __image::palette::is_valid() const {
    const unsigned n = colours();
    const rgb_quad* t = begin();
    for (unsigned i = 0; i < n; ++i)
        if (t[i].reserved != 0) return true;
    return false;
}

void __image::palette::blend(uint32_t colorref, long percent) {
    // Percent is clamped to 0..100; blending 25 percent towards black turns a red of 200 into (200
    // x 75 + 0 x 25) / 100 = 150.
    const unsigned p = percent < 0 ? 0u : percent > 100 ? 100u : static_cast<unsigned>(percent);
    const unsigned r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    const unsigned n = colours();
    rgb_quad* t = begin();
    for (unsigned i = 0; i < n; ++i) {
        t[i].red = static_cast<uint8_t>((t[i].red * (100 - p) + r * p) / 100);
        t[i].green = static_cast<uint8_t>((t[i].green * (100 - p) + g * p) / 100);
        t[i].blue = static_cast<uint8_t>((t[i].blue * (100 - p) + b * p) / 100);
    }
}

void __image::palette::make_gray() {
    const unsigned n = colours();
    if (n < 2) return;
    rgb_quad* t = begin();
    // The step is an integer: 16 colours give step 17 and reach 255, while 3 colours give step 127
    // and stop at 254.
    const unsigned step = 255 / (n - 1);
    for (unsigned i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(step * i);
        t[i].blue = t[i].green = t[i].red = v;
    }
}

bool __image::palette::is_gray_scale() const {
    const unsigned n = colours();
    if (n == 0) return false;
    const rgb_quad* t = begin();
    // Only the identity ramp, where entry i is (i, i, i), counts, so a 16-colour table made by
    // make_gray in steps of 17 is not reported gray.
    for (unsigned i = 0; i < n; ++i)
        if (t[i].blue != i || t[i].green != i || t[i].red != i) return false;
    return true;
}

}  // namespace telka_tech::slategfx
