#pragma once
// One frame of a layer, decoded into a platform bitmap and placed on the
// screen at a scale k (screen pixels per layer pixel).
#include "platform/core/geometry.h"
#include "slategfx/ce_paint.h"
#include "slategfx/layer.h"

namespace telka_tech::slategfx {

class SLATEGFX_API ce_paint::bitmap : public paint::paint_object {
    SLATEGFX_DECLARE_DYNAMIC(bitmap);

public:
    bitmap(layer::frame_iterator it, const plat::Point* pos, const plat::Point* limit, const plat::Point* offset,
           double scale);
    // The frame under layer pixel point, shown from that pixel on.
    bitmap(layer* l, const plat::Point& point, const plat::Point* pos, const plat::Point* limit, double scale);
    ~bitmap() override;
    bitmap(const bitmap&) = delete;
    bitmap& operator=(const bitmap&) = delete;

    // Decodes the frame and places it: pos is its screen position (a
    // negative side becomes an offset into the frame), limit the right and
    // bottom screen edges (0 or less: none), offset the first frame pixel
    // shown. False when the frame cannot be read or decoded (its JPEG must be
    // exactly the layer's frame size), or the offset lies outside it.
    virtual bool create(layer::frame_iterator it, const plat::Point* pos, const plat::Point* limit,
                        const plat::Point* offset, double scale);
    // Moves and rescales without decoding; false without a decoded frame.
    virtual bool update(const plat::Point* pos, const plat::Point* limit, const plat::Point* offset, double scale);
    bool draw(paint* p) const override;
    bool is_valid(paint* p) const override;

    // The frame's pixel rectangle within the layer.
    const plat::Rect& get_source_rect() const { return source_rect_; }
    const plat::Point& get_offset() const { return offset_; }
    const plat::Point& get_limit() const { return limit_; }
    double get_scale() const { return scale_; }

private:
    void place(const plat::Point* pos, const plat::Point* limit, const plat::Point* offset, double scale);
    void size_rect();

    plat::Bitmap* handle_ = nullptr;  // 24-bit, bottom-up, the frame's W x H
    plat::Point offset_;
    plat::Point limit_;
    plat::Rect source_rect_;
    double scale_ = 1.0;
};

}  // namespace telka_tech::slategfx
