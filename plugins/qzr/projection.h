#pragma once
// Geographic positions to view pixels. Vector maps use CVMapProjection: a
// rotated, scaled plate carrée about the view centre (an equidistant
// cylindrical projection with the standard parallel at the centre on a sphere
// whose radius follows the centre latitude, then an affine map), with an
// integer fast path for fixed-point shape coordinates. Picture and raster
// layers carry a CVGeoReference: an affine relation between their picture's
// pixels and geographic coordinates.
//
// Every result that becomes a 32-bit pixel coordinate saturates: a far-away
// or absurd point lands beyond the view's edge, never wraps onto it.
#include <array>
#include <cstdint>

namespace qzr {

struct GeoPoint {
    double x = 0;  // longitude (degrees) for the map projection
    double y = 0;
};

struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};
inline bool operator==(PixelPoint a, PixelPoint b) { return a.x == b.x && a.y == b.y; }

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The value of pi every conversion of the plug-in uses, and degrees to radians with it.
constexpr double kPiValue = 3.1415926525;
constexpr double kDegreeFactor = kPiValue * 0.005555555555555556;
constexpr double kSemiMajor = 6378245.0;
constexpr double kSemiMinor = 6356863.0;

// Fixed-point degrees: value x 2^20, truncated toward zero.
constexpr double kFixedOne = 1048576.0;

// v truncated toward zero into an i32; NaN gives 0, values out of range the
// nearest limit.
int32_t saturate_i32(double v);
int32_t saturate_i32(int64_t v);

// Picture magnification by zoom step, and the step in force (0..4); every
// georeference that computes its metres-per-centimetre figure sets it to 2.
extern const float image_zoom_factors[5];
extern int zoom_step;

class CVProjection {
public:
    CVProjection() = default;
    virtual ~CVProjection() = default;

    virtual void Update() {}
    // origin in degrees; angle in radians.
    void SetOrigin(GeoPoint origin, double angle);
    GeoPoint GetOrigin() const;
    void SetScale(double value);
    double GetScale() const { return scale_; }
    void SetView(int32_t width, int32_t height, double resolution);
    double angle() const { return angle_; }

    virtual PixelPoint GeoToPixel(GeoPoint p) = 0;
    virtual GeoPoint PixelToGeo(PixelPoint q) = 0;
    virtual PixelPoint FixedToPixel(int32_t, int32_t) { return {}; }
    // The point under a view pixel in degrees, whatever unit PixelToGeo
    // answers in: the inverse of GeoToPixel.
    virtual GeoPoint ViewToDegrees(PixelPoint q) { return PixelToGeo(q); }

protected:
    double origin_x_ = 0;  // radians
    double origin_y_ = 0;
    double pi_value_ = kPiValue;
    double angle_ = 0;
    double semi_major_ = kSemiMajor;
    double semi_minor_ = kSemiMinor;
    double radius_ = 0;
    double scale_ = 0;
    int32_t view_width_ = 0;
    int32_t view_height_ = 0;
    double resolution_ = 0;
};

class CVMapProjection : public CVProjection {
public:
    void Update() override;
    PixelPoint GeoToPixel(GeoPoint p) override;
    GeoPoint PixelToGeo(PixelPoint q) override;  // degrees
    // X, Y: fixed-point degrees. Exact to within a pixel of GeoToPixel at
    // every scale and place: the products are taken in 128 bits, where the
    // 64-bit form overflows at fine scales far from longitude 0.
    PixelPoint FixedToPixel(int32_t X, int32_t Y) override;

    const std::array<double, 6>& forward() const { return forward_; }

private:
    std::array<double, 6> forward_{};  // a00 a01 a02 a10 a11 a12
    std::array<double, 6> inverse_{};  // b00 ... b12
    double degree_factor_ = 0;
    std::array<int64_t, 6> forward_fixed_{};
};

class CVGeoReference : public CVProjection {
public:
    void Update() override;
    // The picture pixel of p, then scaled when the coefficients came whole
    // from a layer file, then moved by the pixel offset (where the picture
    // lies in the view).
    PixelPoint GeoToPixel(GeoPoint p) override;
    GeoPoint PixelToGeo(PixelPoint q) override;  // radians, pixel offset not taken off
    // Fixed-point degrees through GeoToPixel, so that vector layers of a map
    // with pictures land on the pictures.
    PixelPoint FixedToPixel(int32_t X, int32_t Y) override;
    // Degrees, with the pixel offset (and the scale) taken off first.
    GeoPoint ViewToDegrees(PixelPoint q) override;
    // The picture pixel of p: truncated toward zero, no scale, no offset.
    PixelPoint PictureFromGeo(GeoPoint p) const;
    // The 22 values of a picture layer, in file order.
    void Read(const std::array<double, 22>& values);
    void SetImageRect(const PixelRect& r);
    // The twelve transform values of a layer header: direct, then inverse.
    void SetTransform(const double t[12]);

    double mpc() const { return mpc_; }
    void set_pixel_offset(PixelPoint p) { pixel_offset_ = p; }
    PixelPoint pixel_offset() const { return pixel_offset_; }
    const std::array<double, 6>& direct() const { return direct_; }
    const std::array<double, 6>& inverse() const { return inverse_; }

private:
    void compute_mpc();

    double rotation_ = 0;
    double origin_first_ = 0, origin_second_ = 0;
    double step_first_ = 0, step_second_ = 0;
    std::array<double, 6> direct_{};   // d00 d01 d02 d10 d11 d12
    std::array<double, 6> inverse_{};  // e00 ... e12
    double mpc_ = 0;
    PixelRect image_rect_;
    PixelPoint pixel_offset_;
    bool fixed_ = false;
};

}  // namespace qzr
