#pragma once
// The frame bitmaps that cover a view: the tile selection. Given the layer
// pixel at the view's top-left corner (the origin), the view's place and size
// on the screen and the scale, update() works out the visible frames, keeps
// the bitmaps of frames that were visible before (moving them), decodes only
// the frames that came into view and drops the rest. The list holds one
// bitmap per frame of `covered`, in row-major order.
#include "platform/gdi/geometry.h"
#include "slategfx/layer_bitmap.h"

namespace telka_tech::slategfx {

class SLATEGFX_API ce_paint::bitmap_list : public paint::paint_object_list {
    SLATEGFX_DECLARE_DYNAMIC(bitmap_list);

public:
    bitmap_list();
    bitmap_list(layer* l, const plat::Point& origin, const plat::Point* pos, const plat::Size& size, double scale);
    bitmap_list(layer* l, const plat::Point& origin, const plat::Rect& rect, double scale);
    ~bitmap_list() override;

    using paint_object_list::create;
    // clear(), then update() with the arguments.
    virtual bool create(layer* l, const plat::Point& origin, const plat::Point* pos, const plat::Size& size,
                        double scale);
    // A null argument keeps the last value (the view's rectangle for pos and
    // size). Must be given the layer of the update or create before it; to
    // show another layer, create(). Every failure (null layer, origin beyond
    // the layer, a view wholly left of or above it, a frame that cannot be
    // made) clears the list and returns false.
    virtual bool update(layer* l, const plat::Point* origin, const plat::Rect* rect, double* scale);
    virtual bool update(layer* l, const plat::Point* origin, const plat::Point* pos, const plat::Size* size,
                        double* scale);
    bool clear() override;

    const plat::Point& get_origin() const { return origin_; }
    double get_scale() const { return scale_; }
    // The layer-pixel rectangle of the whole frames the bitmaps show.
    const plat::Rect& get_covered() const { return covered_; }

private:
    bool fail();

    plat::Point origin_;
    double scale_ = 1.0;
    plat::Rect covered_;
};

}  // namespace telka_tech::slategfx
