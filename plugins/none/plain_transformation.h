#pragma once
// The empty map plug-in's whole state: a plain transformation (equirectangular
// about the view centre, with rotation) and its scale steps. The record starts
// as part of the library's initialised data, so loading the plug-in runs no
// code of its own.
namespace none {

struct PlainTransformation {
    double width = 0.0;
    double height = 0.0;
    double scale = 1.0;
    double longitude = 0.0;
    double latitude = 0.0;
    double angle = 0.0;
    double cos_angle = 1.0;
    double sin_angle = 0.0;
    double cos_latitude = 1.0;
    // Until the first set the coefficients are the identity: a point maps to
    // x = the longitude difference and y = minus the latitude difference.
    double x_per_longitude = 1.0;
    double x_per_latitude = 0.0;
    double y_per_longitude = 0.0;
    double y_per_latitude = 1.0;
    double longitude_per_x = 1.0;
    double longitude_per_y = 0.0;
    double latitude_per_x = 0.0;
    double latitude_per_y = 1.0;
    double half_width = 0.0;
    double half_height = 0.0;

    // TransformationSet: centre, angle and scale (each refused on its own
    // when unusable), then the view size, then the coefficients.
    void set(double longitude, double latitude, double scale, double angle, double width, double height);
    // False (nothing written) for a latitude outside -90..90.
    bool to_screen(double longitude, double latitude, double& x, double& y) const;
    bool from_screen(double x, double y, double& longitude, double& latitude) const;

    void set_center(double longitude, double latitude);
    void set_angle(double angle);
    void set_scale(double scale);
    void recompute();
};

// Into -180..180: the whole degrees modulo 360, the fraction added back;
// 180 and -180 stay as they are. Works in double for any finite value.
double normalize_longitude(double v);

// The step of the scale table: direction 0 the nearest step, > 0 the next
// larger one, < 0 the next smaller one (Smartphone map plug-in shares it).
double scale_step(double scale, int direction);

}  // namespace none
