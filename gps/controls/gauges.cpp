/*
 * Implements four skin controls: a speedometer needle, a compass, a destination pointer and a map
 * scale bar. Each reads its skin properties at construction and again in reload_properties,
 * recomputes when its setter or update is called, and invalidates itself so the next paint shows
 * the change. The speedometer maps a value onto the arc between two angles, and the compass turns
 * with the map transformation or against the course. The direction control either marks a
 * destination inside its border or finds where the line from its centre to the destination crosses
 * the border and draws a rotated arrow there. The map scale picks a round length from a fixed
 * table and sizes its bar to it.
 */
#include "gps/controls/gauges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "base/log.h"
#include "base/text.h"
#include "gps/angles.h"
#include "skinner/core/properties.h"

namespace gps::controls {

namespace {

// The lengths must stay in ascending order, because lower_bound and upper_bound search this table.
const double kGoodLengths[] = {
    0.2,    0.25,   0.5,    1,      2,       2.5,     5,       10,      15,      20,      25,
    50,     75,     100,    150,    200,     250,     500,     750,     1000,    1500,    2000,
    2500,   5000,   7500,   10000,  15000,   20000,   25000,   50000,   75000,   100000,  150000,
    200000, 250000, 500000, 750000, 1000000, 1500000, 2000000, 2500000, 5000000, 7500000,
};

}  // namespace

// ---- speedometer ----------------------------------------------------------

ControlSpeedometer::ControlSpeedometer(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::ControlArrow(owner, name, mode) {
    load_angles();
}

void ControlSpeedometer::reload_properties() {
    skinner::ControlArrow::reload_properties();
    load_angles();
}

void ControlSpeedometer::load_angles() {
    // The skin gives the angles in whole degrees; they are kept in radians.
    start_angle_ = get_int_property(L"start_angle", 0) * kDegToRad;
    stop_angle_ = get_int_property(L"stop_angle", 0) * kDegToRad;
    update_needle();
}

void ControlSpeedometer::set_value(double value) {
    value_ = value;
    update_needle();
}

void ControlSpeedometer::set_range(double, double maximum) {
    maximum_ = maximum;
    update_needle();
}

void ControlSpeedometer::update_needle() {
    double angle = stop_angle_;
    // A full scale of zero or less (or not a number) has no needle travel:
    // the needle rests on the stop angle instead of dividing by it.
    if (maximum_ > 0.0 && std::isfinite(maximum_)) {
        double v = std::isnan(value_) ? 0.0 : std::clamp(value_, 0.0, maximum_);
        // A value of 0 puts the needle on stop_angle_ and the full scale on start_angle_. With
        // start 30°, stop 330° and a maximum of 200, a value of 100 gives 180°. Values outside 0
        // to the maximum are clamped, and NaN counts as 0.
        angle = stop_angle_ + (start_angle_ - stop_angle_) / maximum_ * v;
    }
    set_angle(angle);
    invalidate();
}

// ---- compass --------------------------------------------------------------

ControlCompass::ControlCompass(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::ControlArrow(owner, name, mode) {}

void ControlCompass::update(const GPSPoint& point, const gps::Transformation* transformation) {
    // With a transformation the needle follows the map's angle; without one it turns by the
    // negated course.
    set_angle(transformation != nullptr ? transformation->angle() : -point.course);
    invalidate();
}

// ---- direction ------------------------------------------------------------

ControlDirection::ControlDirection(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::Control(owner, name, mode) {
    set_want_focus(false);
    load_properties();
}

ControlDirection::~ControlDirection() = default;

void ControlDirection::reload_properties() {
    skinner::Control::reload_properties();
    load_properties();
}

void ControlDirection::load_properties() {
    margin_ = get_point_property(L"Margin", skinner::Point{0, 0});
    direction_picture_ = get_picture_property(L"direction", skinner::Picture());
    rotation_buffer_ = skinner::make_rotation_buffer(direction_picture_);
    destination_picture_ = get_picture_property(L"destination", skinner::Picture());
}

void ControlDirection::update(skinner::Point map_centre, const GPSPoint& destination,
                              gps::Transformation& transformation) {
    // A destination equal to a default GPSPoint counts as no destination, and the control hides.
    if (destination == GPSPoint()) {
        on_border_ = false;
        set_visible(false);
        return;
    }
    set_visible(true);
    double fx = 0, fy = 0;
    transformation.convert_to_screen(destination.longitude, destination.latitude, &fx, &fy);
    const int sx = liba::saturate_to_int(fx);
    const int sy = liba::saturate_to_int(fy);

    const skinner::Point size = get_size();
    const int64_t mx = margin_.x, my = margin_.y;
    const int64_t u = size.x - 2 * mx, v = size.y - 2 * my;
    // (cx, cy) is the centre of the area inside the margins, and (bx, by) is the destination in
    // control coordinates, offset from there by its distance from the map centre.
    const int64_t cx = mx + u / 2, cy = my + v / 2;
    // 64-bit throughout: a far destination at extreme zoom lies billions of
    // pixels away, and the crossing formulas multiply two such coordinates.
    const int64_t bx = cx + (static_cast<int64_t>(sx) - map_centre.x);
    const int64_t by = cy + (static_cast<int64_t>(sy) - map_centre.y);

    on_border_ = false;
    skinner::Point border{0, 0};
    auto horizontal = [&](int64_t Y, int64_t X0, int64_t L) {
        if (on_border_) return;
        // A border line counts only if it lies between the centre and the destination; the point
        // on the centre's side is excluded and the destination's side included.
        if (!((cy < Y && Y <= by) || (by < Y && Y <= cy))) return;
        // Scale down far points so the products stay within 64 bits.
        const long double x = (static_cast<long double>(cx) * (by - Y) + static_cast<long double>(bx) * (Y - cy)) /
                              static_cast<long double>(by - cy);
        const int64_t xi = static_cast<int64_t>(std::trunc(x));
        if (X0 <= xi && xi <= X0 + L) {
            border = skinner::Point{static_cast<int>(xi), static_cast<int>(Y)};
            on_border_ = true;
        }
    };
    auto vertical = [&](int64_t X, int64_t Y0, int64_t L) {
        if (on_border_) return;
        if (!((cx < X && X <= bx) || (bx < X && X <= cx))) return;
        const long double y = (static_cast<long double>(cy) * (bx - X) + static_cast<long double>(by) * (X - cx)) /
                              static_cast<long double>(bx - cx);
        const int64_t yi = static_cast<int64_t>(std::trunc(y));
        if (Y0 <= yi && yi <= Y0 + L) {
            border = skinner::Point{static_cast<int>(X), static_cast<int>(yi)};
            on_border_ = true;
        }
    };
    // The sides are tried top, bottom, left, right. The first that matches wins, so a line through
    // a corner takes the horizontal crossing.
    horizontal(my, mx, u);
    horizontal(my + v, mx, u);
    vertical(mx, my, v);
    vertical(mx + u, my, v);

    if (on_border_) {
        // The arrow points from the control's centre toward the border point. For (100, 50) in a
        // 100×100 control the angle is −atan2(−50, 0) = π/2.
        angle_ = -std::atan2(static_cast<double>(size.x / 2 - border.x), static_cast<double>(size.y / 2 - border.y));
        const skinner::Point pos = get_position();
        position_ = skinner::Point{border.x + pos.x, border.y + pos.y};
    } else {
        // The destination inside the border: its mark is drawn on the point,
        // found the same way as a border crossing (relative to the control).
        const skinner::Point w = destination_picture_.get_size();
        const skinner::Point pos = get_position();
        // The mark's picture is centred on the destination point.
        position_ = skinner::Point{pos.x + static_cast<int>(bx) - static_cast<int>(w.x * 0.5),
                                   pos.y + static_cast<int>(by) - static_cast<int>(w.y * 0.5)};
    }
    invalidate();
}

void ControlDirection::paint(skinner::Canvas& canvas, skinner::Point, skinner::Point) {
    const skinner::Point size = get_size();
    // A control smaller than its two margins draws nothing.
    if (size.x < 2 * margin_.x || size.y < 2 * margin_.y) return;
    if (!on_border_) {
        destination_picture_.draw(canvas, position_, destination_picture_.get_size());
        return;
    }
    // Without a rotation buffer, made from the direction picture in load_properties, no arrow can
    // be drawn.
    if (!rotation_buffer_) return;
    skinner::draw_rotated(canvas, get_position(), size, position_, rotation_buffer_.get(), skinner::Point{0, 0},
                          direction_picture_.get_size(), skinner::needle_pivot(direction_picture_), angle_, true, true);
}

// ---- map scale ------------------------------------------------------------

ControlMapScale::ControlMapScale(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::Control(owner, name, mode) {
    set_want_focus(false);
    load_properties();
}

void ControlMapScale::reload_properties() {
    skinner::Control::reload_properties();
    load_properties();
}

void ControlMapScale::load_properties() {
    // MinSize is a percentage of the width; 50 becomes 0.5.
    min_ratio_ = get_int_property(L"MinSize", 0) * 0.01;
    font_ = get_font_property(L"Scale", skinner::Font());
    colour_ = get_color_property(L"Scale", skinner::Color{});
    picture_ = get_picture_property(L"Scale", skinner::Picture());
    anchor_ = static_cast<int>(skinner::anchor_mode_or_min(get_string_property(L"Anchor", L"MIN_SIDE")));
}

void ControlMapScale::set_measure(int system) {
    system_ = system;
    recompute();
}

void ControlMapScale::set_resolution(double metres_per_pixel) {
    // Setting an unchanged resolution skips the recompute and the repaint.
    if (metres_per_pixel == resolution_) return;
    resolution_ = metres_per_pixel;
    recompute();
}

void ControlMapScale::recompute() {
    bar_length_ = get_nearest_good_length(resolution_);
    invalidate();
}

int ControlMapScale::get_nearest_good_length(double r) {
    liba::log_stream() << "ControlMapScale::get_nearest_good_length ( " << r << " ) :("
                       << "\n";
    const std::vector<int> units = gps::distance_units(system_);
    // With no distance units for the measure system, the bar has length 0.
    if (units.empty()) return 0;
    const int width = get_size().x;
    const double m = width * r;
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < units.size(); ++i) {
        // Of the units after the first, the last one in which the control's full width measures at
        // least 0.495 is chosen; otherwise the first unit is kept.
        if (gps::kDistanceUnitFactors[units[i]] * m >= 0.495) chosen = i;
    }
    const double f = gps::kDistanceUnitFactors[units[chosen]];
    const double l1 = f * width * r;
    // l1 is the full width in the chosen unit and l2 is the smallest bar allowed by MinSize. p is
    // one pixel in that unit.
    const double l2 = f * width * min_ratio_ * r;
    const double p = f * r;
    const double* first = std::begin(kGoodLengths);
    const double* last = std::end(kGoodLengths);
    const double* lower = std::lower_bound(first, last, l2);
    const double* upper = std::upper_bound(first, last, l1);
    // The search fails when no good length lies between l2 and l1, when none is at most l1, or
    // when p is not positive (this also catches NaN). The bar then spans the whole width with the
    // previous label.
    if (lower == upper || upper == first || !(p > 0.0)) {
        liba::log_stream() << "BUG - not found good scale for ( " << l2 << " - " << l1 << " ) :("
                           << "\n";
        return width;
    }
    const double g = *(upper - 1);
    const skinner::Properties* props = get_properties();
    // g / f turns the chosen length back into the units of the resolution for the label.
    label_ = gps::format_distance(g / f, props != nullptr ? props->get_translator() : nullptr, system_, 0.495, 1);
    // The bar is g in pixels plus 0.9. For a 200-pixel width at 5 per pixel in a unit with factor
    // 1 and MinSize 50, l1 = 1000 and l2 = 500, so g = 1000 and (4.5 + 1000) / 5 = 200.9.
    return liba::saturate_to_int((p * 0.9 + g) / p);
}

void ControlMapScale::paint(skinner::Canvas& canvas, skinner::Point, skinner::Point) {
    const skinner::Point pos = get_position();
    const skinner::Point size = get_size();
    int x = pos.x;
    // The bar is placed at the left by default, at the right for MAX_SIDE, or centred; the label
    // is drawn over the same rectangle.
    if (anchor_ == skinner::MAX_SIDE)
        x = pos.x + size.x - bar_length_;
    else if (anchor_ == skinner::CENTER)
        x = pos.x + (size.x - bar_length_) / 2;
    const skinner::Point at{x, pos.y};
    const skinner::Point bar{bar_length_, size.y};
    picture_.draw(canvas, at, bar);
    font_.draw_text(canvas, colour_, label_, at, bar, 1, 0);
}

}  // namespace gps::controls
