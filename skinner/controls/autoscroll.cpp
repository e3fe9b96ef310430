/*
 * A panel holding two scroll bars and the scroll geometry. Properties load into metrics_;
 * layout_scroll_area asks layout_auto_scroll for the scrolled area and which bars show, and stores
 * that area. place_scroll_bars puts the bars beside the stored area, so it gives current results
 * only after layout_scroll_area has run.
 */
#include "skinner/controls/autoscroll.h"

namespace skinner {

// The bars are made in gadget mode in the panel's container, their kinds read from KindScroll and
// KindHScroll.
ControlPanelAutoScroll::ControlPanelAutoScroll(Container* owner, const std::wstring& name, int mode)
    : ControlPanel(owner, name, mode),
      vertical_bar_(get_container(), get_string_property(L"KindScroll", L""), kModeGadget),
      horizontal_bar_(get_container(), get_string_property(L"KindHScroll", L""), kModeGadget) {
    vertical_bar_.set_want_focus(false);
    horizontal_bar_.set_want_focus(false);
    load_properties();
}

ControlPanelAutoScroll::~ControlPanelAutoScroll() = default;

void ControlPanelAutoScroll::load_properties() {
    metrics_.scroll_width = get_scaled_int_property(L"ScrollWidth", 0);
    // Height defaults to the width and each maximum border to its minimum, so a single key can set
    // both.
    metrics_.scroll_height = get_scaled_int_property(L"ScrollHeight", metrics_.scroll_width);
    metrics_.border_min = get_point_property(L"BorderMin", Point{0, 0});
    metrics_.border_max = get_point_property(L"BorderMax", metrics_.border_min);
    metrics_.scroll_border_min = get_point_property(L"ScrollBorderMin", Point{0, 0});
    metrics_.scroll_border_max = get_point_property(L"ScrollBorderMax", metrics_.scroll_border_min);
}

void ControlPanelAutoScroll::reload_properties() {
    ControlPanel::reload_properties();
    load_properties();
}

void ControlPanelAutoScroll::layout_scroll_area(Control* content, Point content_size) {
    const AutoScrollLayout l = layout_auto_scroll(metrics_, get_position(), get_size(), content_size);
    scroll_area_ = l.area;
    // The content control is moved into the area; the stored area is what place_scroll_bars lays
    // the bars against.
    content->set_rect(l.area.pos, l.area.size);
    vertical_bar_.set_visible(l.vertical);
    horizontal_bar_.set_visible(l.horizontal);
}

void ControlPanelAutoScroll::place_scroll_bars() {
    Rect2 v, h;
    place_auto_scroll_bars(metrics_, scroll_area_, v, h);
    vertical_bar_.set_rect(v.pos, v.size);
    horizontal_bar_.set_rect(h.pos, h.size);
}

}  // namespace skinner
