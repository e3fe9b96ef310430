#include "plugins/none/plain_transformation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace none {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kMetresPerDegree = 1000000.0 / 9.0;

// The 16th value only follows the searched range.
constexpr double kScaleSteps[16] = {0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr int kSearched = 15;

// A view side as the whole pixels of a double; a value that is not finite
// gives an empty view, a huge one is held within the int range.
double whole_pixels(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(std::trunc(v), -2147483648.0, 2147483647.0);
}

}  // namespace

double normalize_longitude(double v) {
    if (v > 180.0) {
        const double whole = std::trunc(v);
        const double fraction = v - whole;
        double r = std::fmod(whole, 360.0);
        if (r > 180.0) r -= 360.0;
        return r + fraction;
    }
    if (v < -180.0) return -normalize_longitude(-v);
    return v;
}

void PlainTransformation::set_center(double lon, double lat) {
    // An unusable centre (the latitude off the globe, or a value that is not
    // a number) keeps the old one whole.
    if (!(lat >= -90.0 && lat <= 90.0) || !std::isfinite(lon)) return;
    longitude = normalize_longitude(lon);
    latitude = lat;
    cos_latitude = std::cos(lat * kDegreesToRadians);
}

void PlainTransformation::set_angle(double a) {
    if (!std::isfinite(a) || a == angle) return;
    angle = a;
    cos_angle = std::cos(a);
    sin_angle = std::sin(a);
}

void PlainTransformation::set_scale(double s) {
    // A scale that is not a positive finite number would make every
    // coefficient infinite or NaN.
    if (!(scale > 0.0) || !std::isfinite(s) || !(s > 0.0) || s == scale) return;
    scale = s;
}

void PlainTransformation::recompute() {
    const double k = kMetresPerDegree / scale;
    const double m = 1.0 / k;
    y_per_latitude = cos_angle * k;
    x_per_latitude = sin_angle * k;
    x_per_longitude = cos_latitude * y_per_latitude;
    y_per_longitude = -(cos_latitude * x_per_latitude);
    latitude_per_y = m * cos_angle;
    latitude_per_x = m * sin_angle;
    longitude_per_x = (1.0 / cos_latitude) * latitude_per_y;
    longitude_per_y = (1.0 / cos_latitude) * (-(m * sin_angle));
    half_width = width * 0.5;
    half_height = height * 0.5;
}

void PlainTransformation::set(double lon, double lat, double s, double a, double w, double h) {
    set_center(lon, lat);
    set_angle(a);
    set_scale(s);
    width = whole_pixels(w);
    height = whole_pixels(h);
    recompute();
}

bool PlainTransformation::to_screen(double lon, double lat, double& x, double& y) const {
    if (!(lat >= -90.0 && lat <= 90.0)) return false;
    const double dx = normalize_longitude(lon - longitude);
    const double dy = lat - latitude;
    x = x_per_latitude * dy + x_per_longitude * dx + half_width;
    y = height - (y_per_latitude * dy + y_per_longitude * dx + half_height);
    return true;
}

bool PlainTransformation::from_screen(double x, double y, double& lon, double& lat) const {
    const double vx = x - half_width;
    const double vy = (height - y) - half_height;
    const double new_latitude = latitude_per_x * vx + latitude_per_y * vy + latitude;
    if (!(new_latitude >= -90.0 && new_latitude <= 90.0)) return false;
    lon = normalize_longitude(longitude_per_x * vx + longitude_per_y * vy + longitude);
    lat = new_latitude;
    return true;
}

double scale_step(double scale, int direction) {
    const double* first = kScaleSteps;
    const double* last = kScaleSteps + kSearched;
    const double* lower = std::lower_bound(first, last, scale);  // first value not less than scale
    const double* upper = std::upper_bound(first, last, scale);  // first value greater than scale
    if (direction > 0) return *upper;                            // the end reads the 16th value
    const double before_lower = lower == first ? kScaleSteps[0] : *(lower - 1);
    if (direction < 0) return before_lower;
    if (lower != last && *lower == scale) return scale;
    // The distances are compared as whole numbers; truncating in double keeps
    // a huge or not-a-number scale from an int conversion.
    const double d1 = std::fabs(std::trunc(scale - before_lower));
    const double d2 = std::fabs(std::trunc(scale - *upper));
    return d1 >= d2 ? *upper : before_lower;
}

}  // namespace none
