/*
 * Provides saturating conversions to 32- and 64-bit integers, the shared picture zoom table and
 * step, and two kinds of CVProjection. CVMapProjection builds a 2x3 affine matrix from the origin
 * (kept scaled by pi_value_/180), the angle, a latitude-dependent radius, scale over resolution
 * and the view centre. It also keeps the matrix's inverse and a 16.16 fixed-point copy.
 * CVGeoReference holds a picture's direct and inverse matrices, either rebuilt from origins,
 * steps, rotation and zoom step or fixed by SetTransform, plus a pixel offset and scale for view
 * pixels. SetView does not recompute, so the view size reaches the coefficients only at the next
 * SetOrigin or SetScale.
 */
#include "plugins/qzr/projection.h"

#include <cmath>
#include <limits>

namespace qzr {

// Index 2 is 1.0; compute_mpc resets zoom_step to it.
const float image_zoom_factors[5] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};
int zoom_step = 0;

// NaN gives 0, values out of range clamp, and the rest truncate toward zero, so -1.7 gives -1.
int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t saturate_i32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

namespace {

int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    // The literal rounds up to 2^63 as a double, so this test catches every value that cannot be
    // converted.
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// The sum is taken in 64 bits, so it cannot overflow before it is clamped.
int32_t add_saturated(int32_t a, int32_t b) { return saturate_i32(static_cast<int64_t>(a) + b); }

}  // namespace

// ------------------------------------------------------------ CVProjection

void CVProjection::SetOrigin(GeoPoint origin, double angle) {
    // Degrees are multiplied by pi_value_/180; GetOrigin divides by the same factor.
    origin_x_ = origin.x * (pi_value_ * 0.005555555555555556);
    origin_y_ = origin.y * (pi_value_ * 0.005555555555555556);
    angle_ = angle;
    // A straight line from the equatorial radius at the equator to the polar
    // one at the north pole (southern latitudes give radii above the first).
    radius_ = semi_major_ - (semi_major_ - semi_minor_) * (2.0 / pi_value_) * origin_y_;
    // This is the derived class's rebuild, so every setter leaves the coefficients current.
    Update();
}

GeoPoint CVProjection::GetOrigin() const { return {origin_x_ / pi_value_ * 180.0, origin_y_ / pi_value_ * 180.0}; }

void CVProjection::SetScale(double value) {
    scale_ = value;
    Update();
}

// Only stored here; the coefficients change at the next SetOrigin or SetScale.
void CVProjection::SetView(int32_t width, int32_t height, double resolution) {
    view_width_ = width;
    view_height_ = height;
    resolution_ = resolution;
}

// --------------------------------------------------------- CVMapProjection

void CVMapProjection::Update() {
    // With CVMap's resolution of 0.01 and SetScale(0.01 / scale), k is 1/scale; a scale of 2 gives
    // 0.005 / 0.01 = 0.5.
    const double k = scale_ / resolution_;
    const double c = std::cos(origin_y_);
    const double ca = std::cos(angle_);
    const double sa = std::sin(angle_);
    const double R = radius_;
    auto& a = forward_;
    a[0] = R * ca * c * k;
    a[1] = R * sa * k;
    // The centre uses integer halves, so a width of 801 adds 400.
    a[2] = (-origin_x_ * ca * c - origin_y_ * sa) * R * k + static_cast<double>(view_width_ / 2);
    a[3] = R * sa * c * k;
    a[4] = -(R * ca * k);
    a[5] = (origin_y_ * ca - origin_x_ * sa * c) * R * k + static_cast<double>(view_height_ / 2);
    double D = a[0] * a[4] - a[1] * a[3];
    // A singular matrix gets a tiny determinant, so the inverse stays finite instead of dividing
    // by zero.
    if (D == 0.0) D = 1e-12;
    const double inv = 1.0 / D;
    auto& b = inverse_;
    b[0] = inv * a[4];
    b[1] = -(inv * a[1]);
    b[2] = (a[1] * a[5] - a[2] * a[4]) * inv;
    b[3] = -(inv * a[3]);
    b[4] = inv * a[0];
    b[5] = (a[2] * a[3] - a[0] * a[5]) * inv;
    // This is the 16.16 fixed-point copy of the forward matrix used by FixedToPixel, with
    // saturation at the 64-bit limits.
    for (int i = 0; i < 6; ++i) forward_fixed_[i] = saturate_i64(a[i] * 65536.0);
    degree_factor_ = pi_value_ * 0.005555555555555556;
}

// Only the linear part is applied to the degrees converted by degree_factor_; the offsets a[2] and
// a[5] are already in pixels.
PixelPoint CVMapProjection::GeoToPixel(GeoPoint p) {
    const auto& a = forward_;
    return {saturate_i32((a[0] * p.x + a[1] * p.y) * degree_factor_ + a[2]),
            saturate_i32((a[3] * p.x + a[4] * p.y) * degree_factor_ + a[5])};
}

// The inverse gives values in pi_value_ units, and f turns them back into degrees.
GeoPoint CVMapProjection::PixelToGeo(PixelPoint q) {
    const double f = 180.0 / pi_value_;
    const auto& b = inverse_;
    return {(b[0] * q.x + b[1] * q.y + b[2]) * f, (b[3] * q.x + b[4] * q.y + b[5]) * f};
}

PixelPoint CVMapProjection::FixedToPixel(int32_t X, int32_t Y) {
    auto axis = [&](int row) {
        const int64_t* f = &forward_fixed_[static_cast<size_t>(row) * 3];
        // |coefficient| < 2^63 and |X|, |Y| < 2^31: the sum fits 128 bits, and
        // after the shift by 20 it fits 64 bits for every scale the host uses.
        __int128 S = static_cast<__int128>(f[0]) * X + static_cast<__int128>(f[1]) * Y;
        // The linear part is shifted down by 20 before degree_factor_ and the 16.16 offset are
        // applied; the shift by 16 below then drops the offset's fraction bits.
        __int128 shifted = S >> 20;
        double v = static_cast<double>(shifted) * degree_factor_ + static_cast<double>(f[2]);
        int64_t t = saturate_i64(v);
        return saturate_i32(t >> 16);
    };
    return {axis(0), axis(1)};
}

// ---------------------------------------------------------- CVGeoReference

void CVGeoReference::Update() {
    // Matrices set by SetTransform are never rebuilt from origins and steps.
    if (fixed_) return;
    // zoom_step is shared, so it is clamped; step 0 (factor 4) makes each pixel a quarter of a
    // step, and step 4 makes it four steps.
    int step = zoom_step < 0 ? 0 : zoom_step > 4 ? 4 : zoom_step;
    const double f = 1.0 / image_zoom_factors[step];
    const double s1 = step_first_ * f;
    const double s2 = step_second_ * f;
    const double c = std::cos(rotation_);
    const double s = std::sin(rotation_);
    auto& d = direct_;
    d[0] = s1 * c;
    d[1] = s1 * s;
    d[2] = origin_first_;
    d[3] = -(s2 * s);
    d[4] = s2 * c;
    d[5] = origin_second_;
    const double D = d[0] * d[4] - d[1] * d[3];
    auto& e = inverse_;
    // Written so that a zero d11 or d10 gives a zero entry, the correct inverse.
    e[0] = 1.0 / (d[0] - d[3] * d[1] / d[4]);
    e[1] = -(d[1] / D);
    e[2] = (d[1] * d[5] - d[4] * d[2]) / D;
    e[3] = 1.0 / (d[1] - d[4] * d[0] / d[3]);
    e[4] = d[0] / D;
    e[5] = (d[3] * d[2] - d[0] * d[5]) / D;
}

PixelPoint CVGeoReference::PictureFromGeo(GeoPoint p) const {
    const auto& e = inverse_;
    return {saturate_i32(e[0] * p.x + e[1] * p.y + e[2]), saturate_i32(e[3] * p.x + e[4] * p.y + e[5])};
}

PixelPoint CVGeoReference::GeoToPixel(GeoPoint p) {
    const PixelPoint q = PictureFromGeo(p);
    int32_t x = q.x, y = q.y;
    // Only fixed transforms apply scale_; the pixel offset is added afterwards with saturation.
    if (fixed_) {
        x = saturate_i32(static_cast<double>(x) * scale_);
        y = saturate_i32(static_cast<double>(y) * scale_);
    }
    return {add_saturated(x, pixel_offset_.x), add_saturated(y, pixel_offset_.y)};
}

// The fixed coordinates are divided by kFixedOne and then go through GeoToPixel, offset included.
PixelPoint CVGeoReference::FixedToPixel(int32_t X, int32_t Y) { return GeoToPixel({X / kFixedOne, Y / kFixedOne}); }

// This reverses GeoToPixel: remove the offset, undo scale_ (skipped when it is zero), then apply
// the direct matrix, leaving the result in direct_'s units with no pi_value_ factor.
GeoPoint CVGeoReference::ViewToDegrees(PixelPoint q) {
    double x = static_cast<double>(q.x) - pixel_offset_.x;
    double y = static_cast<double>(q.y) - pixel_offset_.y;
    if (fixed_ && scale_ != 0.0) {
        x /= scale_;
        y /= scale_;
    }
    const auto& d = direct_;
    return {d[0] * x + d[1] * y + d[2], d[3] * x + d[4] * y + d[5]};
}

// Unlike ViewToDegrees, the result is multiplied by pi_value_/180.
GeoPoint CVGeoReference::PixelToGeo(PixelPoint q) {
    const double df = pi_value_ * 0.005555555555555556;
    const auto& d = direct_;
    return {(d[0] * q.x + d[1] * q.y + d[2]) * df, (d[3] * q.x + d[4] * q.y + d[5]) * df};
}

// Values 17 to 21 are not read; the stored matrices hold until the next non-fixed Update rebuilds
// them.
void CVGeoReference::Read(const std::array<double, 22>& v) {
    origin_first_ = v[0];
    direct_[0] = v[1];
    direct_[1] = v[2];
    direct_[2] = v[3];
    rotation_ = v[4];
    origin_second_ = v[5];
    direct_[3] = v[6];
    direct_[4] = v[7];
    direct_[5] = v[8];
    step_first_ = v[9];
    inverse_[0] = v[10];
    inverse_[1] = v[11];
    inverse_[2] = v[12];
    step_second_ = v[13];
    inverse_[3] = v[14];
    inverse_[4] = v[15];
    inverse_[5] = v[16];
    compute_mpc();
}

void CVGeoReference::SetImageRect(const PixelRect& r) {
    image_rect_ = r;
    compute_mpc();
}

// The first six values are the direct matrix and the next six the inverse; fixed_ keeps Update
// from overwriting them.
void CVGeoReference::SetTransform(const double t[12]) {
    for (int i = 0; i < 6; ++i) {
        direct_[static_cast<size_t>(i)] = t[i];
        inverse_[static_cast<size_t>(i)] = t[i + 6];
    }
    fixed_ = true;
    compute_mpc();
}

void CVGeoReference::compute_mpc() {
    // The width is taken in 64 bits, so left and right at opposite extremes cannot overflow.
    const int64_t w = static_cast<int64_t>(image_rect_.right) - image_rect_.left;
    if (w == 0) {
        mpc_ = 0;
    } else {
        // The left and right ends of the top pixel row are converted, and the distance between
        // their derived X, Y values is divided by the width in pixels and multiplied by 40.
        GeoPoint P[2] = {PixelToGeo({0, 0}), PixelToGeo({saturate_i32(w), 0})};
        double X[2], Y[2];
        for (int i = 0; i < 2; ++i) {
            const double u = P[i].x, v = P[i].y;
            const double N = 6378137.0 / std::sqrt(1.0 - 0.00669438 * std::sin(u) * std::sin(u));
            X[i] = (N + 200.0) * std::cos(u) * std::cos(v);
            Y[i] = (N + 200.0) * std::cos(u) * std::sin(v);
        }
        mpc_ = std::sqrt((X[0] - X[1]) * (X[0] - X[1]) + (Y[0] - Y[1]) * (Y[0] - Y[1])) / static_cast<double>(w) * 40.0;
    }
    // This resets the shared zoom step for every picture and map whenever any georeference is
    // read, resized or given a transform.
    zoom_step = 2;
}

}  // namespace qzr
