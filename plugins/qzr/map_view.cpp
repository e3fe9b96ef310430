// The view of a loaded map: position, scale, scale steps and conversions.
// Vector maps keep their view in the map projection; the raster branches
// (a raster layer's own conversion, or the plain transformation outside
// every raster layer) come with the raster layers.
#include <cmath>

#include "plugins/qzr/map.h"

namespace qzr {

void CVMap::SetView(int32_t width, int32_t height) {
    view_width = width;
    view_height = height;
    view_rect = {0, 0, width, height};
    plain.set_view(width, height);
    projection->SetView(width, height, 0.01);
}

void CVMap::SetPosition(double longitude, double latitude, double angle) {
    // A centre or angle that is not a number would poison every coefficient;
    // the view keeps its position.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || !std::isfinite(angle)) return;
    // The pixel of the new centre in the old view, taken before the
    // projection moves; pictures are placed from it.
    const PixelPoint p = projection->GeoToPixel({longitude, latitude});
    projection->SetOrigin({longitude, latitude}, angle);
    view_centre = p;
    view_origin = {saturate_i32(int64_t{p.x} - view_width / 2), saturate_i32(int64_t{p.y} - view_height / 2)};
}

void CVMap::SetScale(double scale) {
    // A scale that is not a positive number would make every coefficient
    // infinite; it is refused and the view keeps its scale.
    if (!(scale > 0.0) || !std::isfinite(scale)) return;
    projection->SetScale(0.01 / scale);
}

double CVMap::GetScale() {
    const double s = projection->GetScale();
    return s > 0.0 ? 0.01 / s : 0.0;
}

void CVMap::GetPosition(double* longitude, double* latitude, double* angle) {
    const GeoPoint origin = projection->GetOrigin();
    *longitude = origin.x;
    *latitude = origin.y;
    *angle = projection->angle();
}

double CVMap::GetScaleStep(double scale, int direction) const {
    return step_scale(has_raster_or_image ? plain_scale_steps : vector_scale_steps, scale, direction);
}

bool CVMap::ToScreen(double longitude, double latitude, double* x, double* y) {
    const PixelPoint p = projection->GeoToPixel({longitude, latitude});
    *x = p.x;
    *y = p.y;
    return true;
}

bool CVMap::FromScreen(double x, double y, double* longitude, double* latitude) {
    const GeoPoint g = projection->PixelToGeo({saturate_i32(x), saturate_i32(y)});
    *longitude = g.x;
    *latitude = g.y;
    return true;
}

void CVMap::GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const {
    *longitude1 = box.min_x;
    *latitude1 = box.min_y;
    *longitude2 = box.max_x;
    *latitude2 = box.max_y;
}

}  // namespace qzr
