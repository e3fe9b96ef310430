/*
 * Draws rotated needle pictures over skinned backgrounds. Each needle picture is copied into a
 * rotation buffer when properties load, and at paint time draw_needles rotates each buffer into
 * one snapshot of the control's area. ControlArrow draws one needle at its angle at
 * ArrowPlacement. ControlWatch repaints every second and draws three hands from the local time
 * about a pivot taken from its width.
 */
#include "skinner/controls/arrow.h"

#include "base/bool_names.h"
#include "base/datetime.h"
#include "skinner/core/canvas.h"
#include "skinner/core/rotate.h"

namespace skinner {

// The midpoint of the inner rectangle, truncated, made relative to the source corner: source
// (10,20) and inner (12,22)-(31,60) give (21-10, 41-20) = (11,21).
Point needle_pivot(const Picture& picture) {
    const Point p0 = picture.source_top_left();
    const Point p1 = picture.inner_top_left();
    const Point p2 = picture.inner_bottom_right();
    return Point{static_cast<int>((p1.x + p2.x) * 0.5) - p0.x, static_cast<int>((p1.y + p2.y) * 0.5) - p0.y};
}

std::unique_ptr<Bitmap32> make_rotation_buffer(const Picture& picture) {
    const Point size = picture.get_size();
    // No buffer for an empty picture or a non-positive size; draw_needles then skips that needle.
    if (picture.empty() || size.x <= 0 || size.y <= 0) return nullptr;
    return std::make_unique<Bitmap32>(picture, true);
}

void draw_needles(Canvas& canvas, Point pos, Point size, Point at, const Needle* needles, int count) {
    if (size.x <= 0 || size.y <= 0 || canvas.get_impl() == nullptr) return;
    // All needles go into one snapshot, drawn in array order, so later needles lie over earlier
    // ones.
    draw_on_opaque(canvas, pos, size, [&](const plat::PixelBuffer& target) {
        for (int i = 0; i < count; ++i) {
            const Needle& n = needles[i];
            // A needle without a buffer is skipped; the others are still drawn.
            if (n.buffer == nullptr) continue;
            blit_rotated(target, n.buffer->pixels(), at, Point{0, 0}, n.picture_size, n.pivot, n.angle, true, true);
        }
    });
}

// --- arrow --------------------------------------------------------------------

ControlArrow::ControlArrow(Container* owner, const std::wstring& name, int mode) : Control(owner, name, mode) {
    // Properties are read here so the rotation buffer exists before the first paint.
    load_properties();
    set_want_focus(false);
}

ControlArrow::~ControlArrow() = default;

void ControlArrow::load_properties() {
    arrow_ = get_picture_property(L"Arrow", Picture());
    // Rebuilt on every load, so a reloaded Arrow picture replaces the old buffer.
    rotation_buffer_ = make_rotation_buffer(arrow_);
    background_ = get_picture_property(L"Background", Picture());
    arrow_placement_ = get_point_property(L"ArrowPlacement", Point{0, 0});
}

void ControlArrow::reload_properties() {
    Control::reload_properties();
    load_properties();
}

void ControlArrow::paint(Canvas& canvas, Point dirty_pos, Point dirty_size) {
    const Point pos = get_position(), size = get_size();
    background_.draw(canvas, pos, size);
    if (rotation_buffer_) {
        // get_angle is virtual, so a subclass can supply the angle instead of the stored one.
        const Needle needle{rotation_buffer_.get(), arrow_.get_size(), needle_pivot(arrow_), get_angle()};
        draw_needles(canvas, pos, size, arrow_placement_, &needle, 1);
    }
    Control::paint(canvas, dirty_pos, dirty_size);
}

// --- watch --------------------------------------------------------------------

ControlWatch::ControlWatch(Container* owner, const std::wstring& name, int mode) : Control(owner, name, mode) {
    // One-second timer; on_timer invalidates, so the hands follow the clock.
    start_timer(1.0);
    load_properties();
}

ControlWatch::~ControlWatch() = default;

void ControlWatch::load_properties() {
    bool analog = analog_;
    // Only a value parse_bool accepts changes analog_; otherwise the current setting stays.
    if (liba::parse_bool(get_string_property(L"analog", L""), &analog)) analog_ = analog;
    background_ = get_picture_property(L"Background", Picture());
    hour_hand_ = get_picture_property(L"HourArrow", Picture());
    minute_hand_ = get_picture_property(L"MinuteArrow", Picture());
    second_hand_ = get_picture_property(L"SecondArrow", Picture());
    center_x_percent_ = get_int_property(L"center_x_percent", 50);
    center_y_percent_ = get_int_property(L"center_y_percent", 50);
    hour_buffer_ = make_rotation_buffer(hour_hand_);
    minute_buffer_ = make_rotation_buffer(minute_hand_);
    second_buffer_ = make_rotation_buffer(second_hand_);
}

void ControlWatch::reload_properties() {
    Control::reload_properties();
    load_properties();
}

Point ControlWatch::hand_pivot() const {
    // Both coordinates from the width: skins are laid out against it.
    const int w = get_size().x;
    // Width 200 with percents 50 and 40 gives (100, 80); the height plays no part.
    return Point{w * center_x_percent_ / 100, w * center_y_percent_ / 100};
}

void ControlWatch::paint(Canvas& canvas, Point dirty_pos, Point dirty_size) {
    const Point pos = get_position(), size = get_size();
    // Clips to the control so hands reaching past it are cut off; popped only after the children
    // have painted.
    canvas.push_clip(pos, size);
    const Point bg = background_.get_size();
    // Only a 0x0 background is skipped.
    if (!(bg.x == 0 && bg.y == 0)) background_.draw(canvas, pos, size);
    if (analog_) {
        const liba::DateTime now = liba::DateTime::now();
        const WatchAngles a = watch_angles(now.hour(), now.minute(), now.seconds());
        const Needle hands[3] = {
            {hour_buffer_.get(), hour_hand_.get_size(), needle_pivot(hour_hand_), a.hour},
            {minute_buffer_.get(), minute_hand_.get_size(), needle_pivot(minute_hand_), a.minute},
            {second_buffer_.get(), second_hand_.get_size(), needle_pivot(second_hand_), a.second},
        };
        draw_needles(canvas, pos, size, hand_pivot(), hands, 3);
    }
    Control::paint(canvas, dirty_pos, dirty_size);
    canvas.pop_clip();
}

}  // namespace skinner
