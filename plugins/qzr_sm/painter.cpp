/*
 * Draws on a skinned canvas's device context. Icons are set pixel by pixel after their rows and
 * columns are clipped to the view, text goes through one of two fonts, and polygons and polylines
 * create a pen (and brush) per call, select it, draw, put back the old objects and delete the new
 * ones. Icon and text positions are widened to 64 bits and dropped when beyond kFar, so the int
 * conversions below cannot overflow.
 */
#include "plugins/qzr_sm/painter.h"

#include <algorithm>

namespace qzr_sm {

namespace {

plat::Color gdi_colour(Rgb c) { return plat::rgb(c.red, c.green, c.blue); }

// Far enough outside any view that nothing placed there can show, near
// enough that no sum below overflows.
constexpr int64_t kFar = int64_t{1} << 24;

bool outside(int64_t v) { return v < -kFar || v > kFar; }

}  // namespace

CVGdiPainter::CVGdiPainter(skinner::Canvas canvas, PixelPoint origin, PixelPoint size)
    : canvas_(canvas), origin_(origin),
      size_(size), fonts_{skinner::Font(skinner::FontDescription(L"Tahoma", 8, 1, false, false, false)),
                          skinner::Font(skinner::FontDescription(L"Tahoma", 12, 1, false, false, false))} {}

void CVGdiPainter::icon(const uint16_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height) {
    plat::Dc* dc = canvas_.get_dc();
    if (!dc || !pixels || width <= 0 || height <= 0) return;
    // width / 2 centres the icon: x = 5 and width 16 give left = -3 with a zero origin.
    const int64_t left = int64_t{origin_.x} + x - width / 2, top = int64_t{origin_.y} + y - height / 2;
    if (outside(left) || outside(top)) return;
    // Only the rows and columns that can land in the view are walked.
    const int32_t c0 = static_cast<int32_t>(std::clamp<int64_t>(origin_.x - left, 0, width));
    const int32_t c1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{origin_.x} + size_.x - left, 0, width));
    const int32_t r0 = static_cast<int32_t>(std::clamp<int64_t>(origin_.y - top, 0, height));
    const int32_t r1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{origin_.y} + size_.y - top, 0, height));
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < c1; ++c) {
            const uint16_t p = pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
            if (p == 0xFFFF) continue;
            // Expands RGB565 to eight bits per channel: 0xF800 gives red 0xF8, green 0, blue 0.
            plat::set_pixel(dc, static_cast<int>(left + c), static_cast<int>(top + r),
                            plat::rgb((p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xF8));
        }
}

void CVGdiPainter::text(const wchar_t* text, int32_t length, int32_t x, int32_t y, int font_index, int alignment) {
    // Only fonts 0 and 1 exist.
    if (!text || length <= 0 || font_index < 0 || font_index > 1) return;
    const int64_t anchor = int64_t{origin_.x} + x, top = int64_t{origin_.y} + y - 12;
    if (outside(anchor) || outside(top)) return;
    int64_t left = anchor;
    int horizontal = 0;
    // Centred text is laid in a view-wide box centred on the anchor; right-aligned text in a
    // view-wide box ending at it.
    if (alignment == 0) {
        left = anchor - size_.x / 2;
        horizontal = 1;
    } else if (alignment < 0) {
        left = anchor - size_.x;
        horizontal = 2;
    }
    fonts_[font_index].draw_text(canvas_, skinner::make_color(0, 0, 0), std::wstring(text, static_cast<size_t>(length)),
                                 skinner::Point{static_cast<int>(left), static_cast<int>(top)},
                                 skinner::Point{size_.x, size_.y}, horizontal, 0);
}

void CVGdiPainter::polygon(const plat::Point* points, int32_t count, Rgb colour) {
    plat::Dc* dc = canvas_.get_dc();
    if (!dc) return;
    // A pen of the same colour outlines the ring in its fill colour.
    plat::Brush* brush = plat::create_brush(gdi_colour(colour));
    plat::Pen* pen = plat::create_pen(gdi_colour(colour));
    plat::Brush* old_brush = plat::select_brush(dc, brush);
    plat::Pen* old_pen = plat::select_pen(dc, pen);
    plat::polygon(dc, points, count);
    // The old objects are selected back before deleting, as a device-context object cannot be
    // deleted while selected.
    plat::select_brush(dc, old_brush);
    plat::select_pen(dc, old_pen);
    plat::delete_object(brush);
    plat::delete_object(pen);
}

void CVGdiPainter::polyline(const plat::Point* points, int32_t count, Rgb colour) {
    plat::Dc* dc = canvas_.get_dc();
    if (!dc) return;
    plat::Pen* pen = plat::create_pen(gdi_colour(colour));
    plat::Pen* old_pen = plat::select_pen(dc, pen);
    plat::polyline(dc, points, count);
    plat::select_pen(dc, old_pen);
    plat::delete_object(pen);
}

}  // namespace qzr_sm
