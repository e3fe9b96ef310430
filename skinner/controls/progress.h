#pragma once
// A skinned bar showing a value between 0 and 1 that doubles as a slider.
// The control never moves itself in answer to the pointer: a press or a drag
// asks the owner (Listener::on_progress) for the value under the pointer, and
// the owner decides and calls set_value.
#include "skinner/core/control.h"
#include "skinner/core/control_geometry.h"

namespace skinner {

class ControlProgressBase : public Control {
public:
    ControlProgressBase(Container* owner, const std::wstring& name, int mode);
    ~ControlProgressBase() override;

    void on_mouse_move(Point p) override;
    void on_button_down(Point p, bool double_click) override;
    void on_button_up(Point p, bool double_click) override;
    void reload_properties() override;

    // Asks the owner for a value (Listener::on_progress).
    virtual void request_value(double v);
    // The value-changed notification (Listener::on_pressed_changed).
    virtual void notify_changed();
    virtual double value_at_point(Point p) = 0;

    double get_value() const { return value_; }
    bool is_dragging() const { return dragging_; }

protected:
    void load_base_properties();

    Picture background_;
    Picture track_;
    Picture track_disabled_;
    double value_ = 0.0;
    bool dragging_ = false;
};

class ControlProgress : public ControlProgressBase {
public:
    ControlProgress(Container* owner, const std::wstring& name, int mode);
    ~ControlProgress() override;

    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    void reload_properties() override;
    double value_at_point(Point p) override;

    // Bounded to 0..1; a changed value notifies and repaints; a value that
    // is not finite is ignored.
    void set_value(double v);
    int get_orientation() const { return orientation_; }
    int get_track_size() const { return track_size_; }

private:
    void load_progress_properties();

    Picture progress_;
    int orientation_ = kProgressLeft;
    int track_size_ = 0;
};

}  // namespace skinner
