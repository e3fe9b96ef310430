// Bitmaps, device contexts, blits, fills, pixels, lines and polygons.
#include "platform/gdi/gdi.h"

#include <agg_basics.h>
#include <agg_rasterizer_cells_aa.h>
#include <agg_rasterizer_scanline_aa_nogamma.h>  // agg::cell_aa
#include <agg_rasterizer_sl_clip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace plat {

// ------------------------------------------------------------------ objects

void GdiObject::release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Bitmap::Bitmap(int width, int height, int bpp, bool top_down, uint8_t* external_bits, int external_stride)
    : GdiObject(ObjectKind::bitmap), width_(width), height_(height), bpp_(bpp), top_down_(top_down),
      owned_(external_bits == nullptr), stride_bytes_(external_stride), bits_(external_bits) {
    if (owned_) {
        // Rows padded to 4 bytes, as the device lays out DIB sections.
        stride_bytes_ = ((width * bpp + 31) / 32) * 4;
        size_t total = static_cast<size_t>(stride_bytes_) * static_cast<size_t>(height);
        bits_ = static_cast<uint8_t*>(std::calloc(total ? total : 1, 1));
    }
}

Bitmap::~Bitmap() {
    if (owned_) std::free(bits_);
}

PixelBuffer Bitmap::pixels() const {
    PixelBuffer p;
    if (bpp_ != 32 || !top_down_ || bits_ == nullptr) return p;
    p.pixels = reinterpret_cast<uint32_t*>(bits_);
    p.width = width_;
    p.height = height_;
    p.stride = stride_bytes_ / 4;
    return p;
}

namespace {

bool size_ok(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide;
}

Bitmap* new_bitmap(int width, int height, int bpp, bool top_down) {
    if (!size_ok(width, height)) return nullptr;
    auto* b = new Bitmap(width, height, bpp, top_down, nullptr, 0);
    if (b->bits() == nullptr) {
        b->release();
        return nullptr;
    }
    return b;
}

}  // namespace

Bitmap* create_bitmap(int width, int height) { return new_bitmap(width, height, 32, true); }

Bitmap* create_dib_section(int width, int height, int bits_per_pixel, bool top_down) {
    if (bits_per_pixel != 32 && bits_per_pixel != 24) return nullptr;
    return new_bitmap(width, height, bits_per_pixel, top_down);
}

Bitmap* create_bitmap_over(const PixelBuffer& pixels) {
    if (pixels.empty() || pixels.stride < pixels.width || pixels.height > kMaxBitmapSide ||
        pixels.stride > kMaxBitmapSide * 4)
        return nullptr;
    return new Bitmap(pixels.width, pixels.height, 32, true, reinterpret_cast<uint8_t*>(pixels.pixels),
                      pixels.stride * 4);
}

Bitmap* create_bitmap_copy(const PixelBuffer& pixels) {
    if (pixels.empty() || pixels.stride < pixels.width) return nullptr;
    Bitmap* b = create_bitmap(pixels.width, pixels.height);
    if (!b) return nullptr;
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(b->row(y), pixels.row(y), static_cast<size_t>(pixels.width) * 4);
    return b;
}

Bitmap* create_bitmap_converted(const Bitmap& source, int bits_per_pixel, bool top_down) {
    if (source.bits() == nullptr) return nullptr;
    Bitmap* b = create_dib_section(source.width(), source.height(), bits_per_pixel, top_down);
    if (!b) return nullptr;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            gdi_detail::write_pixel(*b, x, y, gdi_detail::read_pixel(source, x, y));
    return b;
}

Pen* create_pen(Color color) { return new Pen(color); }
Brush* create_brush(Color color) { return new Brush(color); }

bool delete_object(GdiObject* object) {
    if (!object) return false;
    object->release();
    return true;
}

namespace gdi_detail {

// Stock objects hold one reference that is never dropped, so they outlive
// every context (they are deliberately never freed).
Bitmap* stock_bitmap() {
    static Bitmap* b = create_bitmap(1, 1);
    return b;
}
Pen* stock_pen() {
    static Pen* p = create_pen(0);
    return p;
}
Brush* stock_brush() {
    static Brush* b = create_brush(0xFFFFFFu);
    return b;
}

Rect device_clip(const Dc& dc) {
    Rect bounds{0, 0, dc.bitmap->width(), dc.bitmap->height()};
    if (!dc.has_clip) return bounds;
    Rect r = intersect(bounds, dc.clip);
    return r;
}

void fill_span(Bitmap& bitmap, int y, int x0, int x1, Color color) {
    uint8_t* row = bitmap.row(y);
    if (bitmap.bits_per_pixel() == 32) {
        std::fill(reinterpret_cast<uint32_t*>(row) + x0, reinterpret_cast<uint32_t*>(row) + x1, color & 0xFFFFFFu);
    } else {
        uint8_t* p = row + x0 * 3;
        for (int x = x0; x < x1; ++x) {
            *p++ = static_cast<uint8_t>(color);
            *p++ = static_cast<uint8_t>(color >> 8);
            *p++ = static_cast<uint8_t>(color >> 16);
        }
    }
}

uint32_t read_pixel(const Bitmap& bitmap, int x, int y) {
    const uint8_t* row = bitmap.row(y);
    if (bitmap.bits_per_pixel() == 32) return reinterpret_cast<const uint32_t*>(row)[x];
    const uint8_t* p = row + x * 3;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

void write_pixel(Bitmap& bitmap, int x, int y, uint32_t value) {
    uint8_t* row = bitmap.row(y);
    if (bitmap.bits_per_pixel() == 32) {
        reinterpret_cast<uint32_t*>(row)[x] = value;
        return;
    }
    uint8_t* p = row + x * 3;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
}

}  // namespace gdi_detail

using namespace gdi_detail;

// ---------------------------------------------------------- device contexts

namespace {

template <typename T>
T* swap_selected(T*& slot, T* object) {
    T* previous = slot;
    object->add_ref();
    slot = object;
    // The previous object stays alive for the caller when its creator still
    // holds it; a deleted object selected until now goes away here.
    previous->release();
    return previous;
}

Dc* new_dc(Bitmap* bitmap) {
    Dc* dc = new Dc;
    bitmap->add_ref();
    dc->bitmap = bitmap;
    dc->font = stock_font();
    dc->font->add_ref();
    dc->pen = stock_pen();
    dc->pen->add_ref();
    dc->brush = stock_brush();
    dc->brush->add_ref();
    return dc;
}

// Clips a rectangle (device coordinates) against the context's clip; false when nothing is left.
bool clip_device_rect(const Dc& dc, Rect& r) {
    r = intersect(r, device_clip(dc));
    return !r.empty();
}

}  // namespace

Dc* create_compatible_dc(Dc*) { return new_dc(stock_bitmap()); }

Dc* create_surface_dc(const PixelBuffer& surface) {
    Bitmap* b = create_bitmap_over(surface);
    if (!b) return nullptr;
    Dc* dc = new_dc(b);
    b->release();  // the context holds the only reference now
    return dc;
}

bool delete_dc(Dc* dc) {
    if (!dc) return false;
    dc->bitmap->release();
    dc->font->release();
    dc->pen->release();
    dc->brush->release();
    delete dc;
    return true;
}

Bitmap* select_bitmap(Dc* dc, Bitmap* bitmap) {
    if (!dc || !bitmap || bitmap->bits() == nullptr) return nullptr;
    return swap_selected(dc->bitmap, bitmap);
}
Font* select_font(Dc* dc, Font* font) {
    if (!dc || !font) return nullptr;
    return swap_selected(dc->font, font);
}
Pen* select_pen(Dc* dc, Pen* pen) {
    if (!dc || !pen) return nullptr;
    return swap_selected(dc->pen, pen);
}
Brush* select_brush(Dc* dc, Brush* brush) {
    if (!dc || !brush) return nullptr;
    return swap_selected(dc->brush, brush);
}

GdiObject* select_object(Dc* dc, GdiObject* object) {
    if (!dc || !object) return nullptr;
    switch (object->kind()) {
        case ObjectKind::bitmap: return select_bitmap(dc, static_cast<Bitmap*>(object));
        case ObjectKind::font: return select_font(dc, static_cast<Font*>(object));
        case ObjectKind::pen: return select_pen(dc, static_cast<Pen*>(object));
        case ObjectKind::brush: return select_brush(dc, static_cast<Brush*>(object));
    }
    return nullptr;
}

Bitmap* current_bitmap(const Dc* dc) { return dc ? dc->bitmap : nullptr; }
Font* current_font(const Dc* dc) { return dc ? dc->font : nullptr; }

Color set_text_color(Dc* dc, Color color) {
    if (!dc) return CLR_INVALID;
    Color old = dc->text_color;
    dc->text_color = color & 0xFFFFFFu;
    return old;
}
Color text_color(const Dc* dc) { return dc ? dc->text_color : CLR_INVALID; }

int set_bk_mode(Dc* dc, int mode) {
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}
int bk_mode(const Dc* dc) { return dc ? dc->bk_mode : 0; }

Color bk_color(const Dc* dc) { return dc ? dc->bk_color : CLR_INVALID; }

Color set_bk_color(Dc* dc, Color color) {
    if (!dc) return CLR_INVALID;
    Color old = dc->bk_color;
    dc->bk_color = color & 0xFFFFFFu;
    return old;
}

Point set_viewport_origin(Dc* dc, Point origin) {
    if (!dc) return Point{};
    Point old = dc->origin;
    dc->origin = origin;
    return old;
}
Point viewport_origin(const Dc* dc) { return dc ? dc->origin : Point{}; }

bool select_clip_none(Dc* dc) {
    if (!dc) return false;
    dc->has_clip = false;
    return true;
}

bool intersect_clip_rect(Dc* dc, const Rect& rect) {
    if (!dc) return false;
    Rect r = to_device(*dc, rect);
    Rect base = dc->has_clip ? dc->clip : Rect{0, 0, dc->bitmap->width(), dc->bitmap->height()};
    dc->clip = intersect(base, r);
    dc->has_clip = true;
    return !device_clip(*dc).empty();
}

bool set_clip_rect(Dc* dc, const Rect& rect) {
    if (!dc) return false;
    dc->has_clip = false;
    return intersect_clip_rect(dc, rect);
}

Rect clip_box(const Dc* dc) {
    if (!dc) return Rect{};
    Rect r = device_clip(*dc);
    if (r.empty()) return Rect{};
    return r.offset(-dc->origin.x, -dc->origin.y);
}

// -------------------------------------------------------------------- blits

namespace {

inline uint32_t apply_rop(uint32_t dst, uint32_t src, uint32_t rop) {
    switch (rop) {
        case SRCPAINT: return dst | src;
        case SRCPAINT_COLOR: return dst | (src & 0x00FFFFFFu);
        case SRCAND: return dst & src;
        default: return src;
    }
}

bool rop_ok(uint32_t rop) { return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCPAINT_COLOR; }

// One source row of n pixels starting at device x, as 32-bit words.
const uint32_t* source_row(const Bitmap& src, int x, int y, int n, std::vector<uint32_t>& scratch) {
    if (src.bits_per_pixel() == 32) return reinterpret_cast<const uint32_t*>(src.row(y)) + x;
    // 24 bits: blue, green, red bytes into words, a row at a time.
    scratch.resize(static_cast<size_t>(n));
    const uint8_t* p = src.row(y) + static_cast<size_t>(x) * 3;
    for (int i = 0; i < n; ++i, p += 3)
        scratch[static_cast<size_t>(i)] =
            static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    return scratch.data();
}

// Combines n words into the destination row at device (x, y).
// out[i] = op(out[i], in[i]), four words at a time (GCC/Clang vector extension).
template <typename Op>
void combine(uint32_t* __restrict out, const uint32_t* __restrict in, int n, Op op) {
    typedef uint32_t v4 __attribute__((vector_size(16)));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        v4 a, b;
        std::memcpy(&a, out + i, sizeof a);
        std::memcpy(&b, in + i, sizeof b);
        a = op(a, b);
        std::memcpy(out + i, &a, sizeof a);
    }
    for (; i < n; ++i) out[i] = op(out[i], in[i]);
}

// `in` never overlaps the destination row (same-bitmap blits go through a copy).
void store_row(Bitmap& dst, int x, int y, const uint32_t* __restrict in, int n, uint32_t rop) {
    if (dst.bits_per_pixel() == 32) {
        uint32_t* __restrict out = reinterpret_cast<uint32_t*>(dst.row(y)) + x;
        switch (rop) {
            case SRCCOPY: std::memcpy(out, in, static_cast<size_t>(n) * 4); break;
            case SRCPAINT: combine(out, in, n, [](auto a, auto b) { return a | b; }); break;
            case SRCPAINT_COLOR: combine(out, in, n, [](auto a, auto b) { return a | (b & 0x00FFFFFFu); }); break;
            default: combine(out, in, n, [](auto a, auto b) { return a & b; }); break;
        }
        return;
    }
    uint8_t* p = dst.row(y) + static_cast<size_t>(x) * 3;
    for (int i = 0; i < n; ++i, p += 3) {
        uint32_t v = in[i];
        if (rop != SRCCOPY) {
            const uint32_t d =
                static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
            v = apply_rop(d, v, rop);
        }
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
}

}  // namespace

bool bit_blt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy, uint32_t rop) {
    if (!dst || !src || w <= 0 || h <= 0 || !rop_ok(rop)) return false;
    Bitmap& db = *dst->bitmap;
    Bitmap& sb = *src->bitmap;
    // Device coordinates; 64-bit so that extreme inputs cannot overflow.
    long long dx = static_cast<long long>(x) + dst->origin.x, dy = static_cast<long long>(y) + dst->origin.y;
    long long ox = static_cast<long long>(sx) + src->origin.x, oy = static_cast<long long>(sy) + src->origin.y;
    long long ww = w, hh = h;
    // Cut the source to its bitmap, moving the destination along.
    if (ox < 0) {
        dx -= ox;
        ww += ox;
        ox = 0;
    }
    if (oy < 0) {
        dy -= oy;
        hh += oy;
        oy = 0;
    }
    ww = std::min(ww, sb.width() - ox);
    hh = std::min(hh, sb.height() - oy);
    // Cut the destination to the clip, moving the source along.
    Rect clip = device_clip(*dst);
    if (dx < clip.left) {
        long long d = clip.left - dx;
        ox += d;
        ww -= d;
        dx = clip.left;
    }
    if (dy < clip.top) {
        long long d = clip.top - dy;
        oy += d;
        hh -= d;
        dy = clip.top;
    }
    ww = std::min(ww, clip.right - dx);
    hh = std::min(hh, clip.bottom - dy);
    if (ww <= 0 || hh <= 0) return true;
    const int n = static_cast<int>(ww), rows = static_cast<int>(hh);
    const int X = static_cast<int>(dx), Y = static_cast<int>(dy), SX = static_cast<int>(ox), SY = static_cast<int>(oy);
    // Whole rows between two bitmaps of one format and row layout: the rows
    // lie in the same order at the same distances in both, so they are one
    // block of memory (the padding between rows included) and one copy.
    if (rop == SRCCOPY && &db != &sb && X == 0 && SX == 0 && n == db.width() && n == sb.width() &&
        db.bits_per_pixel() == sb.bits_per_pixel() && db.stride_bytes() == sb.stride_bytes() &&
        db.top_down() == sb.top_down()) {
        const int first = db.top_down() ? 0 : rows - 1;  // the row lowest in memory
        const size_t bytes = static_cast<size_t>(rows - 1) * static_cast<size_t>(db.stride_bytes()) +
                             static_cast<size_t>(n) * static_cast<size_t>(db.bits_per_pixel() / 8);
        std::memmove(db.row(Y + first), sb.row(SY + first), bytes);
        return true;
    }
    std::vector<uint32_t> scratch;
    if (&db == &sb) {
        // Same pixels: take a copy of the source first so that overlap cannot smear.
        std::vector<uint32_t> copy(static_cast<size_t>(n) * rows);
        for (int r = 0; r < rows; ++r) {
            const uint32_t* s = source_row(sb, SX, SY + r, n, scratch);
            std::memcpy(&copy[static_cast<size_t>(r) * n], s, static_cast<size_t>(n) * 4);
        }
        for (int r = 0; r < rows; ++r) store_row(db, X, Y + r, &copy[static_cast<size_t>(r) * n], n, rop);
        return true;
    }
    for (int r = 0; r < rows; ++r) store_row(db, X, Y + r, source_row(sb, SX, SY + r, n, scratch), n, rop);
    return true;
}

namespace {

// The source column of each destination column first..end-1 of a stretch of
// sw source columns over w (-1: outside the source bitmap).
std::vector<int> stretch_columns(long long first, long long end, long long source_x, int w, int sw, int source_width) {
    std::vector<int> cols(static_cast<size_t>(end - first));
    for (long long i = first; i < end; ++i) {
        const long long c = source_x + (i * sw) / w;
        cols[static_cast<size_t>(i - first)] = (c >= 0 && c < source_width) ? static_cast<int>(c) : -1;
    }
    return cols;
}

// The source rows first..end-1 of a stretch within one bitmap, read before
// anything is written.
struct RowSnapshot {
    std::vector<uint32_t> pixels;
    int top = 0, width = 0;

    void take(const Bitmap& b, long long first, long long end) {
        top = static_cast<int>(first);
        width = b.width();
        pixels.resize(static_cast<size_t>(end - first) * width);
        for (long long r = first; r < end; ++r)
            for (int c = 0; c < width; ++c)
                pixels[static_cast<size_t>(r - first) * width + c] = read_pixel(b, c, static_cast<int>(r));
    }
    uint32_t at(int column, long long row) const { return pixels[static_cast<size_t>(row - top) * width + column]; }
};

// Destination row ty from x on: the same pixels as the row above (an
// enlarged row repeats).
void repeat_row_above(Bitmap& db, int ty, long long x, size_t n) {
    std::memcpy(reinterpret_cast<uint32_t*>(db.row(ty)) + x, reinterpret_cast<const uint32_t*>(db.row(ty - 1)) + x,
                n * 4);
}

// Source row srow sampled into destination row ty from x on, both bitmaps of
// 32 bits.
void stretch_row_32(Bitmap& db, int ty, long long x, const Bitmap& sb, int srow, const std::vector<int>& cols,
                    uint32_t rop) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(sb.row(srow));
    uint32_t* d = reinterpret_cast<uint32_t*>(db.row(ty)) + x;
    for (size_t k = 0; k < cols.size(); ++k) {
        const int c = cols[k];
        if (c >= 0) d[k] = apply_rop(d[k], s[c], rop);
    }
}

// Source row srow sampled into words (line), then stored whole into
// destination row ty from x on; every column lies in the source.
void stretch_row_sampled(Bitmap& db, int ty, long long x, const Bitmap& sb, int srow, const std::vector<int>& cols,
                         uint32_t rop, std::vector<uint32_t>& line) {
    const uint8_t* s = sb.row(srow);
    line.resize(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) {
        if (sb.bits_per_pixel() == 32) {
            line[k] = reinterpret_cast<const uint32_t*>(s)[cols[k]];
        } else {
            const uint8_t* q = s + static_cast<size_t>(cols[k]) * 3;
            line[k] =
                static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) | (static_cast<uint32_t>(q[2]) << 16);
        }
    }
    store_row(db, static_cast<int>(x), ty, line.data(), static_cast<int>(line.size()), rop);
}

// Source row srow into destination row ty from x on, a pixel at a time; the
// source pixels come from the snapshot when there is one.
void stretch_row_by_pixel(Bitmap& db, int ty, long long x, const Bitmap& sb, long long srow,
                          const std::vector<int>& cols, uint32_t rop, const RowSnapshot* snapshot) {
    for (size_t k = 0; k < cols.size(); ++k) {
        const int c = cols[k];
        if (c < 0) continue;
        const uint32_t v = snapshot ? snapshot->at(c, srow) : read_pixel(sb, c, static_cast<int>(srow));
        const int tx = static_cast<int>(x + static_cast<long long>(k));
        write_pixel(db, tx, ty, apply_rop(read_pixel(db, tx, ty), v, rop));
    }
}

}  // namespace

bool stretch_blt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy, int sw, int sh, uint32_t rop) {
    if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !rop_ok(rop)) return false;
    if (w == sw && h == sh) return bit_blt(dst, x, y, w, h, src, sx, sy, rop);
    Bitmap& db = *dst->bitmap;
    Bitmap& sb = *src->bitmap;
    const long long dx = static_cast<long long>(x) + dst->origin.x, dy = static_cast<long long>(y) + dst->origin.y;
    const long long ox = static_cast<long long>(sx) + src->origin.x, oy = static_cast<long long>(sy) + src->origin.y;
    // The destination columns i0..i1-1 and rows j0..j1-1 inside the clip.
    Rect clip = device_clip(*dst);
    const long long i0 = std::max(0LL, clip.left - dx), i1 = std::min<long long>(w, clip.right - dx);
    const long long j0 = std::max(0LL, clip.top - dy), j1 = std::min<long long>(h, clip.bottom - dy);
    if (i0 >= i1 || j0 >= j1) return true;
    const std::vector<int> cols = stretch_columns(i0, i1, ox, w, sw, sb.width());
    const bool same = &db == &sb;
    RowSnapshot snapshot;
    if (same) {
        // Read everything the stretch may use before writing.
        const long long r0 = std::max(0LL, oy + (j0 * sh) / h),
                        r1 = std::min<long long>(sb.height(), oy + ((j1 - 1) * sh) / h + 1);
        if (r0 >= r1) return true;
        snapshot.take(sb, r0, r1);
    }
    const bool fast = db.bits_per_pixel() == 32 && sb.bits_per_pixel() == 32 && !same;
    const bool every_column = std::find(cols.begin(), cols.end(), -1) == cols.end();
    const long long left = dx + i0;
    long long previous_srow = -1;  // source row of the destination row above, when it was copied
    std::vector<uint32_t> line;    // one sampled source row (24-bit formats)
    for (long long j = j0; j < j1; ++j) {
        const long long srow = oy + (j * sh) / h;
        if (srow < 0 || srow >= sb.height()) {
            previous_srow = -1;
            continue;
        }
        const int ty = static_cast<int>(dy + j);
        if (fast && rop == SRCCOPY && every_column && srow == previous_srow) {
            repeat_row_above(db, ty, left, cols.size());
            continue;
        }
        previous_srow = srow;
        if (fast)
            stretch_row_32(db, ty, left, sb, static_cast<int>(srow), cols, rop);
        else if (!same && every_column)
            stretch_row_sampled(db, ty, left, sb, static_cast<int>(srow), cols, rop, line);
        else
            stretch_row_by_pixel(db, ty, left, sb, srow, cols, rop, same ? &snapshot : nullptr);
    }
    return true;
}

// ---------------------------------------------------------- fills and pixels

namespace {

// The device pixel of logical (x, y); false when it lies outside the clip.
bool device_point(const Dc& dc, int x, int y, Point& out) {
    const long long dx = static_cast<long long>(x) + dc.origin.x, dy = static_cast<long long>(y) + dc.origin.y;
    const Rect clip = device_clip(dc);
    if (dx < clip.left || dx >= clip.right || dy < clip.top || dy >= clip.bottom) return false;
    out = Point{static_cast<int>(dx), static_cast<int>(dy)};
    return true;
}

}  // namespace

bool fill_rect(Dc* dc, const Rect& rect, Color color) {
    if (!dc) return false;
    Rect r = to_device(*dc, rect);
    if (!clip_device_rect(*dc, r)) return true;
    for (int y = r.top; y < r.bottom; ++y) fill_span(*dc->bitmap, y, r.left, r.right, color);
    return true;
}

bool fill_rect(Dc* dc, const Rect& rect, const Brush* brush) {
    if (!brush) return false;
    return fill_rect(dc, rect, brush->color);
}

Color set_pixel(Dc* dc, int x, int y, Color color) {
    if (!dc) return CLR_INVALID;
    Point p;
    if (!device_point(*dc, x, y, p)) return CLR_INVALID;
    write_pixel(*dc->bitmap, p.x, p.y, color & 0xFFFFFFu);
    return color & 0xFFFFFFu;
}

Color get_pixel(const Dc* dc, int x, int y) {
    if (!dc) return CLR_INVALID;
    Point p;
    if (!device_point(*dc, x, y, p)) return CLR_INVALID;
    return read_pixel(*dc->bitmap, p.x, p.y) & 0xFFFFFFu;
}

// ------------------------------------------------------- lines and polygons

namespace {

// Keeps coordinates where the fixed-point arithmetic below cannot overflow.
constexpr int kCoordLimit = 1 << 19;
inline int clamp_coord(long long v) { return static_cast<int>(std::clamp<long long>(v, -kCoordLimit, kCoordLimit)); }
// A vertex in device coordinates, clamped.
inline Point device_vertex(const Dc& dc, const Point& p) {
    return Point{clamp_coord(static_cast<long long>(p.x) + dc.origin.x),
                 clamp_coord(static_cast<long long>(p.y) + dc.origin.y)};
}

// Writes one pixel at p: a 32-bit word, or three bytes with X dropped.
template <int Bytes>
inline void put_pixel(uint8_t* p, Color color) {
    if constexpr (Bytes == 4) {
        std::memcpy(p, &color, 4);
    } else {
        p[0] = static_cast<uint8_t>(color);
        p[1] = static_cast<uint8_t>(color >> 8);
        p[2] = static_cast<uint8_t>(color >> 16);
    }
}

// n (> 0) pixels from p on: a step along the major axis each, and one along the
// minor axis whenever the remainder r (0 <= r < wrap) passes wrap.
template <int Bytes>
void run_line(uint8_t* p, long long n, std::ptrdiff_t major, std::ptrdiff_t minor, long long r, long long inc,
              long long wrap, Color color) {
    for (;;) {
        put_pixel<Bytes>(p, color);
        if (--n == 0) return;
        p += major;
        r += inc;
        if (r >= wrap) {
            r -= wrap;
            p += minor;
        }
    }
}

// The steps k (0 <= k) at which a coordinate that starts at start and moves
// by step (+1 or -1) a step lies in [lo, hi).
inline void steps_inside(long long start, int step, long long lo, long long hi, long long& first, long long& last) {
    if (step > 0) {
        first = lo - start;
        last = hi - 1 - start;
    } else {
        first = start - (hi - 1);
        last = start - lo;
    }
}

// Bresenham from (x0, y0) towards (x1, y1) in device coordinates, the end point
// left out, clipped to the rectangle. Step k along the major axis (the longer
// one, x on a tie) moves the minor coordinate by floor((2 k dminor + dmajor) /
// (2 dmajor)) - the pixels of the classic error-term walk. The clip turns
// into a range of k once per segment, so the pixel loop tests nothing.
void draw_segment(Bitmap& b, const Rect& clip, int x0, int y0, int x1, int y1, Color color) {
    if (y0 == y1) {  // horizontal: one span
        if (x0 < x1)
            fill_span_clipped(b, clip, y0, x0, x1, color);
        else if (x1 < x0)
            fill_span_clipped(b, clip, y0, x1 + 1, x0 + 1, color);
        return;
    }
    // Segments wholly outside the clip cost nothing.
    if (std::max(x0, x1) < clip.left || std::min(x0, x1) >= clip.right || std::max(y0, y1) < clip.top ||
        std::min(y0, y1) >= clip.bottom)
        return;
    const long long adx = std::llabs(static_cast<long long>(x1) - x0),
                    ady = std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool x_major = adx >= ady;
    const long long dmaj = x_major ? adx : ady, dmin = x_major ? ady : adx;
    // The steps whose major coordinate lies in the clip.
    long long first, last;
    if (x_major)
        steps_inside(x0, sx, clip.left, clip.right, first, last);
    else
        steps_inside(y0, sy, clip.top, clip.bottom, first, last);
    first = std::max(first, 0LL);
    last = std::min(last, dmaj - 1);
    // The minor offsets j inside the clip, turned into steps: j(k) >= jlo
    // from k = ceil(dmaj (2 jlo - 1) / (2 dmin)) on, j(k) <= jhi up to
    // k = floor((dmaj (2 jhi + 1) - 1) / (2 dmin)).
    if (dmin > 0) {
        long long jlo, jhi;
        if (x_major)
            steps_inside(y0, sy, clip.top, clip.bottom, jlo, jhi);
        else
            steps_inside(x0, sx, clip.left, clip.right, jlo, jhi);
        if (jhi < 0) return;
        if (jlo > 0) first = std::max(first, (dmaj * (2 * jlo - 1) + 2 * dmin - 1) / (2 * dmin));
        last = std::min(last, (dmaj * (2 * jhi + 1) - 1) / (2 * dmin));
    } else {
        // Vertical: the one column must lie in the clip.
        if (x0 < clip.left || x0 >= clip.right) return;
    }
    if (first > last) return;
    const long long num = 2 * dmin * first + dmaj;
    const long long j = num / (2 * dmaj), r = num % (2 * dmaj);
    const long long x = x0 + sx * (x_major ? first : j), y = y0 + sy * (x_major ? j : first);
    const int bytes = b.bits_per_pixel() == 32 ? 4 : 3;
    const std::ptrdiff_t row_step = (b.height() > 1 ? b.row(1) - b.row(0) : 0) * sy;
    const std::ptrdiff_t col_step = static_cast<std::ptrdiff_t>(bytes) * sx;
    const std::ptrdiff_t major = x_major ? col_step : row_step, minor = x_major ? row_step : col_step;
    uint8_t* p = b.row(static_cast<int>(y)) + x * bytes;
    if (bytes == 4)
        run_line<4>(p, last - first + 1, major, minor, r, 2 * dmin, 2 * dmaj, color);
    else
        run_line<3>(p, last - first + 1, major, minor, r, 2 * dmin, 2 * dmaj, color);
}

}  // namespace

bool polyline(Dc* dc, const Point* points, int count) {
    if (!dc || !points || count < 2) return false;
    Rect clip = device_clip(*dc);
    if (clip.empty()) return true;
    const Color color = dc->pen->color;
    for (int i = 0; i + 1 < count; ++i) {
        const Point a = device_vertex(*dc, points[i]), c = device_vertex(*dc, points[i + 1]);
        draw_segment(*dc->bitmap, clip, a.x, a.y, c.x, c.y, color);
    }
    return true;
}

bool polygon(Dc* dc, const Point* points, int count) {
    if (!dc || !points || count < 3) return false;
    Rect clip = device_clip(*dc);
    if (clip.empty()) return true;
    Bitmap& b = *dc->bitmap;
    // Interior: AGG's cell rasteriser (exact area coverage per pixel, lines
    // clipped to the clip box), swept here with the even-odd rule and a 50 %
    // threshold: aliased spans, a pixel filled when at least half its area is
    // covered. (The sweep is ours rather than AGG's so that no negative value
    // is shifted left, which the sanitiser rejects.)
    agg::rasterizer_cells_aa<agg::cell_aa> cells;
    agg::rasterizer_sl_clip_int clipper;
    auto up = [](int v) { return v * agg::poly_subpixel_scale; };
    clipper.clip_box(up(clip.left), up(clip.top), up(clip.right), up(clip.bottom));
    const Point first = device_vertex(*dc, points[0]);
    const int sx = up(first.x), sy = up(first.y);
    clipper.move_to(sx, sy);
    for (int i = 1; i < count; ++i) {
        const Point v = device_vertex(*dc, points[i]);
        clipper.line_to(cells, up(v.x), up(v.y));
    }
    clipper.line_to(cells, sx, sy);
    cells.sort_cells();
    const Color fill = dc->brush->color;
    if (cells.total_cells() != 0) {
        // Coverage of a run, in 1/256 of a pixel area twice over (AGG's area units).
        auto filled = [](long long area) {
            long long c = area >> (agg::poly_subpixel_shift * 2 + 1 - 8);
            if (c < 0) c = -c;
            c &= 511;  // even-odd: the winding count's parity
            if (c > 256) c = 512 - c;
            return c >= 128;  // at least half covered
        };
        for (int y = cells.min_y(); y <= cells.max_y(); ++y) {
            unsigned n = cells.scanline_num_cells(static_cast<unsigned>(y));
            const agg::cell_aa* const* cell = cells.scanline_cells(static_cast<unsigned>(y));
            long long cover = 0;
            while (n) {
                const agg::cell_aa* cur = *cell;
                int x = cur->x;
                long long area = cur->area;
                cover += cur->cover;
                while (--n) {
                    cur = *++cell;
                    if (cur->x != x) break;
                    area += cur->area;
                    cover += cur->cover;
                }
                const long long full = cover * (2 * agg::poly_subpixel_scale);
                if (area) {
                    if (filled(full - area)) fill_span_clipped(b, clip, y, x, x + 1, fill);
                    ++x;
                }
                if (n && cur->x > x && filled(full)) fill_span_clipped(b, clip, y, x, cur->x, fill);
            }
        }
    }
    // Outline with the pen, closed: every vertex drawn once.
    const Color pen = dc->pen->color;
    for (int i = 0; i < count; ++i) {
        const Point a = device_vertex(*dc, points[i]), c = device_vertex(*dc, points[(i + 1) % count]);
        draw_segment(b, clip, a.x, a.y, c.x, c.y, pen);
    }
    return true;
}

}  // namespace plat
