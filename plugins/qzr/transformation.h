#pragma once
// A flat, locally scaled longitude/latitude grid turned by the view angle:
// the view state while no map is loaded and for raster maps whose view
// centre lies outside every raster layer. Also the scale steps of
// TransformationGetScale.
#include <array>

namespace qzr {

class CVTransformation {
public:
    // The map view's size in pixels (the plug-in's view_width, view_height).
    void set_view(int width, int height);

    // False and no change for a latitude outside -90..90 (or not a number).
    bool set_center(double longitude, double latitude);
    // False and no change when the angle equals the current one.
    bool set_angle(double angle);
    // False and no change for a scale that is not above 0, while the current
    // one is not above 0, or when it equals the current one.
    bool set_scale(double scale);

    // False and nothing written for a latitude outside -90..90.
    bool to_screen(double longitude, double latitude, double* x, double* y) const;
    // False and nothing written when the latitude reached lies outside -90..90.
    bool from_screen(double x, double y, double* longitude, double* latitude) const;

    double scale() const { return scale_; }
    double longitude() const { return longitude_; }
    double latitude() const { return latitude_; }
    double angle() const { return angle_; }

private:
    void recompute();

    double scale_ = 1.0;
    double longitude_ = 0.0;
    double latitude_ = 0.0;
    double angle_ = 0.0;
    double cos_angle_ = 1.0, sin_angle_ = 0.0;
    double cos_latitude_ = 1.0;
    double x_per_longitude_ = 1.0, x_per_latitude_ = 0.0, y_per_longitude_ = 0.0, y_per_latitude_ = 1.0;
    double longitude_per_x_ = 1.0, longitude_per_y_ = 0.0, latitude_per_x_ = 0.0, latitude_per_y_ = 1.0;
    double half_width_ = 0.0, half_height_ = 0.0;
    int view_width_ = 0, view_height_ = 0;
};

// v in -180..180 unchanged; beyond, the whole degrees wrapped into -179..180
// with the fraction kept (180.5 stays 180.5, 540 becomes 180, 190.25 -169.75).
double normalize_longitude(double v);

using ScaleSteps = std::array<double, 14>;
extern const ScaleSteps plain_scale_steps;   // 0.2 ... 5000 metres per pixel
extern const ScaleSteps vector_scale_steps;  // 5 ... 100000

// The step nearest to scale (direction 0), the next larger (+1) or smaller
// (-1). The search covers the first 13 entries; the 14th is only reached as
// the value past them.
double step_scale(const ScaleSteps& steps, double scale, int direction);

}  // namespace qzr
