#pragma once
// A canvas made for a plain memory device context, for tests.
#include <string>
#include <vector>

#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "plugins/qzr/canvas.h"

namespace qzr_test {

class CanvasOn {
public:
    CanvasOn(int width, int height) : target_(plat::create_compatible_dc()) {
        created_ = canvas_.create(target_, width, height);
    }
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

// The canvas's view as a PNG (for looking at a picture while a test is written).
inline bool save_png(const qzr::CVCanvas& c, const std::string& path) {
    std::vector<uint32_t> px(static_cast<size_t>(c.width()) * c.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            px[static_cast<size_t>(y) * c.width() + x] = plat::from_colorref(c.pixel(x, y));
    plat::PixelBuffer b;
    b.pixels = px.data();
    b.width = c.width();
    b.height = c.height();
    b.stride = c.width();
    return plat::write_png(path, b);
}

}  // namespace qzr_test
