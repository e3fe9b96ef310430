#pragma once
// The mapping between geographic and screen coordinates of the map view, as
// the GPS controls and the application's tracks and marks need it. The
// application's map transformation implements it by asking the map plug-in.
#include <algorithm>
#include <cmath>

namespace gps {

class Transformation {
public:
    virtual ~Transformation() = default;
    // The screen position, in map-view pixels, of a geographic point (degrees).
    // Non-zero when the position was given.
    virtual int convert_to_screen(double longitude, double latitude, double* x, double* y) = 0;
    // The geographic position of a screen point. Non-zero when it was given.
    virtual int convert_from_screen(double x, double y, double* longitude, double* latitude) = 0;
    // Changes one quantity of the view, keeping the others.
    virtual void set_scale(double scale) = 0;
    virtual void set_position(double longitude, double latitude) = 0;
    virtual void set_angle(double angle) = 0;
    // The map's rotation angle, radians, clockwise.
    virtual double angle() const = 0;
    // The geographic centre of the view, degrees.
    virtual double longitude() const = 0;
    virtual double latitude() const = 0;
    // Ground distance in metres covered by the longer side of the view.
    virtual double get_extent() const = 0;
};

// A screen coordinate handed back by a transformation, as a pixel: held
// within +-2^30 first, so that a far-away point stays far away instead of
// wrapping; one that is not a number is 0.
inline int to_pixel(double v) {
    constexpr double kPixelLimit = 1073741824.0;  // 2^30
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

}  // namespace gps
