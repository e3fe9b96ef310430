#pragma once
// Rotated bitmap drawing: copies a rectangle of one 32-bit pixel buffer into
// another, turned by an angle about a pivot, as two textured triangles with
// bilinear sampling and optional alpha blending. Integer arithmetic only in
// the inner loops (16.16 fixed point); nothing is allocated. Any thread may
// call it on buffers it owns.
#include <cstdint>

#include "base/text.h"
#include "platform/core/pixels.h"

namespace skinner {

// x, y: destination position with 8 fraction bits while clipping (16 while
// scanning); u, v: source position with 16 fraction bits; outcode: 1 left of
// the clip rectangle, 2 right, 4 above, 8 below.
struct TexturedVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t u = 0;
    int32_t v = 0;
    int32_t outcode = 0;
};

// Draws source_top_left..source_bottom_right of source so that source_pivot
// lands on destination_pivot, turned by angle (radians; positive turns
// clockwise on the screen). wrap: texel addresses wrap (power-of-two sources),
// else they are clamped to the source. blend: the sample's alpha (bits 24-31)
// blends it over the destination, else it replaces the destination pixel.
void blit_rotated(const plat::PixelBuffer& destination, const plat::PixelBuffer& source, liba::Point destination_pivot,
                  liba::Point source_top_left, liba::Point source_bottom_right, liba::Point source_pivot, double angle,
                  bool wrap, bool blend);

// One textured triangle clipped to the whole destination, or to the clip
// rectangle x0, y0, x1, y1 (8 fraction bits). Only clockwise triangles (on
// the screen, y down) are drawn.
void blit_triangle(const plat::PixelBuffer& destination, const plat::PixelBuffer& source,
                   const TexturedVertex vertices[3], bool wrap, bool blend);
void blit_triangle_clipped(const plat::PixelBuffer& destination, const plat::PixelBuffer& source, int32_t x0,
                           int32_t y0, int32_t x1, int32_t y1, const TexturedVertex vertices[3], bool wrap, bool blend);

}  // namespace skinner
