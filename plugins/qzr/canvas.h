#pragma once
// The off-screen picture of the map view and the software rasteriser that
// draws the vector content into it.
//
// Pixels: 24 bits, bytes blue, green, red; rows bottom-up. The canvas's own
// picture has rows of `stride` pixels (the width raised to a multiple of 4);
// a borrowed back buffer keeps its own row pitch in bytes, and every writer
// here goes through that pitch, so both share one layout at every width.
// Pixel (x, y) starts at byte (height - 1 - y) * pitch + 3 * x.
//
// Drawing is clipped to the view exactly: what lands in the picture is what
// a pixel-by-pixel walk of the whole shape would write there, but the work
// depends on the view, not on how far the shape reaches beyond it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/projection.h"

namespace qzr {

using COLORREF = uint32_t;  // 0x00BBGGRR; the top byte is ignored by every write

constexpr COLORREF rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// RGB565 to COLORREF; the low bits of each channel stay 0 (0xFFFF: 248/252/248).
COLORREF rgb565_to_colorref(uint16_t value);

class CVCanvas {
public:
    CVCanvas();
    ~CVCanvas();
    CVCanvas(const CVCanvas&) = delete;
    CVCanvas& operator=(const CVCanvas&) = delete;

    // Makes the picture of width x height for dc, with the label font,
    // cleared to white; false (and an empty canvas) without dc, for a zero
    // size, or when the picture cannot be made.
    bool create(plat::Dc* dc, int32_t width, int32_t height);
    void free_surface();
    void clear(COLORREF colour);
    // Copies the view (width x height pixels, not the padding) to dc at (x, y).
    void blit(plat::Dc* dc, int32_t x, int32_t y);

    COLORREF set_pen_color(COLORREF colour);
    COLORREF set_fill_color(COLORREF colour);
    COLORREF set_text_color(COLORREF colour);
    int32_t select_font(int32_t index);
    // Text in the label font and text colour with a transparent background.
    void draw_text(const wchar_t* text, int32_t length, plat::Rect* rect, unsigned format);
    // The picture's w x h pixels stretched by scale to (x, y).
    void draw_picture(plat::Bitmap* picture, int32_t x, int32_t y, uint16_t w, uint16_t h, float scale);

    // Draws into another picture (rows of pitch bytes, bottom-up, height rows
    // of at least width pixels) and its device context until detached. The
    // label font and text colour are put into that context meanwhile.
    bool attach_back_buffer(uint8_t* bits, int32_t pitch, plat::Dc* dc);
    bool detach_back_buffer();
    bool attached() const { return attached_; }

    // The rasteriser.
    void put_pixel(int32_t x, int32_t y, COLORREF colour);
    void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness);
    PixelPoint move_to(int32_t x, int32_t y);
    PixelPoint line_to(int32_t x, int32_t y, int32_t thickness);
    void draw_circle(int32_t cx, int32_t cy, int32_t radius);
    // An RGB565 icon of w x h centred on (x, y); every pixel opaque.
    void draw_icon(const uint16_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
    // Polygon interior by the even-odd rule, in the fill colour, no outline.
    void fill_polygon(const PixelPoint* points, int32_t count);

    uint8_t* bits() const { return bits_; }
    int32_t stride() const { return stride_; }
    int32_t pitch() const { return pitch_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    COLORREF pen_color() const { return pen_color_; }
    COLORREF fill_color() const { return fill_color_; }
    plat::Dc* memory_dc() const { return memory_dc_; }
    bool has_surface() const { return section_ != nullptr; }
    // The picture's colour at (x, y) as COLORREF (tests and probes).
    COLORREF pixel(int32_t x, int32_t y) const;

private:
    // One polygon edge during a fill; 64-bit, as the ends may lie anywhere in i32.
    struct Edge {
        int64_t x, top, step, sign, error, error_add, error_sub, rows;
    };
    // The steps of fill_polygon: the edge table (edges_, by top, then x); the
    // active edges (active_, by x) of the first line scanned, stepped to it,
    // answering the first edge that starts below it; the spans of one line;
    // every active edge stepped to the next line.
    void make_edges(const PixelPoint* points, int32_t count);
    size_t start_edges_at(int64_t y);
    void fill_spans(int64_t y, COLORREF colour);
    void step_edges();
    static bool edge_left_of(const Edge* a, const Edge* b);
    void put(int64_t x, int64_t y, COLORREF colour);
    void span(int32_t y, int32_t x0, int32_t x1, COLORREF colour);  // x0..x1 inclusive, already in range
    void release_fonts();

    int32_t stride_ = 0;
    plat::Dc* target_dc_ = nullptr;
    plat::Dc* memory_dc_ = nullptr;
    plat::Bitmap* section_ = nullptr;
    uint8_t* bits_ = nullptr;
    int32_t pitch_ = 0;    // bytes per row of bits_
    int32_t columns_ = 0;  // whole pixels per row of bits_ (stride for the own picture)
    int32_t font_index_ = 0;
    plat::Font* font_ = nullptr;
    std::vector<plat::Font*> fonts_;
    int32_t width_ = 0, height_ = 0;
    PixelPoint current_;
    PixelRect view_;
    COLORREF pen_color_ = 0, fill_color_ = 0, background_color_ = 0, text_color_ = 0;
    // While a back buffer is borrowed.
    uint8_t* saved_bits_ = nullptr;
    int32_t saved_pitch_ = 0, saved_columns_ = 0;
    plat::Dc* saved_dc_ = nullptr;
    plat::Font* lender_font_ = nullptr;
    plat::Color lender_text_color_ = 0;
    bool attached_ = false;
    std::vector<Edge> edges_;  // reused by every fill
    std::vector<Edge*> active_;
};

}  // namespace qzr
