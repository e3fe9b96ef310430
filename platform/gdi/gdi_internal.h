#pragma once
// Shared between the files of the drawing layer; not for users of the layer.
#include <cstdint>
#include <memory>

#include "platform/gdi/gdi.h"

namespace plat {

class Dc {
public:
    Bitmap* bitmap = nullptr;  // never nullptr while the context exists
    Font* font = nullptr;      // never nullptr
    Pen* pen = nullptr;        // never nullptr
    Brush* brush = nullptr;    // never nullptr
    Color text_color = 0;
    Color bk_color = 0xFFFFFFu;
    int bk_mode = OPAQUE;
    Point origin;  // device position of logical (0, 0)
    bool has_clip = false;
    Rect clip;  // device coordinates, meaningful when has_clip
};

namespace gdi_detail {

// Objects every context starts with; they live for the whole process.
Bitmap* stock_bitmap();
Pen* stock_pen();
Brush* stock_brush();
Font* stock_font();

// A logical rectangle in device coordinates, each side kept within +-2^30 so
// that no arithmetic on extreme rectangles can overflow.
inline int saturate_side(long long v) {
    constexpr long long limit = 1LL << 30;
    return static_cast<int>(v < -limit ? -limit : v > limit ? limit : v);
}
inline Rect to_device(const Dc& dc, const Rect& r) {
    return Rect{saturate_side(static_cast<long long>(r.left) + dc.origin.x),
                saturate_side(static_cast<long long>(r.top) + dc.origin.y),
                saturate_side(static_cast<long long>(r.right) + dc.origin.x),
                saturate_side(static_cast<long long>(r.bottom) + dc.origin.y)};
}

// The rectangle of device pixels operations may touch: the clip cut to the bitmap.
Rect device_clip(const Dc& dc);

// Writes colour (X = 0) into device pixels [x0, x1) of row y; no clipping.
void fill_span(Bitmap& bitmap, int y, int x0, int x1, Color color);
// Same, clipped to the given device rectangle.
inline void fill_span_clipped(Bitmap& bitmap, const Rect& clip, int y, int x0, int x1, Color color) {
    if (y < clip.top || y >= clip.bottom) return;
    if (x0 < clip.left) x0 = clip.left;
    if (x1 > clip.right) x1 = clip.right;
    if (x0 < x1) fill_span(bitmap, y, x0, x1, color);
}

// Reads / writes one device pixel (no bounds check): 32-bit word, X = 0 for 24-bit.
uint32_t read_pixel(const Bitmap& bitmap, int x, int y);
void write_pixel(Bitmap& bitmap, int x, int y, uint32_t value);

}  // namespace gdi_detail
}  // namespace plat
