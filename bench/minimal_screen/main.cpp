// minimal_screen FONT OUT.png: the baseline of the start-up benchmark. The
// least a program needs to draw one dashboard-like screen of 240 x 320 (a
// title bar, a dial with ticks and numbers, a clock face, a sky plot, a
// button, soft-key labels) with AGG, text in the given TrueType face through
// FreeType, and write it as a PNG with libpng. No window system, no font
// configuration, no settings: what is left of our demo's start-up above
// this is what our own layers cost.
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The screen size; the buffer, its stride, the PNG header and the vertical clip in text drawing
// all use these values.
constexpr int kWidth = 240, kHeight = 320;
constexpr double kPi = 3.14159265358979323846;

using PixelFormat = agg::pixfmt_rgb24;
using Renderer = agg::renderer_base<PixelFormat>;

// Holds an RGB24 buffer that starts white (every byte 255), wrapped in AGG's rendering buffer,
// pixel format and renderer. Each member is built from the ones above it, so the declaration order
// must stay. The stride is kWidth * 3 = 720 bytes a row.
struct Canvas {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kWidth * kHeight * 3, 255);
    agg::rendering_buffer buffer{pixels.data(), kWidth, kHeight, kWidth * 3};
    PixelFormat format{buffer};
    Renderer base{format};
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;

    // Resets the rasterizer before adding the path, so each call fills only its own shape, with no
    // coverage left over from the previous call.
    template <class Shape>
    void fill(Shape& shape, agg::rgba8 colour) {
        raster.reset();
        raster.add_path(shape);
        agg::render_scanlines_aa_solid(raster, scanline, base, colour);
    }
    // conv_stroke turns the path into an outline of the given width, centred on the path, and that
    // outline is filled.
    template <class Shape>
    void stroke(Shape& shape, double width, agg::rgba8 colour) {
        agg::conv_stroke<Shape> s(shape);
        s.width(width);
        fill(s, colour);
    }
    void rect(double x0, double y0, double x1, double y1, agg::rgba8 colour) {
        agg::path_storage p;
        p.move_to(x0, y0);
        p.line_to(x1, y0);
        p.line_to(x1, y1);
        p.line_to(x0, y1);
        p.close_polygon();
        fill(p, colour);
    }
    void line(double x0, double y0, double x1, double y1, double width, agg::rgba8 colour) {
        agg::path_storage p;
        p.move_to(x0, y0);
        p.line_to(x1, y1);
        stroke(p, width, colour);
    }
    // Approximates the circle by a polygon of 16 + r vertices (r truncated), so larger circles get
    // more sides: r = 56 gives 72 and r = 3 gives 19. Vertex 0 is placed at (x + r, y), the point
    // that angle 0 would give.
    static agg::path_storage circle(double x, double y, double r) {
        agg::path_storage p;
        const int steps = 16 + static_cast<int>(r);
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * kPi * i / steps;
            if (i == 0)
                p.move_to(x + r, y);
            else
                p.line_to(x + r * std::cos(a), y + r * std::sin(a));
        }
        p.close_polygon();
        return p;
    }
    void disc(double x, double y, double r, agg::rgba8 colour) {
        agg::path_storage p = circle(x, y, r);
        fill(p, colour);
    }
    // The stroke straddles the radius, with half the width inside and half outside.
    void ring(double x, double y, double r, double width, agg::rgba8 colour) {
        agg::path_storage p = circle(x, y, r);
        stroke(p, width, colour);
    }
};

// Owns one FreeType library and one face. open fails if either step fails, and the destructor
// releases only what was created, the face before the library.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool open(const char* path) { return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0; }
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Sums the horizontal advances at the given pixel size. advance.x is in 26.6 fixed point, so
    // >> 6 gives whole pixels; for example, 448 becomes 7. A character FreeType cannot load adds
    // nothing.
    int width(const char* text, int pixels) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        int w = 0;
        for (const char* c = text; *c; ++c)
            if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_DEFAULT) == 0)
                w += static_cast<int>(face->glyph->advance.x >> 6);
        return w;
    }
    // Text with its baseline at y, blended in the colour.
    void draw(Canvas& canvas, const char* text, int x, int y, int pixels, agg::rgba8 colour) {
        // The size is set on every call, because width and draw may be called with different sizes
        // on the same face.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        for (const char* c = text; *c; ++c) {
            if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& b = g->bitmap;
            for (unsigned row = 0; row < b.rows; ++row) {
                // bitmap_top lifts the glyph above the baseline y. Rows outside the screen height
                // are skipped, and horizontal clipping is left to the renderer.
                const int py = y - g->bitmap_top + static_cast<int>(row);
                if (py < 0 || py >= kHeight) continue;
                const int px = x + g->bitmap_left;
                // Each glyph row is blended as a coverage span. The row offset uses the bitmap's
                // pitch, which can differ from its width, and is computed in long.
                canvas.base.blend_solid_hspan(px, py, static_cast<int>(b.width), colour,
                                              b.buffer + static_cast<long>(row) * b.pitch);
            }
            x += static_cast<int>(g->advance.x >> 6);
        }
    }
    void centred(Canvas& canvas, const char* text, int cx, int y, int pixels, agg::rgba8 colour) {
        // Shifts left by half the measured width, using integer division: a label 7 pixels wide
        // centred at 25 starts at 22.
        draw(canvas, text, cx - width(text, pixels) / 2, y, pixels, colour);
    }
};

// Writes the buffer as an 8-bit RGB PNG, one row at a time. libpng reports errors by longjmp back
// to the setjmp, where the structs are destroyed and the file is closed. A failed png struct also
// goes there, because info then stays null.
bool write_png(const char* path, const std::vector<unsigned char>& pixels) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at byte y * 720.
    for (int y = 0; y < kHeight; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * kWidth * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose's result is the final status, so a failed flush of buffered data still reports
    // failure.
    return std::fclose(f) == 0;
}

// A 270-degree gauge. With y pointing down, a = pi (0.75 + 1.5 t) runs from 135 to 405 degrees, so
// the scale starts lower left, passes the top at t = 0.5 and ends lower right.
void dial(Canvas& c, Font& font, double cx, double cy, double r) {
    const agg::rgba8 ink(40, 50, 70), needle(220, 60, 40);
    c.disc(cx, cy, r + 6, agg::rgba8(60, 70, 90));
    c.disc(cx, cy, r, agg::rgba8(250, 250, 250));
    // 51 ticks for 0 to 100 in steps of 2. Every fifth tick, one at each 10, is 10 px long and 2
    // px wide.
    for (int i = 0; i <= 50; ++i) {
        const double a = kPi * (0.75 + 1.5 * i / 50.0);
        const double inner = r - (i % 5 == 0 ? 10 : 5);
        c.line(cx + inner * std::cos(a), cy + inner * std::sin(a), cx + r * std::cos(a), cy + r * std::sin(a),
               i % 5 == 0 ? 2.0 : 1.0, ink);
    }
    static const char* labels[] = {"0", "20", "40", "60", "80", "100"};
    for (int i = 0; i < 6; ++i) {
        const double a = kPi * (0.75 + 1.5 * i / 5.0);
        font.centred(c, labels[i], static_cast<int>(cx + (r - 22) * std::cos(a)),
                     static_cast<int>(cy + (r - 22) * std::sin(a) + 4), 11, ink);
    }
    font.centred(c, "km/h", static_cast<int>(cx), static_cast<int>(cy + r * 0.35), 11, ink);
    // The needle points at 36 of 100: a = 1.29 pi, about 232 degrees, which is up and to the left
    // of the centre.
    const double a = kPi * (0.75 + 1.5 * 36 / 100.0);
    c.line(cx, cy, cx + (r - 12) * std::cos(a), cy + (r - 12) * std::sin(a), 3.0, needle);
    c.disc(cx, cy, 5, ink);
}

// The 60 ticks start at angle 0, on the right of the face. The hands have fixed ends: the hour
// hand at width 4, then the minute hand, then a red hand running through the centre from 0.3 r
// below to 0.8 r above it.
void clock_face(Canvas& c, Font& font, double cx, double cy, double r) {
    const agg::rgba8 ink(30, 30, 30);
    c.disc(cx, cy, r + 4, agg::rgba8(30, 40, 60));
    c.disc(cx, cy, r, agg::rgba8(255, 255, 255));
    for (int i = 0; i < 60; ++i) {
        const double a = 2 * kPi * i / 60.0;
        const double inner = r - (i % 5 == 0 ? 8 : 3);
        c.line(cx + inner * std::cos(a), cy + inner * std::sin(a), cx + r * std::cos(a), cy + r * std::sin(a),
               i % 5 == 0 ? 2.0 : 1.0, ink);
    }
    font.centred(c, "12", static_cast<int>(cx), static_cast<int>(cy - r + 24), 14, ink);
    font.centred(c, "3", static_cast<int>(cx + r - 16), static_cast<int>(cy + 5), 14, ink);
    font.centred(c, "6", static_cast<int>(cx), static_cast<int>(cy + r - 12), 14, ink);
    font.centred(c, "9", static_cast<int>(cx - r + 16), static_cast<int>(cy + 5), 14, ink);
    c.line(cx, cy, cx - 0.35 * r, cy - 0.4 * r, 4.0, ink);
    c.line(cx, cy, cx + 0.5 * r, cy - 0.55 * r, 3.0, ink);
    c.line(cx, cy + 0.3 * r, cx, cy - 0.8 * r, 1.0, agg::rgba8(200, 40, 40));
    c.disc(cx, cy, 3, agg::rgba8(200, 40, 40));
}

// The rings at r, 2/3 r and 1/3 r mark elevations 0, 30 and 60 degrees, because a satellite lies r
// (90 - elevation) / 90 from the centre. Elevation 70 with r = 42 lies 9.33 px out; azimuth 0
// points up and 90 points right.
void sky(Canvas& c, Font& font, double cx, double cy, double r) {
    const agg::rgba8 grid(120, 140, 170);
    c.disc(cx, cy, r, agg::rgba8(220, 232, 250));
    c.ring(cx, cy, r, 1.5, grid);
    c.ring(cx, cy, r * 2 / 3, 1.0, grid);
    c.ring(cx, cy, r / 3, 1.0, grid);
    c.line(cx - r, cy, cx + r, cy, 1.0, grid);
    c.line(cx, cy - r, cx, cy + r, 1.0, grid);
    font.centred(c, "W", static_cast<int>(cx), static_cast<int>(cy - r - 2), 12, agg::rgba8(40, 40, 40));
    font.centred(c, "N", static_cast<int>(cx + r + 6), static_cast<int>(cy + 5), 12, agg::rgba8(200, 40, 40));
    font.centred(c, "S", static_cast<int>(cx - r - 6), static_cast<int>(cy + 5), 12, agg::rgba8(40, 40, 40));
    font.centred(c, "E", static_cast<int>(cx), static_cast<int>(cy + r + 12), 12, agg::rgba8(40, 40, 40));
    const struct {
        int elevation, azimuth;
        bool used;
    } sats[] = {{70, 40, true},   {35, 120, true}, {20, 200, true}, {55, 280, true},
                {15, 330, false}, {40, 250, true}, {8, 90, false},  {25, 160, false}};
    for (const auto& s : sats) {
        const double d = r * (90 - s.elevation) / 90.0, a = s.azimuth * kPi / 180.0;
        // Satellites marked used are green; the others are grey.
        c.disc(cx + d * std::sin(a), cy - d * std::cos(a), 5,
               s.used ? agg::rgba8(40, 160, 60) : agg::rgba8(150, 150, 160));
    }
    agg::rounded_rect pill(cx - 24, cy + r + 16, cx + 24, cy + r + 32, 8);
    // normalize_radius scales the corner radii down if they are too large for the box; 8 fits the
    // 48 x 16 pill.
    pill.normalize_radius();
    c.fill(pill, agg::rgba8(40, 140, 60));
    font.centred(c, "GPS", static_cast<int>(cx + 6), static_cast<int>(cy + r + 29), 11, agg::rgba8(255, 255, 255));
}

}  // namespace

// Exits with 2 on wrong usage, 1 if the font cannot be opened or the PNG cannot be written, and 0
// on success. Later shapes paint over earlier ones, so the drawing order matters.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_screen FONT.ttf OUT.png\n");
        return 2;
    }
    Font font;
    if (!font.open(argv[1])) {
        std::fprintf(stderr, "minimal_screen: cannot open the font %s\n", argv[1]);
        return 1;
    }
    Canvas c;
    const agg::rgba8 bar(20, 50, 110), white(255, 255, 255);
    // The title bar and the soft-key bar are each 26 px high. Their text baselines are at 18 and
    // at kHeight - 8 = 312.
    c.rect(0, 0, kWidth, 26, bar);
    font.draw(c, "Wayrune", 4, 18, 13, white);
    c.rect(0, kHeight - 26, kWidth, kHeight, bar);
    font.draw(c, "View", 4, kHeight - 8, 12, white);
    // Right-aligned with a 4 px margin, using the measured width.
    font.draw(c, "Menu", kWidth - 4 - font.width("Menu", 12), kHeight - 8, 12, white);
    // The line at y 156 separates the dial from the lower half. The line at x 120 splits the lower
    // half between the clock (centre x 60) and the sky plot (centre x 180).
    c.line(0, 156, kWidth, 156, 1.0, agg::rgba8(180, 180, 190));
    c.line(120, 156, 120, kHeight - 26, 1.0, agg::rgba8(180, 180, 190));
    agg::rounded_rect button(4, 32, 46, 52, 4);
    button.normalize_radius();
    c.fill(button, agg::rgba8(230, 235, 245));
    // The button is stroked after it is filled, so the border lies on top of the fill. The label
    // at x 25 is the button's middle, (4 + 46) / 2.
    c.stroke(button, 1.0, agg::rgba8(60, 70, 90));
    font.centred(c, "Max", 25, 47, 12, agg::rgba8(30, 30, 30));
    // The dial's outer disc of radius 62 around (120, 92) spans y 30 to 154, between the button's
    // top and the divider at 156.
    dial(c, font, 120, 92, 56);
    clock_face(c, font, 60, 232, 50);
    sky(c, font, 180, 224, 42);
    if (!write_png(argv[2], c.pixels)) {
        std::fprintf(stderr, "minimal_screen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
