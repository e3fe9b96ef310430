#pragma once
// Controls the application feeds with values: the speedometer and compass
// needles, the arrow toward the destination mark at the edge of the map view,
// and the map scale bar with its distance text.
#include <memory>
#include <string>

#include "gps/point.h"
#include "gps/transformation.h"
#include "skinner/controls/arrow.h"
#include "skinner/core/canvas.h"

namespace gps::controls {

class ControlSpeedometer : public skinner::ControlArrow {
public:
    ControlSpeedometer(skinner::Container* owner, const std::wstring& name, int mode);

    void reload_properties() override;
    void set_value(double value);
    // The scale always starts at 0; minimum is accepted and ignored.
    void set_range(double minimum, double maximum);

    double start_angle() const { return start_angle_; }
    double stop_angle() const { return stop_angle_; }

private:
    void load_angles();
    void update_needle();

    double start_angle_ = 0.0;
    double stop_angle_ = 0.0;
    double value_ = 0.0;
    double maximum_ = 1.0;
};

class ControlCompass : public skinner::ControlArrow {
public:
    ControlCompass(skinner::Container* owner, const std::wstring& name, int mode);
    // North: the map's rotation when a transformation is given, else minus the course.
    void update(const GPSPoint& point, const gps::Transformation* transformation);
};

class ControlDirection : public skinner::Control {
public:
    ControlDirection(skinner::Container* owner, const std::wstring& name, int mode);
    ~ControlDirection() override;

    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    bool hit_test(skinner::Point) override { return false; }
    void reload_properties() override;

    // map_centre: half the map view's size.
    void update(skinner::Point map_centre, const GPSPoint& destination, gps::Transformation& transformation);

    bool on_border() const { return on_border_; }
    double angle() const { return angle_; }
    skinner::Point position() const { return position_; }

private:
    void load_properties();

    skinner::Picture direction_picture_;
    std::unique_ptr<skinner::Bitmap32> rotation_buffer_;
    skinner::Picture destination_picture_;
    skinner::Point margin_;
    skinner::Point position_;
    double angle_ = 0.0;
    bool on_border_ = false;
};

class ControlMapScale : public skinner::Control {
public:
    ControlMapScale(skinner::Container* owner, const std::wstring& name, int mode);

    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    void reload_properties() override;

    void set_measure(int system);
    void set_resolution(double metres_per_pixel);
    // The bar length in pixels for a resolution, updating the label.
    int get_nearest_good_length(double resolution);

    const std::wstring& label() const { return label_; }
    int bar_length() const { return bar_length_; }

private:
    void load_properties();
    void recompute();

    int system_ = 0;
    double min_ratio_ = 0.0;
    double resolution_ = 1.0;
    std::wstring label_;
    int bar_length_ = 0;
    skinner::Font font_;
    skinner::Color colour_;
    skinner::Picture picture_;
    int anchor_ = 0;
};

}  // namespace gps::controls
