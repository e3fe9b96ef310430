#pragma once
// Skinned needles: ControlArrow turns an Arrow picture about a pivot over a
// Background (base of the compass and speedometer), ControlWatch draws an
// analog clock with hour, minute and second hands at the local time.
#include <memory>

#include "skinner/core/control.h"
#include "skinner/core/control_geometry.h"

namespace skinner {

class Bitmap32;

// The pivot inside a needle picture: the middle of its inner rectangle,
// relative to the picture's source corner.
Point needle_pivot(const Picture& picture);

// A needle picture copied into a 32-bit buffer of power-of-two sides, ready
// for rotated drawing; null for an empty picture.
std::unique_ptr<Bitmap32> make_rotation_buffer(const Picture& picture);

// Draws a needle into a snapshot of the canvas over (pos, size), turned by
// angle (radians, clockwise) about its pivot, the pivot placed at `at`
// (relative to pos), then copies the snapshot back.
struct Needle {
    const Bitmap32* buffer;
    Point picture_size;
    Point pivot;
    double angle;
};
void draw_needles(Canvas& canvas, Point pos, Point size, Point at, const Needle* needles, int count);

class ControlArrow : public Control {
public:
    ControlArrow(Container* owner, const std::wstring& name, int mode);
    ~ControlArrow() override;

    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    void reload_properties() override;

    // Stores the angle (radians, clockwise); the caller repaints.
    void set_angle(double radians) { angle_ = radians; }
    virtual double get_angle() { return angle_; }
    Point get_arrow_placement() const { return arrow_placement_; }

private:
    void load_properties();

    Point arrow_placement_{0, 0};
    Picture arrow_;
    Picture background_;
    std::unique_ptr<Bitmap32> rotation_buffer_;
    double angle_ = 0.0;
};

class ControlWatch : public Control {
public:
    ControlWatch(Container* owner, const std::wstring& name, int mode);
    ~ControlWatch() override;

    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point) override { return false; }
    void on_timer() override { invalidate(); }
    void reload_properties() override;

    bool is_analog() const { return analog_; }
    // The pivot of the hands inside the control (both from the width).
    Point hand_pivot() const;

private:
    void load_properties();

    bool analog_ = true;
    Picture background_;
    Picture hour_hand_, minute_hand_, second_hand_;
    int center_x_percent_ = 50;
    int center_y_percent_ = 50;
    std::unique_ptr<Bitmap32> hour_buffer_, minute_buffer_, second_buffer_;
};

}  // namespace skinner
