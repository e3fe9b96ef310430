/*
 * Implements the scroll bar as a panel of five Button parts placed by layout_scroll_bar. The parts
 * call back into the bar. A press steps the position once and, with a nonzero repeat period,
 * starts a timer that steps again after a delay. Moving while pressed asks the bar to follow with
 * the thumb. Every change of position goes through set_position, which bounds it with ScrollRange,
 * notifies the owner and lays the parts out again.
 */
#include "skinner/controls/scrollbar.h"

#include "skinner/core/container.h"

namespace skinner {

// --- parts ---------------------------------------------------------------------

ControlScrollBar::Button::Button(Container* owner, const std::wstring& section, ControlScrollBar* bar,
                                 double repeat_period)
    : ControlButton(owner, section, kModeGadget), bar_(bar), repeat_period_(repeat_period) {
    // Parts never take the focus.
    set_want_focus(false);
}

void ControlScrollBar::Button::on_button_down(Point p, bool double_click) {
    if (repeat_period_ != 0) {
        // on_timer decrements this on every tick and steps only once it drops below zero, so
        // repeating starts on the sixth tick and then steps on every tick.
        repeat_countdown_ = 5;
        start_timer(repeat_period_);
    }
    const Point pos = get_position();
    // Offset from the part's top-left to the press, so a drag moves the thumb while the pressed
    // point stays under the pointer.
    grab_offset_ = Point{p.x - pos.x, p.y - pos.y};
    // step_part ignores the thumb, so pressing the thumb changes nothing until it is moved.
    bar_->step_part(this);
    ControlButton::on_button_down(p, double_click);
}

void ControlScrollBar::Button::on_timer() {
    // A press that ended without a release here (capture lost) stops the repeat.
    if (!is_pressed()) {
        stop_timer();
        return;
    }
    --repeat_countdown_;
    // A disabled part keeps counting down but does not step.
    if (repeat_countdown_ < 0 && is_enabled()) bar_->step_part(this);
}

void ControlScrollBar::Button::on_button_up(Point p, bool double_click) {
    // The timer is stopped on every release, whether or not this part repeats.
    stop_timer();
    ControlButton::on_button_up(p, double_click);
}

void ControlScrollBar::Button::on_mouse_move(Point p) {
    ControlButton::on_mouse_move(p);
    // The point passed on is the part's wanted top-left. drag_thumb ignores every part but the
    // thumb, so a held end part or page part that is moved does nothing.
    if (is_pressed()) bar_->drag_thumb(this, Point{p.x - grab_offset_.x, p.y - grab_offset_.y});
}

// --- bar -----------------------------------------------------------------------

ControlScrollBar::ControlScrollBar(Container* owner, const std::wstring& name, int mode)
    : ControlPanel(owner, name, mode), min_part_(get_container(), get_string_property(L"KindMin", L""), this, 0.1),
      max_part_(get_container(), get_string_property(L"KindMax", L""), this, 0.1),
      page_back_part_(get_container(), get_string_property(L"KindSpace", L""), this, 0.1),
      page_forward_part_(get_container(), get_string_property(L"KindSpace", L""), this, 0.1),
      thumb_(get_container(), get_string_property(L"KindTrack", L""), this, 0.1) {
    // Members are initialised in declaration order, so the part sizes exist before the parts. Both
    // page parts use the KindSpace section.
    load_properties();
    // Control::get_position is the control's place; this class's own get_position returns the
    // scroll position.
    set_rect(Control::get_position(), get_size());
}

ControlScrollBar::~ControlScrollBar() = default;

void ControlScrollBar::load_properties() {
    vertical_ = get_int_property(L"Vertical", 0) != 0;
    const int min_size = get_scaled_int_property(L"MinButtonSize", 0);
    const int max_size = get_scaled_int_property(L"MaxButtonSize", 0);
    // The end parts are square, with sides from MinButtonSize and MaxButtonSize.
    min_part_size_ = Point{min_size, min_size};
    max_part_size_ = Point{max_size, max_size};
    report_unsupported_count(L"Min");
    report_unsupported_count(L"Max");
    report_unsupported_count(L"Page");
    // Forced, so the parts are laid out with the new sizes even when the position stays the same.
    set_position(position_, true);
}

void ControlScrollBar::reload_properties() {
    ControlPanel::reload_properties();
    load_properties();
}

void ControlScrollBar::notify_scrolled() { on_scroll(this); }

void ControlScrollBar::set_range(int min, int max) {
    // An unchanged range causes no rebounding, layout or repaint.
    if (min == min_ && max == max_) return;
    min_ = min;
    max_ = max;
    set_position(position_, true);
    invalidate();
}

void ControlScrollBar::set_page(int page) {
    if (page == page_) return;
    page_ = page;
    set_position(position_, true);
}

void ControlScrollBar::set_position(int position, bool force) {
    // bound can change max and page as well as the position; all three are copied back, min is
    // not.
    ScrollRange r{min_, max_, page_, position_};
    const int old = position_;
    r.bound(position);
    max_ = r.max;
    page_ = r.page;
    position_ = r.position;
    // The owner is notified before the parts move; the layout then follows the new position.
    if (position_ != old) {
        notify_scrolled();
        set_rect(Control::get_position(), get_size());
    } else if (force) {
        set_rect(Control::get_position(), get_size());
    }
}

int ControlScrollBar::thumb_min_length() {
    // The thumb's shortest length is the minimum size of its normal-style picture along the bar.
    const Point m = thumb_.get_styles()[kStyleNormal].picture.get_min_size();
    return vertical_ ? m.y : m.x;
}

Point ControlScrollBar::get_free_track() {
    const Point size = get_size();
    // For example, a vertical bar 200 high with 16-pixel end parts and a 20-pixel minimum thumb
    // leaves 148. A short bar gives a negative length.
    if (vertical_) return Point{size.x, size.y - min_part_size_.y - max_part_size_.y - thumb_min_length()};
    return Point{size.x - min_part_size_.x - max_part_size_.x - thumb_min_length(), size.y};
}

void ControlScrollBar::step_part(Button* part) {
    int p;
    if (part == &min_part_)
        p = position_ - line_;
    else if (part == &max_part_)
        p = position_ + line_;
    else if (part == &page_back_part_)
        p = position_ - page_;
    else if (part == &page_forward_part_)
        p = position_ + page_;
    else
        return;
    // set_position bounds the result: with range 0..100, page 10 and position 95, a page forward
    // asks for 105 and ends at 90.
    set_position(p);
}

void ControlScrollBar::drag_thumb(Button* part, Point point) {
    if (part != &thumb_) return;
    const ScrollRange r{min_, max_, page_, position_};
    // scroll_position_for_thumb maps the thumb's wanted top-left to a scroll position within the
    // range.
    set_position(scroll_position_for_thumb(vertical_, Control::get_position(), get_size(), min_part_size_,
                                           max_part_size_, thumb_min_length(), r, point));
}

void ControlScrollBar::set_rect(Point pos, Point size) {
    // The panel's own layout of children is skipped, because every part is placed below.
    set_rect_without_layout(pos, size);
    const ScrollRange r{min_, max_, page_, position_};
    ScrollBarParts parts;
    if (layout_scroll_bar(vertical_, pos, size, min_part_size_, max_part_size_, thumb_min_length(), r, parts)) {
        // Kept so the fallback for a bar of no length can still give the thumb its last size.
        thumb_size_ = parts.thumb.size;
    } else {
        // A bar of no length: everything to the corner, the page parts empty.
        parts.line_back = {Point{0, 0}, min_part_size_};
        parts.line_on = {Point{0, 0}, max_part_size_};
        parts.page_back = parts.page_forward = {};
        parts.thumb = {Point{0, 0}, thumb_size_};
    }
    min_part_.set_rect(parts.line_back.pos, parts.line_back.size);
    max_part_.set_rect(parts.line_on.pos, parts.line_on.size);
    page_back_part_.set_rect(parts.page_back.pos, parts.page_back.size);
    thumb_.set_rect(parts.thumb.pos, parts.thumb.size);
    page_forward_part_.set_rect(parts.page_forward.pos, parts.page_forward.size);
}

}  // namespace skinner
