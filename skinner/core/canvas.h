#pragma once
// Drawing surface of the skinned controls: a Canvas is a copyable, non-owning
// handle on a CanvasImpl, which wraps a platform device context with a stack
// of clip rectangles. The painter owns the CanvasImpl for one paint.
//
// Also here: the primitives pictures are drawn with (memory device contexts
// holding a bitmap, masked/stretched/tiled blits, nine-patch drawing),
// Bitmap32 (a 32-bit top-down pixel buffer with a row table, for alpha
// blending and rotated drawing) and draw_rotated.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/text.h"
#include "platform/gdi/gdi.h"

namespace skinner {

using liba::Point;

// A skin colour: red, green, blue and a fourth byte that travels with the
// colour and is not drawn.
struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t fourth = 0;

    plat::Color rgb() const { return plat::rgb(red, green, blue); }
    bool operator==(const Color&) const = default;
};
inline Color make_color(uint8_t r, uint8_t g, uint8_t b, uint8_t fourth = 0) { return Color{r, g, b, fourth}; }

class Picture;
class Bitmap32;

// The sources of one blit or nine-patch drawing.
struct BlitContext {
    plat::Dc* dest = nullptr;
    plat::Dc* color = nullptr;
    plat::Dc* mask = nullptr;  // none: one blit with rop
    uint32_t rop = plat::SRCCOPY;
    Bitmap32* target = nullptr;   // 32-bit variant only
    plat::Dc* alpha = nullptr;    // 32-bit variant only
    bool alpha_in_color = false;  // 32-bit variant only: the alpha is color's fourth byte
};

class CanvasImpl {
public:
    // The clip stack starts with origin..origin + size, applied at once.
    CanvasImpl(plat::Dc* dc, Point origin, Point size);
    virtual ~CanvasImpl();
    CanvasImpl(const CanvasImpl&) = delete;
    CanvasImpl& operator=(const CanvasImpl&) = delete;

    plat::Dc* get_dc() const { return dc_; }
    void push_clip(Point position, Point size);
    void pop_clip();
    void apply_clip();
    plat::Rect clip() const { return clips_.back(); }
    void fill_rect(Point position, Point size, const Color& color);
    void set_pixel(Point point, const Color& color);

    // Primitives (any destination context).
    static void transparent_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy);
    static void stretch_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy, int sw, int sh);
    static void tile_blit(const BlitContext& c, int x, int y, int w, int h, int sx, int sy, int sw, int sh);
    static void line_of_pixel(const BlitContext& c, int x, int y, int length, int sx, int sy);
    static void fill_with_pixel(const BlitContext& c, int x, int y, int w, int h, int sx, int sy);
    // Nine-patch of the picture's corners into top_left..bottom_right
    // (exclusive). The 32-bit variant is Bitmap32::draw_nine_patch.
    static void draw_nine_patch(const BlitContext& c, Point top_left, Point bottom_right, const Picture& picture);

    // Border shrink of the nine-patch (exposed for tests): borders a, b of
    // one axis into a destination of length len.
    static void shrink_borders(int& a, int& b, int len);

private:
    plat::Dc* dc_;
    std::vector<plat::Rect> clips_;
};

class Canvas {
public:
    Canvas() = default;
    explicit Canvas(CanvasImpl* impl) : impl_(impl) {}

    CanvasImpl* get_impl() const { return impl_; }
    plat::Dc* get_dc() const { return impl_ ? impl_->get_dc() : nullptr; }
    void push_clip(Point position, Point size) { impl_->push_clip(position, size); }
    void pop_clip() { impl_->pop_clip(); }
    void fill_rect(Point position, Point size, const Color& color) { impl_->fill_rect(position, size, color); }
    void set_pixel(Point point, const Color& color) { impl_->set_pixel(point, color); }

private:
    CanvasImpl* impl_ = nullptr;
};

// A memory device context with a bitmap selected; restores and deletes at its
// end. With no bitmap it holds nothing (dc() is null). A bitmap that cannot be
// selected is the fatal report.
class HDCSelector {
public:
    HDCSelector(plat::Dc* like, plat::Bitmap* bitmap);
    ~HDCSelector();
    HDCSelector(const HDCSelector&) = delete;
    HDCSelector& operator=(const HDCSelector&) = delete;
    plat::Dc* dc() const { return dc_; }

private:
    plat::Dc* dc_ = nullptr;
    plat::Bitmap* previous_ = nullptr;
};

// A 32-bit top-down bitmap: pixel words 0xAARRGGBB, rows addressed by row(i).
class Bitmap32 {
public:
    // Snapshot of a canvas area; every alpha byte set to 0xFF.
    Bitmap32(const Canvas& canvas, Point position, Point size);
    // A picture drawn at size (each side raised to a power of two when asked;
    // the added parts are 0).
    Bitmap32(const Picture& picture, Point size, bool power_of_two);
    Bitmap32(const Picture& picture, bool power_of_two);
    // An empty (all zero) bitmap of that size.
    explicit Bitmap32(Point size);
    ~Bitmap32();
    Bitmap32(const Bitmap32&) = delete;
    Bitmap32& operator=(const Bitmap32&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* row(int y) const { return rows_.empty() ? nullptr : rows_[static_cast<std::size_t>(y)]; }
    plat::PixelBuffer pixels() const;
    plat::Bitmap* bitmap() const { return bitmap_; }

    void blit_to(const Canvas& canvas, Point position) const;

    // 32-bit variants of the picture primitives (target = this bitmap).
    void fill_with_pixel(const BlitContext& c, int x, int y, int w, int h, int sx, int sy);
    void draw_nine_patch(const BlitContext& c, Point top_left, Point bottom_right, const Picture& picture);

private:
    void create(int width, int height);
    void fill_from_picture(const Picture& picture, Point size);

    plat::Bitmap* bitmap_ = nullptr;
    std::vector<uint32_t*> rows_;
    int width_ = 0;
    int height_ = 0;
};

void delete_bitmap32(Bitmap32* bitmap);

// The canvas's own pixels over position..position + size (logical), for
// drawing straight into them: when the canvas draws into a 32-bit top-down
// bitmap and its clip holds the whole area. Empty otherwise; the caller then
// composes in a snapshot (Bitmap32) and copies it back through the clip.
plat::PixelBuffer canvas_pixels(const Canvas& canvas, Point position, Point size);

// Sets every pixel's fourth byte to 0xFF, as a snapshot of a canvas holds them.
void make_opaque(const plat::PixelBuffer& pixels);

// Runs draw over the canvas's pixels of position..position + size, made
// opaque: straight in the canvas where canvas_pixels gives them, else in a
// snapshot of the area copied back through the clip.
void draw_on_opaque(const Canvas& canvas, Point position, Point size,
                    const std::function<void(const plat::PixelBuffer&)>& draw);

// Draws a source buffer turned by angle (radians, clockwise on screen) about
// the source pivot so that the pivot lands on centre, clipped to the control
// rectangle position..position + size. wrap and blend as for blit_rotated.
void draw_rotated(const Canvas& canvas, Point position, Point size, Point centre, const Bitmap32* source,
                  Point source_top_left, Point source_size, Point source_pivot, double angle, bool wrap, bool blend);

}  // namespace skinner
