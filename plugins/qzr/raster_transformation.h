#pragma once
// The view of a tiled raster layer: its picture shown at its own resolution,
// magnified or reduced by a few zoom steps, instead of through the vector
// projection. The layer's twelve transform values relate picture pixels to
// geographic points (first = longitude, second = latitude, in degrees):
//   first  = t0 x + t1 y + t2,   second = t3 x + t4 y + t5   (direct)
//   x      = t6 first + t7 second + t8,   y = t9 first + t10 second + t11   (inverse)
// The view keeps the picture pixel at its centre and at its top-left corner
// (the tile list draws from the latter) and the metres per picture pixel
// measured when the layer was read.
#include <array>
#include <cstdint>
#include <vector>

#include "plugins/qzr/projection.h"

namespace qzr {

class CVRasterTransformation {
public:
    // The transform values and the metres per picture pixel; the zoom steps
    // 0.5, 0.66, 1.0, 1.5 and 2.0.
    void Init(const double t[12], double perfect);
    // The map view's size in pixels.
    void set_view(int32_t width, int32_t height);

    // The picture pixel of a geographic point, truncated toward zero.
    PixelPoint GeoToPicture(GeoPoint p) const;
    // Moves the view so that `position` is at its centre.
    void Shift();
    // The zoom nearest to what the scale (metres per screen pixel) asks,
    // snapped to a step and kept within the first and last; the view shifts.
    void SetScale(double s);
    // A geographic point to the view, with its line in the trace.
    PixelPoint to_screen(GeoPoint p);
    // The same without the trace (every point of a painted shape).
    PixelPoint project(GeoPoint p) const;
    GeoPoint FromScreen(int32_t x, int32_t y) const;
    // The scale of the step nearest to s (direction 0), the next larger
    // scale (+1, a smaller zoom) or the next smaller one (-1).
    double NearestScale(double s, int direction) const;

    std::vector<double> steps;
    double perfect_scale = 0;  // metres per picture pixel
    double zoom = 1.0;         // screen pixels per picture pixel
    double scale = 0;          // metres per screen pixel: perfect_scale / zoom
    PixelPoint shift;          // picture pixel at the view's top-left corner
    PixelPoint centre;         // picture pixel at the view's centre
    GeoPoint position;         // the view centre as last set by the map
    std::array<double, 6> direct{};
    std::array<double, 6> inverse{};
    int32_t view_width = 0, view_height = 0;
};

// A raster layer's view as a projection, so that vector layers painted over
// the raster land where its pixels are. Coordinates in degrees.
class CVRasterProjection : public CVProjection {
public:
    void set(const CVRasterTransformation* conversion) { conversion_ = conversion; }
    PixelPoint GeoToPixel(GeoPoint p) override;
    GeoPoint PixelToGeo(PixelPoint q) override;
    PixelPoint FixedToPixel(int32_t X, int32_t Y) override;

private:
    const CVRasterTransformation* conversion_ = nullptr;
};

}  // namespace qzr
