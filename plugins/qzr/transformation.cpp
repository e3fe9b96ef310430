/*
 * Keeps a view centre, rotation angle and scale, and turns them into two 2x2 matrices: degrees to
 * pixels and pixels to degrees. recompute refreshes both after each accepted change. to_screen and
 * from_screen apply them around the view centre, with y flipped so that pixel rows grow downward.
 * step_scale snaps a scale onto a table of 14 steps.
 */
#include "plugins/qzr/transformation.h"

#include <cmath>

namespace qzr {

namespace {
constexpr double kMetresPerDegree = 1000000.0 / 9.0;
constexpr double kDegreesToRadians = 3.1415926525 * 0.005555555555555556;
}  // namespace

const ScaleSteps plain_scale_steps = {0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
const ScaleSteps vector_scale_steps = {5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000};

// The halves used by the mapping change only at the next recompute, that is, after the next
// accepted centre, angle or scale.
void CVTransformation::set_view(int width, int height) {
    view_width_ = width;
    view_height_ = height;
}

bool CVTransformation::set_center(double longitude, double latitude) {
    // The range test is written as a negation so a NaN latitude fails it as well.
    if (!(latitude >= -90.0 && latitude <= 90.0) || !std::isfinite(longitude)) return false;
    longitude_ = normalize_longitude(longitude);
    latitude_ = latitude;
    // Longitude degrees shrink with latitude. At latitude 60 the cosine is 0.5, so a degree of
    // longitude spans half the pixels of a degree of latitude.
    cos_latitude_ = std::cos(kDegreesToRadians * latitude);
    recompute();
    return true;
}

bool CVTransformation::set_angle(double angle) {
    // The angle is used in radians, as std::cos and std::sin take it.
    if (angle == angle_ || !std::isfinite(angle)) return false;
    angle_ = angle;
    cos_angle_ = std::cos(angle);
    sin_angle_ = std::sin(angle);
    recompute();
    return true;
}

bool CVTransformation::set_scale(double scale) {
    // The negated test also refuses a NaN scale.
    if (!(scale > 0.0) || !(scale_ > 0.0) || scale == scale_ || !std::isfinite(scale)) return false;
    scale_ = scale;
    recompute();
    return true;
}

void CVTransformation::recompute() {
    // k is pixels per degree when the scale is in metres per pixel. At scale 10 it is about 11111.
    const double k = kMetresPerDegree / scale_;
    x_per_longitude_ = cos_latitude_ * cos_angle_ * k;
    x_per_latitude_ = sin_angle_ * k;
    y_per_longitude_ = -(cos_latitude_ * sin_angle_ * k);
    y_per_latitude_ = cos_angle_ * k;
    // These four terms are the inverse of the four above, used by from_screen.
    longitude_per_x_ = cos_angle_ / (k * cos_latitude_);
    longitude_per_y_ = -sin_angle_ / (k * cos_latitude_);
    latitude_per_x_ = sin_angle_ / k;
    latitude_per_y_ = cos_angle_ / k;
    // Integer halving, so a width of 801 gives a half of 400.
    half_width_ = static_cast<double>(view_width_ / 2);
    half_height_ = static_cast<double>(view_height_ / 2);
}

bool CVTransformation::to_screen(double longitude, double latitude, double* x, double* y) const {
    if (!(latitude >= -90.0 && latitude <= 90.0)) return false;
    // The difference is wrapped so a point across the date line is measured the short way. Centre
    // 179 and point -179 give -358, which wraps to 2 degrees east.
    const double dlon = normalize_longitude(longitude - longitude_);
    // The rotated y is measured upward from the centre, then subtracted from view_height_ so that
    // rows count from the top.
    const double dlat = latitude - latitude_;
    *x = x_per_latitude_ * dlat + x_per_longitude_ * dlon + half_width_;
    *y = view_height_ - (y_per_latitude_ * dlat + y_per_longitude_ * dlon + half_height_);
    return true;
}

bool CVTransformation::from_screen(double x, double y, double* longitude, double* latitude) const {
    const double u = x - half_width_;
    // Undoes the row flip of to_screen before the inverse matrix is applied.
    const double v = (view_height_ - y) - half_height_;
    const double lat = latitude_per_x_ * u + latitude_per_y_ * v + latitude_;
    // The latitude is checked before either output is written.
    if (!(lat >= -90.0 && lat <= 90.0)) return false;
    *longitude = normalize_longitude(longitude_per_x_ * u + longitude_per_y_ * v + longitude_);
    *latitude = lat;
    return true;
}

double normalize_longitude(double v) {
    if (v > 180.0) {
        // In doubles throughout: a huge value never passes through a 32-bit integer.
        const double whole = std::trunc(v);
        const double fraction = v - whole;
        // fmod keeps the whole part in doubles. For 361.5 the whole part is 361, r is 1 and the
        // result is 1.5.
        const double r = std::fmod(whole, 360.0);
        // r of 180 stays 180, so whole degrees land in -179..180.
        return (r >= 181.0 ? r - 360.0 : r) + fraction;
    }
    // Negative values are mirrored, so -190.25 becomes 169.75.
    if (v < -180.0) return -normalize_longitude(-v);
    return v;
}

double step_scale(const ScaleSteps& e, double s, int direction) {
    // 13 stands for "past the searched entries", so e[13] is reached only through these defaults.
    int lower = 13, upper = 13;
    for (int i = 0; i <= 12; ++i)
        if (e[static_cast<size_t>(i)] >= s) {
            lower = i;
            break;
        }
    for (int i = 0; i <= 12; ++i)
        if (e[static_cast<size_t>(i)] > s) {
            upper = i;
            break;
        }
    if (direction > 0) return e[static_cast<size_t>(upper)];
    if (direction < 0) return lower == 0 ? e[0] : e[static_cast<size_t>(lower - 1)];
    // s equals a step, so that step is returned. With the plain steps, s 5 gives 5, while +1 gives
    // 10 and -1 gives 2.
    if (lower != upper) return e[static_cast<size_t>(lower)];
    const double prev = lower == 0 ? e[0] : e[static_cast<size_t>(lower - 1)];
    const double next = e[static_cast<size_t>(lower)];
    // The distances are truncated to whole numbers. With the plain steps, s 3 gives distance 1 to
    // 2 and 2 to 5, so the result is 2. For s 0.3 both distances truncate to 0, and the tie goes
    // to the larger step, 0.5.
    const double a = std::fabs(std::trunc(s - prev));
    const double b = std::fabs(std::trunc(s - next));
    return a < b ? prev : next;
}

}  // namespace qzr
