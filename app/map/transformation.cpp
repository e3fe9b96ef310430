/*
 * Wraps a map plug-in's five transformation functions behind gps::Transformation. The setters all
 * lead into set, which stores the request, skips it when nothing changed and calls reapply.
 * reapply hands the stored view to the plug-in, copies back the finite values it reports and only
 * then tells the listener. Conversions fail and scale steps return their input when the plug-in is
 * unusable or answers a value that is not finite.
 */
#include "app/map/transformation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "gps/point.h"

namespace map {

namespace {

// Outputs start as NaN, so a value the plug-in leaves unwritten fails the finiteness test.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

Transformation::Transformation(plat::Module library, TransformationListener* listener)
    : library_(library), listener_(listener),
      transformation_set_(plat::module_function<WrTransformationSetFn>(library, "TransformationSet")),
      transformation_get_(plat::module_function<WrTransformationGetFn>(library, "TransformationGet")),
      convert_to_screen_(
          plat::module_function<WrTransformationConvertToScreenFn>(library, "TransformationConvertToScreen")),
      convert_from_screen_(
          plat::module_function<WrTransformationConvertFromScreenFn>(library, "TransformationConvertFromScreen")),
      get_scale_(plat::module_function<WrTransformationGetScaleFn>(library, "TransformationGetScale")) {
    // With one export missing, every call below answers failure or its own input without calling
    // the plug-in.
    usable_ = transformation_set_ && transformation_get_ && convert_to_screen_ && convert_from_screen_ && get_scale_;
}

TransformationListener* Transformation::set_listener(TransformationListener* listener) {
    TransformationListener* previous = listener_;
    listener_ = listener;
    return previous;
}

int Transformation::convert_to_screen(double longitude, double latitude, double* x, double* y) {
    if (!usable_) return 0;
    double sx = kUnset, sy = kUnset;
    if (convert_to_screen_(longitude, latitude, &sx, &sy) == 0 || !finite(sx, sy)) return 0;
    // Either output pointer may be null; the value is then checked but not stored.
    if (x) *x = sx;
    if (y) *y = sy;
    return 1;
}

int Transformation::convert_from_screen(double x, double y, double* longitude, double* latitude) {
    if (!usable_) return 0;
    double lon = kUnset, lat = kUnset;
    if (convert_from_screen_(x, y, &lon, &lat) == 0 || !finite(lon, lat)) return 0;
    if (longitude) *longitude = lon;
    if (latitude) *latitude = lat;
    return 1;
}

// The stored width and height were ints when they were set.
void Transformation::set_scale(double scale) {
    set(longitude_, latitude_, scale, angle_, static_cast<int>(width_), static_cast<int>(height_));
}

void Transformation::set_position(double longitude, double latitude) {
    set(longitude, latitude, scale_, angle_, static_cast<int>(width_), static_cast<int>(height_));
}

void Transformation::set_angle(double angle) {
    set(longitude_, latitude_, scale_, angle, static_cast<int>(width_), static_cast<int>(height_));
}

void Transformation::set(double longitude, double latitude, double scale, double angle, int width, int height) {
    // An identical request returns here, so the plug-in is not called and the listener hears
    // nothing. Width and height are compared as the doubles they were stored as.
    if (longitude == longitude_ && latitude == latitude_ && scale == scale_ && angle == angle_ &&
        static_cast<double>(width) == width_ && static_cast<double>(height) == height_)
        return;
    liba::log_stream() << L"TRANSFORMATION scale1 = ' " << scale_ << L"' new = '" << scale << L"'\n";
    longitude_ = longitude;
    latitude_ = latitude;
    scale_ = scale;
    angle_ = angle;
    width_ = width;
    height_ = height;
    reapply();
}

void Transformation::reapply() {
    // When the plug-in is unusable or refuses, the host keeps the requested values and the
    // listener is not told.
    if (!usable_ || transformation_set_(longitude_, latitude_, scale_, angle_, width_, height_) == 0) return;
    liba::log_stream() << L"TRANSFORMATION scale2 = ' " << scale_ << L"'\n";
    // What the plug-in applied; a value it leaves unwritten or not finite
    // keeps the one requested.
    double lon = longitude_, lat = latitude_, s = scale_, a = angle_;
    transformation_get_(&lon, &lat, &s, &a);
    if (std::isfinite(lon)) longitude_ = lon;
    if (std::isfinite(lat)) latitude_ = lat;
    if (std::isfinite(s)) scale_ = s;
    if (std::isfinite(a)) angle_ = a;
    liba::log_stream() << L"TRANSFORMATION scale3 = ' " << scale_ << L"'\n";
    // The listener is told only after the values were read back, so it sees what the plug-in
    // applied.
    if (listener_) listener_->on_transformation_changed();
}

void Transformation::centre_on_screen_point(double x, double y) {
    double longitude = 0.0, latitude = 0.0;
    if (!convert_from_screen(x, y, &longitude, &latitude)) return;
    set(longitude, latitude, scale_, angle_, static_cast<int>(width_), static_cast<int>(height_));
}

double Transformation::normalize_scale(double scale) {
    if (!usable_) return scale;
    // Direction 0 asks for the nearest step; zoom below passes 1 for out and -1 for in.
    const double step = get_scale_(scale, 0);
    return std::isfinite(step) ? step : scale;
}

double Transformation::zoom(double scale, bool out) {
    if (!usable_) return scale;
    const double step = get_scale_(scale, out ? 1 : -1);
    return std::isfinite(step) ? step : scale;
}

// Scale 10 on an 800 x 600 view gives 8000.
double Transformation::get_extent() const { return scale_ * std::max(width_, height_); }

bool Transformation::fit_with_box(double longitude1, double latitude1, double longitude2, double latitude2, int width,
                                  int height) {
    // A view not laid out yet has no scale that fits; a box that is not all
    // numbers has no centre.
    if (width <= 0 || height <= 0) return false;
    if (!finite(longitude1, latitude1) || !finite(longitude2, latitude2)) return false;
    const gps::GPSPoint corner(longitude1, latitude1);
    // dx measures the box along the first corner's latitude, dy along its longitude.
    const double dx = corner.distance(gps::GPSPoint(longitude2, latitude1));
    const double dy = corner.distance(gps::GPSPoint(longitude1, latitude2));
    if (dx == 0.0 && dy == 0.0) return false;
    liba::log_stream() << L"Transformation::fit_with_box long = " << dx << L"  lat = " << dy << L"\n";
    // The scale both sides need: dx 8000 on width 800 gives 10 and dy 3000 on height 600 gives 5,
    // so 10; zoom then takes the plug-in's next step out from it.
    double s = std::max(dy / height, dx / width);
    liba::log_stream() << L"Transformation::fit_with_box min scale = " << s << L"\n";
    s = zoom(s, true);
    liba::log_stream() << L"Transformation::fit_with_box min scale new = " << s << L"\n";
    double longitude = (longitude1 + longitude2) * 0.5;
    // The centre is wrapped once: longitudes 170 and 200 average 185, which becomes -175.
    if (longitude >= 180.0)
        longitude -= 360.0;
    else if (longitude <= -180.0)
        longitude += 360.0;
    // The latitude is wrapped the same way by 180, and the view is then set with angle 0.
    double latitude = (latitude1 + latitude2) * 0.5;
    if (latitude >= 90.0)
        latitude -= 180.0;
    else if (latitude <= -90.0)
        latitude += 180.0;
    set(longitude, latitude, s, 0.0, width, height);
    return true;
}

}  // namespace map
