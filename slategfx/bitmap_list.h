#pragma once
// The frame bitmaps that cover a view: the tile selection. Given the layer
// pixel at the view's top-left corner (the origin), the view's place and size
// on the screen and the scale, update() works out the visible frames, keeps
// the bitmaps of frames that were visible before (moving them), decodes only
// the frames that came into view and drops the rest. The list holds one
// bitmap per frame of `covered`, in row-major order. A keeper, when the
// owner gives one, receives the bitmaps that leave the view and is asked for
// a frame before it is decoded again.
#include "platform/gdi/geometry.h"
#include "slategfx/layer_bitmap.h"

namespace telka_tech::slategfx {

class SLATEGFX_API ce_paint::bitmap_list : public paint::paint_object_list {
    SLATEGFX_DECLARE_DYNAMIC(bitmap_list);

public:
    // Holds bitmaps of frames that left the view, for as long as it likes,
    // and hands them back when their frames return.
    class SLATEGFX_API keeper {
    public:
        virtual ~keeper();
        // The kept bitmap of frame `index` of l, owned by the list from now
        // on; null when none is kept.
        virtual bitmap* take(layer* l, int index) = 0;
        // The bitmap of frame `index` of l that the view no longer shows;
        // owned by the keeper from now on.
        virtual void keep(layer* l, int index, bitmap* b) = 0;
    };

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
    // Without a keeper (the default) a bitmap that leaves the view is
    // destroyed. The keeper must outlive the list's updates.
    void set_keeper(keeper* k) { keeper_ = k; }

private:
    bool fail();

    plat::Point origin_;
    double scale_ = 1.0;
    plat::Rect covered_;
    keeper* keeper_ = nullptr;
};

}  // namespace telka_tech::slategfx
