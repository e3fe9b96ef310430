#pragma once
// Drawing on the device's terms: bitmaps, device contexts, raster operations,
// clipping, pixels, lines, polygons and text.
//
// Pixels are 32-bit words 0xXXRRGGBB (bytes blue, green, red, X in memory,
// top-down rows), see platform/core/pixels.h. The X byte is kept and copied by
// the blits (the picture code keeps a mask or alpha there); fills, pixels,
// lines, polygons and text write X = 0. One more format exists: the 24-bit
// bottom-up DIB section (rows of width x 3 bytes padded to 4 bytes) that the
// map plug-in draws into; blits convert between the two.
//
// Colours passed to this API are plat::Color values 0x00RRGGBB (plat::rgb).
// Code that holds a device colour 0x00BBGGRR converts it with from_colorref.
//
// Every operation is clipped to the device context's clip rectangle and to the
// bounds of its bitmap. Objects (bitmaps, fonts, pens, brushes) are created by
// the create_* functions and released with delete_object; a device context
// keeps what is selected into it alive until it is deselected or the context
// is deleted, so releasing a selected object never leaves a dangling pointer.
// All of it is for the UI thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/pixels.h"
#include "platform/gdi/geometry.h"

namespace plat {

using Color = uint32_t;                     // 0x00RRGGBB
constexpr Color CLR_INVALID = 0xFFFFFFFFu;  // get_pixel outside the bitmap, failed set_pixel

// 0x00BBGGRR (the device's colour word) <-> 0x00RRGGBB.
constexpr Color from_colorref(uint32_t cr) { return ((cr & 0xFFu) << 16) | (cr & 0xFF00u) | ((cr >> 16) & 0xFFu); }
constexpr uint32_t to_colorref(Color c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// Raster operations of bit_blt / stretch_blt, on whole 32-bit words.
constexpr uint32_t SRCCOPY = 0x00CC0020u;   // dest = source
constexpr uint32_t SRCPAINT = 0x00EE0086u;  // dest = dest | source
constexpr uint32_t SRCAND = 0x008800C6u;    // dest = dest & source
// Not a device operation: dest = dest | (source & 0x00FFFFFF), an OR that
// leaves the destination's fourth byte alone. For composing a colour picture
// into a 32-bit bitmap whose fourth byte already holds the alpha, so that a
// PNG's own alpha byte cannot make a masked picture opaque.
constexpr uint32_t SRCPAINT_COLOR = 0x01EE0086u;

// draw_text flags (the device's values). DT_NOPREFIX is always implied.
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;

// Background modes (set_bk_mode).
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Font weights.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// Largest side of a bitmap this layer creates (also the decoders' hard limit).
constexpr int kMaxBitmapSide = 16384;

// ---------------------------------------------------------------- objects

enum class ObjectKind { bitmap, font, pen, brush };

// Common base of the drawing objects. Reference counted: the creator holds one
// reference (dropped by delete_object), each device context that has the object
// selected holds another.
class GdiObject {
public:
    explicit GdiObject(ObjectKind kind) : kind_(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ObjectKind kind() const { return kind_; }

    // Reference handling, used by the layer itself.
    void add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release();

private:
    ObjectKind kind_;
    std::atomic<int> refs_{1};  // atomic so that stock objects shared by every context stay sound
};

// A bitmap: 32 bits per pixel (top-down or bottom-up) or 24 bits per pixel.
class Bitmap : public GdiObject {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    int bits_per_pixel() const { return bpp_; }  // 32 or 24
    int planes() const { return 1; }
    bool top_down() const { return top_down_; }
    // The pixel bits as stored (row 0 is the bottom row of a bottom-up bitmap).
    uint8_t* bits() const { return bits_; }
    int stride_bytes() const { return stride_bytes_; }
    // Address of picture row y (0 = top row), whatever the storage order.
    uint8_t* row(int y) const {
        int stored = top_down_ ? y : height_ - 1 - y;
        return bits_ + static_cast<std::ptrdiff_t>(stored) * stride_bytes_;
    }
    // The 32-bit top-down pixels as a buffer view; empty for other formats.
    PixelBuffer pixels() const;

    // Use create_bitmap / create_dib_section / create_bitmap_over.
    Bitmap(int width, int height, int bpp, bool top_down, uint8_t* external_bits, int external_stride);
    ~Bitmap() override;

private:
    int width_;
    int height_;
    int bpp_;
    bool top_down_;
    bool owned_;
    int stride_bytes_;
    uint8_t* bits_;
};

// The font description a font is created from (the device's LOGFONT fields).
// height < 0: character (em) height in pixels; height > 0: cell height in
// pixels (em plus internal leading); 0: a default of 16 pixels.
struct LogFont {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = FW_NORMAL;  // >= 600 draws bold
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    uint8_t char_set = 1;
    uint8_t pitch_and_family = 0;
    std::wstring face;  // at most 31 characters are used; empty: the default face
};

// A solid pen, one pixel wide.
class Pen : public GdiObject {
public:
    explicit Pen(Color c) : GdiObject(ObjectKind::pen), color(c & 0xFFFFFFu) {}
    const Color color;
};

// A solid brush.
class Brush : public GdiObject {
public:
    explicit Brush(Color c) : GdiObject(ObjectKind::brush), color(c & 0xFFFFFFu) {}
    const Color color;
};

class FontImpl;  // what one text engine made of a font (internal)

// A font: its description, and what the text engines made of it on first use.
class Font : public GdiObject {
public:
    explicit Font(const LogFont& d);  // the face is cut to 31 characters
    ~Font() override;
    const LogFont& description() const { return description_; }
    // Internal: one slot per TextEngine value.
    std::unique_ptr<FontImpl> impl[2];

private:
    LogFont description_;
};

// A bitmap of width x height, 32-bit top-down, all zero. nullptr when a side is
// not positive or exceeds kMaxBitmapSide, or memory is short.
Bitmap* create_bitmap(int width, int height);
// A DIB section: bits_per_pixel 32 or 24; 24-bit rows are padded to 4 bytes.
// The bits start zeroed. nullptr on a bad format or size.
Bitmap* create_dib_section(int width, int height, int bits_per_pixel, bool top_down);
// A 32-bit bitmap over pixels owned elsewhere (a window surface); the pixels
// must outlive the bitmap.
Bitmap* create_bitmap_over(const PixelBuffer& pixels);
// A 32-bit top-down copy of a pixel buffer.
Bitmap* create_bitmap_copy(const PixelBuffer& pixels);

// A copy of a bitmap in another layout (bits_per_pixel 32 or 24, either row
// order), e.g. a decoded picture as the 24-bit bottom-up section the map
// plug-in draws with. 32 to 32 keeps the fourth byte; from 24 bits it is 0.
Bitmap* create_bitmap_converted(const Bitmap& source, int bits_per_pixel, bool top_down);

Pen* create_pen(Color color);
Brush* create_brush(Color color);
// nullptr when the description cannot be served (never for a missing face:
// the engines fall back to their default face).
Font* create_font(const LogFont& description);
const LogFont* font_description(const Font* font);

// Drops the creator's reference. Returns false for nullptr.
bool delete_object(GdiObject* object);

// ---------------------------------------------------------- device contexts

class Dc;

// A memory device context. It starts with a 1x1 bitmap selected (so drawing
// before a real bitmap is selected goes nowhere useful but is harmless), a
// black pen, a white brush, the default font, black text, opaque background
// (white), no clip beyond the bitmap, origin (0, 0). `like` is accepted for
// the device's shape and not needed (every bitmap here is screen-compatible).
Dc* create_compatible_dc(Dc* like = nullptr);
// A device context drawing straight into a window surface (paint).
Dc* create_surface_dc(const PixelBuffer& surface);
// Deletes the context and releases what it has selected. False for nullptr.
bool delete_dc(Dc* dc);

// Selection returns the previously selected object, or nullptr when dc or the
// object is nullptr (nothing changes then). Unlike the device, a bitmap may be
// selected into several contexts at once.
Bitmap* select_bitmap(Dc* dc, Bitmap* bitmap);
Font* select_font(Dc* dc, Font* font);
Pen* select_pen(Dc* dc, Pen* pen);
Brush* select_brush(Dc* dc, Brush* brush);
// Selects whichever kind the object is; returns the previous one of that kind.
GdiObject* select_object(Dc* dc, GdiObject* object);
Bitmap* current_bitmap(const Dc* dc);
Font* current_font(const Dc* dc);

Color set_text_color(Dc* dc, Color color);  // returns the previous colour
Color text_color(const Dc* dc);
int set_bk_mode(Dc* dc, int mode);  // TRANSPARENT or OPAQUE; returns the previous mode
int bk_mode(const Dc* dc);
Color set_bk_color(Dc* dc, Color color);
Color bk_color(const Dc* dc);  // the background colour (CLR_INVALID for nullptr)

// Logical (0, 0) lands on device pixel `origin` of the bitmap; every
// coordinate given to the operations below is logical. Returns the previous.
Point set_viewport_origin(Dc* dc, Point origin);
Point viewport_origin(const Dc* dc);

// Clipping: one rectangle, in logical coordinates. select_clip_none removes
// the clip (the whole bitmap); intersect_clip_rect narrows it. Both return
// true when the resulting clip is not empty.
bool select_clip_none(Dc* dc);
bool intersect_clip_rect(Dc* dc, const Rect& rect);
// Replaces the clip with rect (select_clip_none + intersect_clip_rect).
bool set_clip_rect(Dc* dc, const Rect& rect);
// The current clip in logical coordinates, already cut to the bitmap.
Rect clip_box(const Dc* dc);

// ------------------------------------------------------------------ drawing

// Copies w x h pixels from src at (sx, sy) to dst at (x, y) with SRCCOPY,
// SRCPAINT, SRCAND or SRCPAINT_COLOR. The source rectangle is cut to the
// source bitmap (the destination shrinks with it), the destination to dst's
// clip. src and dst may be the same context. False for another raster
// operation, a non-positive size or a missing context.
bool bit_blt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy, uint32_t rop);
// The same, scaling sw x sh source pixels to w x h by nearest neighbour:
// destination column i takes source column sx + (i * sw) / w (so x2 doubles
// every pixel exactly); rows likewise. Source pixels outside the source bitmap
// leave their destination pixels untouched. False for non-positive sizes.
bool stretch_blt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy, int sw, int sh, uint32_t rop);

bool fill_rect(Dc* dc, const Rect& rect, const Brush* brush);
bool fill_rect(Dc* dc, const Rect& rect, Color color);

// Returns the colour written, or CLR_INVALID when the point is clipped away.
Color set_pixel(Dc* dc, int x, int y, Color color);
// RGB of the pixel (X byte dropped), or CLR_INVALID outside the clip or the
// bitmap (as the device answers).
Color get_pixel(const Dc* dc, int x, int y);

// Lines with the selected pen, one pixel wide (Bresenham). Each segment leaves
// out its end point, so a polyline leaves out its last point, as the device
// does. Fewer than two points draw nothing.
bool polyline(Dc* dc, const Point* points, int count);
// A closed polygon: the interior filled with the selected brush (even-odd rule,
// aliased: a pixel is filled when its centre area is covered by at least one
// half), then the closed outline drawn with the pen, every vertex included.
// Fewer than three points draw nothing.
bool polygon(Dc* dc, const Point* points, int count);

// ------------------------------------------------------------------- text

enum class TextEngine {
    fixed,   // built-in fixed-cell font: exact metrics, byte-stable output (default)
    system,  // FreeType with fontconfig: the face by name, else DejaVu Sans
};
// The engine fonts are measured and drawn with from now on (process-wide).
void set_text_engine(TextEngine engine);
TextEngine text_engine();

struct TextMetrics {
    int height = 0;  // line height: ascent + descent
    int ascent = 0;
    int descent = 0;
    int average_char_width = 0;
};
TextMetrics get_text_metrics(const Dc* dc);

// Draws text in the selected font and text colour (background filled with the
// background colour first only in OPAQUE mode). length < 0: up to a zero.
// Flags:
//  - DT_SINGLELINE: one line (line breaks drawn as nothing), placed in rect by
//    DT_LEFT/DT_CENTER/DT_RIGHT and DT_TOP/DT_VCENTER/DT_BOTTOM; the offsets
//    (w - tw) / 2 and (h - th) / 2 truncate toward zero.
//  - otherwise lines are split at CR, LF and CR LF (no word wrap), stacked
//    from the top, each aligned horizontally.
//  - DT_CALCRECT: nothing is drawn; rect's right becomes left + the widest
//    line and its bottom top + the lines' total height.
//  - the text is clipped to rect unless DT_NOCLIP is given, and always to the
//    context's clip.
// Returns the height of the text (lines x line height), 0 on failure.
int draw_text(Dc* dc, const wchar_t* text, int length, Rect* rect, unsigned flags);
int draw_text(Dc* dc, const std::wstring& text, Rect* rect, unsigned flags);
// Width and height of a single line of text in the selected font.
Size text_extent(const Dc* dc, const wchar_t* text, int length);

}  // namespace plat
