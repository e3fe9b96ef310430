/*
 * Converts between degrees and integer pixels. The CVProjection setters store the centre (turned
 * into radians, with the sphere radius derived from it), the scale and the view, and each ends by
 * calling the virtual recompute. CVMapProjection overrides recompute to rebuild a forward affine
 * map and its inverse from those fields. to_screen and from_screen only apply the stored
 * coefficients, so a field assigned directly has no effect until a setter runs.
 */
#include "plugins/qzr_sm/projection.h"

#include <cmath>
#include <limits>

namespace qzr_sm {

namespace {

constexpr double kOne180th = 0.005555555555555556;  // 1 / 180 as the double it has always been

}  // namespace

// NaN is tested first because every comparison with it is false and casting it is undefined
// behaviour. For example, 3.9 gives 3, -3.9 gives -3 and 5e9 gives the maximum.
int32_t truncate_i32(double v) {
    if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

void CVProjection::set_center(const double lon_lat[2], double new_angle) {
    longitude = lon_lat[0] * (pi * kOne180th);
    latitude = lon_lat[1] * (pi * kOne180th);
    angle = new_angle;
    // At latitude 0 the radius is semi_major. At 90 degrees, latitude equals pi/2, the subtracted
    // term becomes semi_major - semi_minor, and the radius is semi_minor. A southern latitude
    // gives a radius above semi_major. The radius must be set before recompute, which reads it.
    radius = semi_major - ((semi_major - semi_minor) / pi) * latitude * 2.0;
    recompute();
}

void CVProjection::get_center(double lon_lat[2]) const {
    lon_lat[0] = (1 / pi) * longitude * 180.0;
    lon_lat[1] = (1 / pi) * latitude * 180.0;
}

void CVProjection::set_scale(double value) {
    scale = value;
    recompute();
}

void CVProjection::set_view(int32_t new_width, int32_t new_height, double new_unit) {
    width = new_width;
    height = new_height;
    unit = new_unit;
    recompute();
}

void CVMapProjection::recompute() {
    const double s = scale / unit;  // pixels per metre
    const double c_lat = std::cos(latitude);
    const double c_angle = std::cos(angle), s_angle = std::sin(angle);
    const double r = radius;
    const double lon0 = longitude, lat0 = latitude;
    x_per_longitude = r * c_angle * c_lat * s;
    x_per_latitude = r * s_angle * s;
    // width / 2 is integer division, so a width of 241 puts the centre at pixel 120; height is
    // treated the same way.
    x_offset = -(lon0 * c_angle * c_lat + lat0 * s_angle) * r * s + static_cast<double>(width / 2);
    y_per_longitude = r * s_angle * c_lat * s;
    y_per_latitude = -(r * c_angle * s);
    y_offset = (lat0 * c_angle - lon0 * s_angle * c_lat) * r * s + static_cast<double>(height / 2);
    double det = y_per_latitude * x_per_longitude - y_per_longitude * x_per_latitude;
    // A scale of 0, the value before any set_scale, makes the determinant zero; replacing it with
    // a tiny value keeps 1 / det finite.
    if (det == 0.0) det = 1e-12;
    const double inv = 1 / det;
    longitude_per_x = inv * y_per_latitude;
    longitude_per_y = -(inv * x_per_latitude);
    longitude_offset = (y_offset * x_per_latitude - y_per_latitude * x_offset) * inv;
    latitude_per_x = -(inv * y_per_longitude);
    latitude_per_y = inv * x_per_longitude;
    latitude_offset = (y_per_longitude * x_offset - y_offset * x_per_longitude) * inv;
}

PixelPoint CVMapProjection::to_screen(const double lon_lat[2]) const {
    // The degree-to-radian factor is applied after the linear combination, not to each input, and
    // that order of products is kept.
    const double k = pi * kOne180th;
    const double lon = lon_lat[0], lat = lon_lat[1];
    return PixelPoint{truncate_i32((x_per_longitude * lon + x_per_latitude * lat) * k + x_offset),
                      truncate_i32((y_per_longitude * lon + y_per_latitude * lat) * k + y_offset)};
}

void CVMapProjection::from_screen(double lon_lat[2], PixelPoint pixel) const {
    const double r = 180.0 / pi;
    const double x = pixel.x, y = pixel.y;
    lon_lat[0] = (longitude_per_x * x + longitude_per_y * y + longitude_offset) * r;
    lon_lat[1] = (latitude_per_x * x + latitude_per_y * y + latitude_offset) * r;
}

}  // namespace qzr_sm
