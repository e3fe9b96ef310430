#pragma once
// The frame bitmaps that cover a view: the tile selection. Given the layer
// pixel at the view's top-left corner (the origin), the view's place and size
// on the screen and the scale, update() works out the visible frames, keeps
// the bitmaps of frames that were visible before (moving them), decodes only
// the frames that came into view and drops the rest. The list holds one
// bitmap per frame of `covered`, in row-major order. A keeper, when the
// owner gives one, receives the bitmaps that leave the view and is asked for
// a frame before it is decoded again.
#include <cstddef>
#include <memory>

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
        // The kept bitmap of frame `index` of l, handed to the list; null
        // when none is kept.
        virtual std::unique_ptr<bitmap> take(layer* l, int index) = 0;
        // The bitmap of frame `index` of l that the view no longer shows,
        // handed to the keeper.
        virtual void keep(layer* l, int index, std::unique_ptr<bitmap> b) = 0;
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
    struct grid;
    struct frame_range;

    bool fail();
    // The steps of update: the view cut to the layer (false when nothing of
    // it is left); the frames it shows; those frames placed in the list in
    // row-major order (the ones shown before moved, the others taken from
    // the keeper or decoded), answering how many; the bitmaps after them
    // handed to the keeper or destroyed.
    static bool cut_to_layer(const grid& g, plat::Point& view_origin, plat::Size& view_size, plat::Point& view_pos,
                             double k);
    static frame_range frames_in_view(const grid& g, const plat::Point& view_origin, const plat::Size& view_size,
                                      const plat::Point& view_pos, double k);
    bool place_frames(layer* l, const grid& g, const frame_range& shown, const plat::Rect& old, double k,
                      size_t& placed);
    // The bitmap at `from` moved to `to` (they swap places); null when there
    // is none or it is no frame bitmap.
    bitmap* move_shown_frame(size_t from, size_t to);
    // The bitmap of the frame at it, placed at `at`: the keeper's, or decoded.
    std::unique_ptr<bitmap> frame_bitmap(layer* l, const layer::frame_iterator& it, const plat::Point& at,
                                         const plat::Point& limit, const plat::Point& offset, double k);
    void hand_over_frames_from(size_t first, layer* l, const grid& g);

    plat::Point origin_;
    double scale_ = 1.0;
    plat::Rect covered_;
    keeper* keeper_ = nullptr;
};

}  // namespace telka_tech::slategfx
