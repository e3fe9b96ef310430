/*
 * Implements the skinned bar that doubles as a slider. ControlProgressBase turns presses and drags
 * into value requests sent to the owner. ControlProgress stores the value, reads its orientation,
 * pictures and track size from the skin, and paints the fill and the thumb from the shared
 * progress geometry. The shown value changes only through set_value, which the owner calls.
 */
#include "skinner/controls/progress.h"

#include <cmath>

namespace skinner {

ControlProgressBase::ControlProgressBase(Container* owner, const std::wstring& name, int mode)
    : Control(owner, name, mode) {
    load_base_properties();
}

ControlProgressBase::~ControlProgressBase() = default;

void ControlProgressBase::load_base_properties() {
    background_ = get_picture_property(L"Background", Picture());
    track_ = get_picture_property(L"Track", Picture());
    track_disabled_ = get_picture_property(L"TrackDisabled", Picture());
}

void ControlProgressBase::reload_properties() {
    Control::reload_properties();
    load_base_properties();
}

void ControlProgressBase::on_button_down(Point p, bool double_click) {
    // A double click neither starts a drag nor requests a value.
    if (double_click) return;
    dragging_ = true;
    // The first request is sent at the press itself, not only on movement.
    request_value(value_at_point(p));
}

void ControlProgressBase::on_mouse_move(Point p) {
    if (dragging_) request_value(value_at_point(p));
}

// A release anywhere ends the drag and requests no further value.
void ControlProgressBase::on_button_up(Point, bool) { dragging_ = false; }

// Nothing is stored here; the value changes only when the owner calls set_value.
void ControlProgressBase::request_value(double v) { on_progress(this, v); }

void ControlProgressBase::notify_changed() { on_pressed_changed(this); }

ControlProgress::ControlProgress(Container* owner, const std::wstring& name, int mode)
    : ControlProgressBase(owner, name, mode) {
    load_progress_properties();
}

ControlProgress::~ControlProgress() = default;

void ControlProgress::load_progress_properties() {
    orientation_ = get_int_property(L"Orientation", kProgressLeft);
    progress_ = get_picture_property(L"Progress", Picture());
    track_size_ = get_scaled_int_property(L"TrackSize", 0);
}

void ControlProgress::reload_properties() {
    ControlProgressBase::reload_properties();
    load_progress_properties();
}

void ControlProgress::set_value(double v) {
    // A value that is not a number (or is infinite) says nothing about the
    // progress; kept, it would reach the pixel arithmetic of the geometry.
    if (!std::isfinite(v)) return;
    // For example, 1.7 becomes 1.0 and -0.2 becomes 0.0.
    const double bounded = clamp(v, 0.0, 1.0);
    // An owner that repeats the current value gets no notification and no repaint.
    if (bounded == value_) return;
    // The value is stored before notifying, so a listener reading get_value sees the new one.
    value_ = bounded;
    notify_changed();
    invalidate();
}

double ControlProgress::value_at_point(Point p) {
    return progress_value_at_point(orientation_, get_position(), get_size(), track_size_, p);
}

void ControlProgress::paint(Canvas& canvas, Point dirty_pos, Point dirty_size) {
    const Point pos = get_position(), size = get_size();
    const ProgressGeometry g = progress_geometry(orientation_, pos, size, track_size_, value_);
    if (!g.valid) {
        // An unknown orientation shows the background alone.
        background_.draw(canvas, pos, size);
    } else {
        // For top and left, the whole background is drawn with the progress picture over the fill
        // rectangle. For the other orientations, the whole progress picture is drawn with the
        // background over the rest.
        if (orientation_ == kProgressTop || orientation_ == kProgressLeft) {
            background_.draw(canvas, pos, size);
            progress_.draw(canvas, g.fill_pos, g.fill_size);
        } else {
            progress_.draw(canvas, pos, size);
            background_.draw(canvas, g.back_pos, g.back_size);
        }
        (is_enabled() ? track_ : track_disabled_).draw(canvas, g.thumb_pos, g.thumb_size);
    }
    Control::paint(canvas, dirty_pos, dirty_size);
}

}  // namespace skinner
