#pragma once
// The mapping between geographic and screen coordinates of the map view, as
// the GPS controls need it. The application's map transformation implements
// it by asking the map plug-in.

namespace gps {

class Transformation {
public:
    virtual ~Transformation() = default;
    // The screen position, in map-view pixels, of a geographic point.
    virtual void convert_to_screen(double longitude, double latitude, double* x, double* y) = 0;
    // The map's rotation angle, radians, clockwise.
    virtual double angle() const = 0;
};

}  // namespace gps
