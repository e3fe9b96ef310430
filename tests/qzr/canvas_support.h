#pragma once
// A canvas made for a plain memory device context, for tests.
#include "platform/gdi/gdi.h"
#include "plugins/qzr/canvas.h"

namespace qzr_test {

class CanvasOn {
public:
    CanvasOn(int width, int height) : target_(plat::create_compatible_dc()) { created_ = canvas_.create(target_, width, height); }
    ~CanvasOn() { plat::delete_dc(target_); }
    CanvasOn(const CanvasOn&) = delete;
    CanvasOn& operator=(const CanvasOn&) = delete;

    qzr::CVCanvas* operator->() { return &canvas_; }
    qzr::CVCanvas& operator*() { return canvas_; }
    plat::Dc* target() const { return target_; }
    bool created() const { return created_; }

private:
    plat::Dc* target_;
    qzr::CVCanvas canvas_;
    bool created_ = false;
};

}  // namespace qzr_test
