#pragma once
// Drawing the map: a small painter interface, and its device-context painter
// on a skinned canvas. Coordinates are pixels; the icon and text operations
// add the painter's origin, the polygon and polyline operations hand their
// points to the device context unchanged.
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "plugins/qzr_sm/map.h"
#include "skinner/core/canvas.h"
#include "skinner/core/font.h"

namespace qzr_sm {

class CVPainter {
public:
    virtual ~CVPainter() = default;
    // A point of a layer without an icon.
    virtual void point_marker(int32_t x, int32_t y, double size, Rgb colour) = 0;
    // width x height RGB565 pixels centred on (x, y); 0xFFFF is transparent.
    virtual void icon(const uint16_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // One line of text in black. alignment > 0: starting at x; 0: centred on
    // x; < 0: ending at x. Its box's top is at y - 12.
    virtual void text(const wchar_t* text, int32_t length, int32_t x, int32_t y, int font_index, int alignment) = 0;
    // A ring filled and outlined in the colour.
    virtual void polygon(const plat::Point* points, int32_t count, Rgb colour) = 0;
    virtual void polyline(const plat::Point* points, int32_t count, Rgb colour) = 0;
};

class CVGdiPainter : public CVPainter {
public:
    // Draws on the canvas's device context; size is the view's.
    CVGdiPainter(skinner::Canvas canvas, PixelPoint origin, PixelPoint size);

    // Draws nothing: a point without an icon shows only its label.
    void point_marker(int32_t, int32_t, double, Rgb) override {}
    void icon(const uint16_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void text(const wchar_t* text, int32_t length, int32_t x, int32_t y, int font_index, int alignment) override;
    void polygon(const plat::Point* points, int32_t count, Rgb colour) override;
    void polyline(const plat::Point* points, int32_t count, Rgb colour) override;

private:
    skinner::Canvas canvas_;
    PixelPoint origin_;
    PixelPoint size_;
    skinner::Font fonts_[2];  // "Tahoma" 8 and 12
};

}  // namespace qzr_sm
