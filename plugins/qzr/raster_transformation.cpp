/*
 * Holds a raster layer's view: its direct and inverse affine values, a zoom step chosen from a
 * requested scale, and the picture pixels at the view's centre and top-left corner. The order of
 * calls is Init, then set_view, then the map sets position, then SetScale, which snaps the zoom
 * and calls Shift. project and FromScreen use the centre and zoom that Shift and SetScale leave.
 * CVRasterProjection answers through a borrowed transformation and gives zero points while it has
 * none.
 */
#include "plugins/qzr/raster_transformation.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "plugins/qzr/debug_log.h"

namespace qzr {

namespace {

// The difference is taken in 64 bits and saturated, so extreme pixels clamp instead of wrapping.
int32_t minus(int32_t a, int32_t b) { return saturate_i32(static_cast<int64_t>(a) - b); }

}  // namespace

void CVRasterTransformation::Init(const double t[12], double perfect) {
    for (size_t i = 0; i < 6; ++i) {
        direct[i] = t[i];
        inverse[i] = t[i + 6];
    }
    perfect_scale = perfect;
    steps = {0.5, 0.66, 1.0, 1.5, 2.0};
    debug_log() << "TRANSF perfect_scale = '" << perfect_scale << "'\n";
}

void CVRasterTransformation::set_view(int32_t width, int32_t height) {
    view_width = width;
    view_height = height;
}

PixelPoint CVRasterTransformation::GeoToPicture(GeoPoint p) const {
    const auto& t = inverse;
    return {saturate_i32(t[0] * p.x + t[1] * p.y + t[2]), saturate_i32(t[3] * p.x + t[4] * p.y + t[5])};
}

void CVRasterTransformation::Shift() {
    // zoom lies in the steps once a scale was set, and is 1.0 before.
    const double per_pixel = zoom > 0 ? 1.0 / zoom : 1.0;
    // For example, with an 800-pixel view width at zoom 2, half the view spans 200 picture pixels,
    // so a centre at x 5000 puts shift.x at 4800.
    centre = GeoToPicture(position);
    shift = {minus(centre.x, saturate_i32((view_width / 2) * per_pixel)),
             minus(centre.y, saturate_i32((view_height / 2) * per_pixel))};
    debug_log() << "TRANSF 111 shift = '" << shift.x << "," << shift.y << "'\n";
}

void CVRasterTransformation::SetScale(double s) {
    if (std::isnan(s) || steps.empty()) return;
    // A scale of 0 asks for an endless zoom, which the last step bounds.
    zoom = s == 0.0 ? std::numeric_limits<double>::infinity() : perfect_scale / s;
    // A zoom less than 0.05 above a step falls to it; any other rises to the next.
    for (double step : steps) {
        if (zoom - step < 0.05) {
            zoom = step;
            break;
        }
    }
    if (zoom >= steps.back()) zoom = steps.back();
    if (zoom <= steps.front()) zoom = steps.front();
    scale = perfect_scale / zoom;
    Shift();
}

PixelPoint CVRasterTransformation::project(GeoPoint p) const {
    const auto& t = inverse;
    const double px = t[0] * p.x + t[1] * p.y + t[2];
    const double py = t[3] * p.x + t[4] * p.y + t[5];
    // The picture position is not truncated first, unlike GeoToPicture, so shapes keep their
    // sub-pixel offset.
    return {saturate_i32((px - centre.x) * zoom + view_width / 2),
            saturate_i32((py - centre.y) * zoom + view_height / 2)};
}

PixelPoint CVRasterTransformation::to_screen(GeoPoint p) {
    const PixelPoint q = project(p);
    debug_log() << "to_screen pt = " << p.x << "," << p.y << " -> " << q.x << "," << q.y << "\n";
    return q;
}

GeoPoint CVRasterTransformation::FromScreen(int32_t x, int32_t y) const {
    // This is the inverse of project: screen to picture pixel, then the direct values back to
    // degrees.
    const double per_pixel = zoom > 0 ? 1.0 / zoom : 1.0;
    const double px = (static_cast<double>(x) - view_width / 2) * per_pixel + centre.x;
    const double py = (static_cast<double>(y) - view_height / 2) * per_pixel + centre.y;
    const auto& t = direct;
    return {t[0] * px + t[1] * py + t[2], t[3] * px + t[4] * py + t[5]};
}

double CVRasterTransformation::NearestScale(double s, int direction) const {
    if (steps.empty()) return s;
    const size_t last = steps.size() - 1;
    const double r = s == 0.0 ? std::numeric_limits<double>::infinity() : perfect_scale / s;
    // The search leaves the last step out; it is reached as the value past the others.
    size_t lo = last, hi = last;
    for (size_t i = 0; i < last; ++i) {
        if (steps[i] >= r) {
            lo = i;
            break;
        }
    }
    for (size_t i = 0; i < last; ++i) {
        if (steps[i] > r) {
            hi = i;
            break;
        }
    }
    const double before = steps[lo == 0 ? 0 : lo - 1];
    // For example, with a perfect scale of 50 and s of 50, the requested zoom is 1.0, so lo is 2
    // and hi is 3. Direction -1 gives 33.3, +1 gives 75.8, and 0 gives 50.
    if (direction < 0) return perfect_scale / steps[hi];
    if (direction > 0) return perfect_scale / before;
    if (lo != hi) return perfect_scale / steps[lo];
    // The distances are those of the requested scale itself to the two zoom
    // values, in whole units.
    const int64_t to_before = std::llabs(static_cast<int64_t>(saturate_i32(s - before)));
    const int64_t to_lo = std::llabs(static_cast<int64_t>(saturate_i32(s - steps[lo])));
    // For example, with a perfect scale of 60 and s of 50, lo and hi are both 3 and before is 1.0.
    // The distances are 49 and 48, so the step 1.5 wins and the result is 40.
    return perfect_scale / (to_before < to_lo ? before : steps[lo]);
}

// Without a transformation every point maps to (0, 0).
PixelPoint CVRasterProjection::GeoToPixel(GeoPoint p) { return conversion_ ? conversion_->project(p) : PixelPoint{}; }

GeoPoint CVRasterProjection::PixelToGeo(PixelPoint q) {
    return conversion_ ? conversion_->FromScreen(q.x, q.y) : GeoPoint{};
}

// Dividing by 2^20 turns fixed-point degrees back into degrees.
PixelPoint CVRasterProjection::FixedToPixel(int32_t X, int32_t Y) { return GeoToPixel({X / kFixedOne, Y / kFixedOne}); }

}  // namespace qzr
