#pragma once
// The off-screen painter: a 24-bit back buffer the size of a target
// rectangle, copied to the target in one block when it is flushed or
// destroyed, so the screen never shows a half-drawn map.
#include "slategfx/paint.h"

namespace telka_tech::slategfx {

class SLATEGFX_API ce_paint : public paint {
    SLATEGFX_DECLARE_DYNAMIC(ce_paint);

public:
    class bitmap;       // one decoded frame of a layer (layer_bitmap.h)
    class bitmap_list;  // the frames that cover a view (bitmap_list.h)

    // Fill fill_background: the target's background colour; fill_copy_target:
    // the target's pixels under the rectangle.
    ce_paint(plat::Dc* target, const plat::Rect& rect, fill_type f);
    // Flushes (once: a painter flushed before copies nothing more).
    ~ce_paint() override;
    // False without a target or a back buffer; otherwise copies the buffer to
    // the target at (rect.left, rect.top) and gives the buffer up.
    bool flush() override;

protected:
    bool create(fill_type f) override;
};

}  // namespace telka_tech::slategfx
