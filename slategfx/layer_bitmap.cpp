// ce_paint::bitmap: one decoded frame placed on the screen.
#include "slategfx/layer_bitmap.h"

#include <cmath>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "slategfx/jpg_image.h"
#include "slategfx/numeric.h"

namespace telka_tech::slategfx {

using detail::clamp_i32;
using detail::trunc_i32;

SLATEGFX_IMPLEMENT_DYNAMIC(ce_paint::bitmap, bitmap, "ce_paint::bitmap", paint::paint_object::classpaint_object)

namespace {

// The decoded frame as a 24-bit bottom-up platform bitmap. Colour-table
// frames (grey JPEGs) are expanded through their table, so their colours
// survive.
plat::Bitmap* make_platform_bitmap(const jpg_image& img) {
    // Each row is copied at its own stride on both sides, and only w pixels are taken from it, so
    // the padding at the end of a source row never lands in the bitmap as pixels.
    const int w = img.width(), h = img.height();
    // When the platform bitmap cannot be made, the result is null, and create then fails with no
    // bitmap held.
    plat::Bitmap* b = plat::create_dib_section(w, h, 24, false);
    if (!b) return nullptr;
    const unsigned char* src = img.begin();
    const size_t src_stride = img.get_exinfo().stride, dst_stride = static_cast<size_t>(b->stride_bytes());
    unsigned char* dst = b->bits();
    if (img.bit_count() == 24) {
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * dst_stride, src + static_cast<size_t>(y) * src_stride,
                        static_cast<size_t>(w) * 3);
    } else if (img.bit_count() == 8) {
        // A palette index at or above clr_used becomes black instead of reading past the table;
        // for example, with 16 colours a byte of 200 gives (0, 0, 0).
        const rgb_quad* table = img.get_palette().begin();
        const unsigned colours = img.get_info().clr_used;
        for (int y = 0; y < h; ++y) {
            const unsigned char* s = src + static_cast<size_t>(y) * src_stride;
            unsigned char* d = dst + static_cast<size_t>(y) * dst_stride;
            for (int x = 0; x < w; ++x, d += 3) {
                const rgb_quad q = s[x] < colours ? table[s[x]] : rgb_quad{0, 0, 0, 0};
                // Each destination pixel is three bytes, written in blue, green, red order.
                d[0] = q.blue;
                d[1] = q.green;
                d[2] = q.red;
            }
        }
    } else {
        // Any other bit count is converted pixel by pixel through get_color, which is the slowest
        // path.
        for (int y = 0; y < h; ++y) {
            unsigned char* d = dst + static_cast<size_t>(y) * dst_stride;
            for (int x = 0; x < w; ++x, d += 3) {
                const rgb_quad q = img.get_color(static_cast<unsigned>(x), static_cast<unsigned>(y));
                d[0] = q.blue;
                d[1] = q.green;
                d[2] = q.red;
            }
        }
    }
    return b;
}

}  // namespace

// When create fails, handle_ stays null, so is_valid reports false for this object.
ce_paint::bitmap::bitmap(layer::frame_iterator it, const plat::Point* pos, const plat::Point* limit,
                         const plat::Point* offset, double scale) {
    bitmap::create(it, pos, limit, offset, scale);
}

ce_paint::bitmap::bitmap(layer* l, const plat::Point& point, const plat::Point* pos, const plat::Point* limit,
                         double scale) {
    if (!l) return;
    const layer::header* h = l->get_header();
    const int32_t fw = h->get_size_latitude_frame(), fh = h->get_size_longitude_frame();
    // Frame sizes must be positive before they are used as divisors for the offset below.
    if (fw <= 0 || fh <= 0) return;
    const layer::frame_iterator it = (*l)[static_cast<unsigned>(point.x)][static_cast<unsigned>(point.y)];
    if (it == l->end()) return;
    // Example: with 256 x 256 frames and point (600, 300), the frame is the one in column 2, row
    // 1, and the first pixel shown is (88, 44) within it.
    const plat::Point offset{point.x % fw, point.y % fh};
    bitmap::create(it, pos, limit, &offset, scale);
}

ce_paint::bitmap::~bitmap() {
    if (handle_) plat::delete_object(handle_);
}

void ce_paint::bitmap::place(const plat::Point* pos, const plat::Point* limit, const plat::Point* offset,
                             double scale) {
    // A non-finite or non-positive scale becomes 1, so the divisions by scale_ in place and draw
    // never divide by zero.
    scale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    offset_ = offset ? *offset : plat::Point{};
    limit_ = limit ? *limit : plat::Point{};
    // Without a position the rectangle is reset to the origin; size_rect later gives it its width
    // and height.
    if (!pos) {
        rect_ = plat::Rect{};
        return;
    }
    // A frame that starts off the screen is shown from the first pixel on it.
    if (pos->x < 0) {
        rect_.left = 0;
        // Example: pos.x = -30 at scale 2 skips 15 more frame pixels on top of the caller's
        // offset, and the frame is drawn from screen column 0.
        offset_.x = clamp_i32(static_cast<long long>(offset_.x) - trunc_i32(pos->x / scale_));
    } else {
        rect_.left = pos->x;
    }
    if (pos->y < 0) {
        rect_.top = 0;
        offset_.y = clamp_i32(static_cast<long long>(offset_.y) - trunc_i32(pos->y / scale_));
    } else {
        rect_.top = pos->y;
    }
}

// Requires source_rect_ to be set by create; the drawn size is the unshown part of the frame times
// the scale. Example: width 256, offset 15, scale 2 gives 482 screen pixels.
void ce_paint::bitmap::size_rect() {
    rect_.right = clamp_i32(static_cast<long long>(rect_.left) +
                            trunc_i32((source_rect_.width() - static_cast<double>(offset_.x)) * scale_));
    rect_.bottom = clamp_i32(static_cast<long long>(rect_.top) +
                             trunc_i32((source_rect_.height() - static_cast<double>(offset_.y)) * scale_));
}

bool ce_paint::bitmap::create(layer::frame_iterator it, const plat::Point* pos, const plat::Point* limit,
                              const plat::Point* offset, double scale) {
    // The previous bitmap is freed first, so a failed create leaves none and the object reports
    // invalid.
    if (handle_) plat::delete_object(handle_);
    handle_ = nullptr;
    layer::frame* fr = *it;
    // Placement is stored before any check, even when the frame later fails to load.
    place(pos, limit, offset, scale);
    if (!fr) return false;
    const layer::header* h = it.get_layer()->get_header();
    const int32_t columns = h->get_count_latitude_frames();
    if (columns <= 0) return false;

    // The body is released again right after decoding (kept only in a write_layer), so the decoded
    // pixels then live only in img and the platform bitmap.
    unsigned char* body = fr->fix(true);
    if (!body) return false;
    jpg_image img;
    jpg_image::decode_limits limits;
    limits.max_width = limits.max_height = layer::max_frame_side;
    // The frame must decode to exactly the layer's frame size.
    limits.width = h->get_size_latitude_frame() > 0 ? h->get_size_latitude_frame() : -1;
    limits.height = h->get_size_longitude_frame() > 0 ? h->get_size_longitude_frame() : -1;
    img.set_decode_limits(limits);
    const bool decoded = img.decode(body, static_cast<unsigned long>(fr->size()));
    fr->fix(false);
    if (!decoded) return false;
    const int w = img.width(), hgt = img.height();
    // An offset equal to the width or height is accepted and leaves nothing to draw on that axis.
    if (offset_.x < 0 || offset_.x > w || offset_.y < 0 || offset_.y > hgt) return false;

    // Example: index 7 with 3 columns is row 2, column 1, so 256-pixel frames give the source
    // rectangle (256, 512, 512, 768).
    const long long index = it.index(), row = index / columns, column = index - row * columns;
    source_rect_ =
        plat::Rect{clamp_i32(column * w), clamp_i32(row * hgt), clamp_i32(column * w + w), clamp_i32(row * hgt + hgt)};
    handle_ = make_platform_bitmap(img);
    if (!handle_) return false;
    size_rect();
    return true;
}

// The decoded bitmap and source rectangle are kept; only position, limit, offset and scale change.
bool ce_paint::bitmap::update(const plat::Point* pos, const plat::Point* limit, const plat::Point* offset,
                              double scale) {
    if (!handle_) return false;
    place(pos, limit, offset, scale);
    size_rect();
    return true;
}

bool ce_paint::bitmap::is_valid(paint*) const { return handle_ != nullptr; }

bool ce_paint::bitmap::draw(paint* p) const {
    if (!handle_ || !p || !p->get_dc()) return false;
    plat::Rect clip = *p->get_rect();
    // A limit only tightens the clip when it is positive and lies inside the paint rectangle.
    if (limit_.y > 0 && limit_.y < clip.bottom) clip.bottom = limit_.y;
    if (limit_.x > 0 && limit_.x < clip.right) clip.right = limit_.x;
    clip = plat::intersect(clip, rect_);
    if (clip.empty()) return true;  // nothing of it lies on the paint

    // Frame pixels cut away at each side of the clipped rectangle. The frame
    // is held the right way up (row 0 of a picture is its top row), so the
    // rows cut at the bottom simply shorten the source.
    const int trim_left = trunc_i32((clip.left - rect_.left) / scale_);
    const int trim_top = trunc_i32((clip.top - rect_.top) / scale_);
    const int trim_right = trunc_i32((rect_.right - clip.right) / scale_);
    const int trim_bottom = trunc_i32((rect_.bottom - clip.bottom) / scale_);
    const long long sx = static_cast<long long>(offset_.x) + trim_left;
    const long long sy = static_cast<long long>(offset_.y) + trim_top;
    // The source width is what remains of the frame after the right trim and the start column, so
    // the clipped screen area maps onto exactly that part.
    const long long sw = static_cast<long long>(source_rect_.width()) - trim_right - sx;
    const long long sh = static_cast<long long>(source_rect_.height()) - trim_bottom - sy;
    if (sw <= 0 || sh <= 0) return false;

    plat::Dc* source = plat::create_compatible_dc(p->get_dc());
    if (!source) return false;
    plat::select_bitmap(source, handle_);
    const plat::Rect& target = *p->get_rect();
    // Destination coordinates are taken relative to the paint rectangle's top-left corner.
    const bool ok = plat::stretch_blt(p->get_dc(), clip.left - target.left, clip.top - target.top, clip.width(),
                                      clip.height(), source, static_cast<int>(sx), static_cast<int>(sy),
                                      static_cast<int>(sw), static_cast<int>(sh), plat::SRCCOPY);
    // The memory DC is deleted whatever the copy returns.
    plat::delete_dc(source);
    return ok;
}

}  // namespace telka_tech::slategfx
