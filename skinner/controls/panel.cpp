/*
 * Embeds a Container inside a control. The container is built on the owner's form from the skin
 * section named by this control's FormTemplate property. The panel passes its geometry, focus,
 * visibility, enabling, timers and painting on to the container. The container's auto-created
 * children exist from the end of construction until the destructor runs.
 */
#include "skinner/controls/panel.h"

#include <algorithm>

namespace skinner {

namespace {
std::wstring form_template_of(Control& c) { return c.get_string_property(L"FormTemplate", L""); }
}  // namespace

ControlPanel::ControlPanel(Container* owner, const std::wstring& name, int mode, Properties* properties)
    : Control(owner, name, mode), container_(owner->get_form(), properties ? properties : owner->get_properties(),
                                             form_template_of(*this), kModeNormal, this) {
    load_panel_properties();
    Control::set_rect(get_position(), get_size());
    // The container receives the panel's rectangle before create_auto_controls, so its children
    // are made inside an already sized container.
    container_.on_resize(get_position(), get_size());
    container_.create_auto_controls();
}

// The children are destroyed here, before the container member itself goes away.
ControlPanel::~ControlPanel() { container_.destroy_auto_controls(); }

void ControlPanel::load_panel_properties() {
    Picture own = get_picture_property(L"Background", Picture());
    // A template section's own Background overrides the panel's; with no section, the panel's own
    // picture (possibly empty) stays.
    if (!container_.get_section().empty()) own = container_.get_picture_property(L"Background", own);
    background = own;
}

void ControlPanel::reload_properties() {
    Control::reload_properties();
    // The section name is read again, because a reloaded skin may name another template.
    container_.set_section(form_template_of(*this));
    container_.reload_properties();
    load_panel_properties();
}

void ControlPanel::on_focus_request() { set_focus(); }

// The panel has native focus exactly when its focused child has.
bool ControlPanel::has_native_focus() { return container_.focused_has_native_focus(); }

void ControlPanel::on_focus() {
    invalidate();
    container_.set_active(true);
}

void ControlPanel::on_kill_focus(Control*) {
    container_.set_active(false);
    invalidate();
}

void ControlPanel::on_visible_changed(bool visible) { container_.set_visible(visible); }
void ControlPanel::on_enabled_changed(bool enabled) { container_.set_enabled(enabled); }
bool ControlPanel::accepts_gestures(Point p) { return container_.accepts_gestures_at(p); }

void ControlPanel::paint(Canvas& canvas, Point dp, Point ds) {
    background.draw(canvas, get_position(), get_size());
    container_.paint(canvas, dp, ds);
    // Drawing order: the background first, then the children on top of it, then the base control's
    // painting last.
    Control::paint(canvas, dp, ds);
}

bool ControlPanel::hit_test(Point p) {
    // Children take hits first, even where the background is transparent. Otherwise only opaque
    // background pixels count, so a panel without an image lets every point through.
    if (container_.hit_test_children(p)) return true;
    if (!Control::hit_test(p)) return false;
    if (background.empty() || !background.get_image()) return false;
    return !background.is_transparent_at(p, get_position(), get_size());
}

void ControlPanel::dispatch_timer(int id) {
    Control::dispatch_timer(id);
    container_.on_timer(id);
}

void ControlPanel::set_rect(Point pos, Point size) {
    Control::set_rect(pos, size);
    container_.on_resize(pos, size);
}

void ControlPanel::set_rect_without_layout(Point pos, Point size) {
    Control::set_rect(pos, size);
    // set_geometry only stores the rectangle; the children keep their places.
    container_.set_geometry(pos, size);
}

Point ControlPanel::get_min_size() {
    const Point a = Control::get_min_size(), b = container_.get_min_size();
    // The larger requirement on each axis wins, e.g. (40,10) and (20,30) give (40,30).
    return Point{std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace skinner
