#pragma once
// Geographic <-> pixel conversion of the Smartphone build: equirectangular on
// a sphere whose radius is taken from the Krasovsky ellipsoid at the centre
// latitude (straight from the equatorial to the polar semi-axis over the
// signed latitude), turned by the view angle, with integer pixels. No range
// checks and no wrap of longitudes: what comes in is converted.
//
// The arithmetic is kept as the conversion has always done it (its value of
// pi, the order of the products, the integer half sizes), so that a scale set
// through the plug-in comes back with the same bits (500 m/px reads back as
// 499.99999999999994).
#include <cstdint>

namespace qzr_sm {

// A screen pixel of the map view: x to the right, y downwards.
struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A double to a 32-bit integer toward zero; beyond the range it saturates,
// and not-a-number gives the lowest value (far outside every view).
int32_t truncate_i32(double v);

class CVProjection {
public:
    virtual ~CVProjection() = default;

    virtual void recompute() {}
    // lon_lat: longitude and latitude in degrees; angle in radians.
    virtual void set_center(const double lon_lat[2], double angle);
    virtual void get_center(double lon_lat[2]) const;
    virtual void set_scale(double value);
    virtual void set_view(int32_t width, int32_t height, double unit);
    virtual PixelPoint to_screen(const double lon_lat[2]) const = 0;
    virtual void from_screen(double lon_lat[2], PixelPoint pixel) const = 0;

    double get_scale() const { return scale; }

    double longitude = 0.0;  // radians
    double latitude = 0.0;   // radians
    const double pi = 3.1415926525;
    double angle = 0.0;
    const double semi_major = 6378245.0;
    const double semi_minor = 6356863.0;
    double radius = 0.0;
    double scale = 0.0;
    int32_t width = 1;
    int32_t height = 1;
    double unit = 1.0;
};

class CVMapProjection : public CVProjection {
public:
    void recompute() override;
    PixelPoint to_screen(const double lon_lat[2]) const override;
    void from_screen(double lon_lat[2], PixelPoint pixel) const override;

    // Forward, per radian.
    double x_per_longitude = 0.0, x_per_latitude = 0.0, x_offset = 0.0;
    double y_per_longitude = 0.0, y_per_latitude = 0.0, y_offset = 0.0;
    // Inverse, in radians.
    double longitude_per_x = 0.0, longitude_per_y = 0.0, longitude_offset = 0.0;
    double latitude_per_x = 0.0, latitude_per_y = 0.0, latitude_offset = 0.0;
};

}  // namespace qzr_sm
