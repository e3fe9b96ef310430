/*
 * Paints into an off-screen 24-bit DIB the size of rect_ and copies it to the target DC in one
 * blit on flush. create() builds the buffer and can seed it from the target's pixels or its
 * background colour.
 */
#include "slategfx/ce_paint.h"

#include "platform/gdi/gdi.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(ce_paint, ce_paint, "ce_paint", paint::classpaint)

ce_paint::ce_paint(plat::Dc* target, const plat::Rect& rect, fill_type f) : paint(target, f) {
    rect_ = rect;
    ce_paint::create(f);
}

ce_paint::~ce_paint() { ce_paint::flush(); }

bool ce_paint::create(fill_type f) {
    release_back_buffer();
    if (!target_) return false;
    // The memory DC is kept across calls to create; only the bitmap is released and rebuilt.
    if (!dc_) dc_ = plat::create_compatible_dc(target_);
    if (!dc_) return false;
    const int w = rect_.width(), h = rect_.height();
    // Bottom-up 24-bit rows padded to 4 bytes: the surface layout of the painter.
    bitmap_ = plat::create_dib_section(w, h, 24, false);
    if (!bitmap_) return false;
    previous_ = plat::select_bitmap(dc_, bitmap_);
    surface_ = bitmap_->bits();
    if (f == fill_copy_target) {
        // The source is the target at rect_'s corner, so the buffer starts as what is already on
        // screen there.
        plat::bit_blt(dc_, 0, 0, w, h, target_, rect_.left, rect_.top, plat::SRCCOPY);
    } else if (f == fill_background) {
        plat::fill_rect(dc_, plat::Rect{0, 0, w, h}, plat::bk_color(target_));
    }
    return true;
}

bool ce_paint::flush() {
    if (!target_ || !bitmap_) return false;
    plat::bit_blt(target_, rect_.left, rect_.top, rect_.width(), rect_.height(), dc_, 0, 0, plat::SRCCOPY);
    release_back_buffer();
    return true;
}

}  // namespace telka_tech::slategfx
