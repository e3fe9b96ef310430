/*
 * Implements the base control. The constructor reads the control's skin keys and then registers
 * the control with its owner, and the destructor unregisters it. Skin lookups go through the
 * owner's Properties with a (section, control) pair chosen by the mode: a gadget control uses an
 * empty section and its gadget section, and a mode-2 control skips the skin and always gets the
 * default. Changes to focus, visibility, enabled state, z-order and skin rect call back into the
 * owner so it can move focus, re-sort or relayout. Repaints reach the form as dirty rectangles of
 * the current position and size.
 */
#include "skinner/core/control.h"

#include "skinner/core/container.h"
#include "skinner/core/form.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {
// Sentinel defaults for the unsupported-key probes: when a lookup returns anything other than the
// sentinel, the skin sets that key.
constexpr int kProbe = 199901;
const wchar_t* const kProbeText = L"199901";
}  // namespace

// m is used only when parsing succeeds, so unknown text yields MIN_SIDE whatever parse_anchor_mode
// left in m.
AnchorMode anchor_mode_or_min(const std::wstring& text) {
    AnchorMode m = MIN_SIDE;
    return parse_anchor_mode(text, m) ? m : MIN_SIDE;
}

// A gadget control keeps an empty name and stores its name as the gadget section instead.
// Properties are read before register_control runs, so the skin rect, z-order and tab order are
// already set when the owner receives the control.
Control::Control(Container* owner, const std::wstring& name, int mode)
    : mode_(mode), owner_(owner), name_(mode == kModeGadget ? std::wstring() : name),
      gadget_section_(mode == kModeGadget ? name : std::wstring()) {
    load_properties();
    owner_->register_control(this);
}

// The owner must outlive the control, because both the constructor and the destructor call into
// it.
Control::~Control() { owner_->unregister_control(this); }

Listener* Control::forward_target() const { return owner_; }

Form* Control::get_form() const { return owner_->get_form(); }
Properties* Control::get_properties() const { return owner_->get_properties(); }

// Gadget: empty section and gadget section as control. Otherwise: the owner's section and the
// control's own name.
std::wstring Control::lookup_section() const { return mode_ == kModeGadget ? std::wstring() : owner_->get_section(); }
std::wstring Control::lookup_control() const { return mode_ == kModeGadget ? gadget_section_ : name_; }

void Control::load_properties() {
    // A mode-2 control keeps the member defaults for everything.
    if (mode_ == kModeNoSkin) return;
    cursor_ = get_cursor_property(L"Cursor", Cursor());
    anchor_x_ = anchor_mode_or_min(get_string_property(L"AnchorX", L"MIN_SIDE"));
    anchor_y_ = anchor_mode_or_min(get_string_property(L"AnchorY", L"MIN_SIDE"));
    focus_picture_ = get_picture_property(L"Focus", Picture());
    tab_order_ = get_int_property(L"TabOrder", 0);
    skin_position_ = get_point_property(L"Position", Point{0, 0});
    skin_size_ = get_point_property(L"Size", Point{0, 0});
    // Visible, Enabled, Gestures and WantFocus are only probed. Setting any of them in the skin
    // produces an unsupported-property report and leaves the flag unchanged.
    report_unsupported_count(L"Visible");
    report_unsupported_count(L"Enabled");
    report_unsupported_count(L"Gestures");
    z_order_ = get_int_property(L"ZOrder", 0);
    report_unsupported_count(L"WantFocus");
}

void Control::reload_properties() { load_properties(); }

void Control::set_z_order(int z) {
    z_order_ = z;
    owner_->sort_children();
}

void Control::set_want_focus(bool want) {
    want_focus_ = want;
    // If the focused control stops wanting focus, the owner moves focus forward.
    if (!wants_focus() && owner_->focused_child() == this) owner_->move_focus(true);
}

bool Control::wants_focus() { return want_focus_; }
bool Control::has_native_focus() { return false; }
void Control::on_focus() { invalidate(); }
void Control::on_kill_focus(Control*) { invalidate(); }
void Control::on_visible_changed(bool) {}
void Control::set_gestures(bool on) { gestures_ = on; }
bool Control::accepts_gestures(Point) { return gestures_; }
void Control::on_enabled_changed(bool) {}

void Control::paint(Canvas& canvas, Point, Point) {
    // The base paints only the focus picture, over the full rectangle; the dirty rectangle is
    // ignored.
    if (owner_->is_child_focused(this)) focus_picture_.draw(canvas, position_, size_);
}

Cursor Control::get_cursor() { return cursor_; }

bool Control::hit_test(Point p) {
    return p.x >= position_.x && p.x < position_.x + size_.x && p.y >= position_.y && p.y < position_.y + size_.y;
}

// Id 0 means no timer, so even when timer_id_ is 0 an incoming id 0 never fires on_timer.
void Control::dispatch_timer(int id) {
    if (id != 0 && id == timer_id_) on_timer();
}

void Control::set_rect(Point pos, Point size) {
    // An unchanged rectangle does nothing. Otherwise both the old and the new areas are
    // invalidated, so the vacated pixels are repainted too.
    if (pos == position_ && size == size_) return;
    invalidate();
    position_ = pos;
    size_ = size;
    invalidate();
}

Point Control::get_min_size() { return skin_size_; }

void Control::set_focus() {
    owner_->set_focused_child(this);
    owner_->on_focus_request();
}

bool Control::has_focus() const { return owner_->is_child_focused(this); }
bool Control::is_hovered() const { return owner_->hovered_child() == this; }
bool Control::is_visible() const { return visible_ && owner_->is_visible(); }
bool Control::is_enabled() const { return enabled_ && owner_->is_enabled(); }

void Control::set_visible(bool visible) {
    const bool old_effective = is_visible();
    visible_ = visible;
    if (visible != old_effective) {
        on_visible_changed(is_visible());
        if (Form* f = get_form()) f->invalidate_rect(position_, size_);
    }
    // Focus follows the control's own flag: hiding the focused control moves focus forward, and
    // showing an enabled control that wants focus takes focus when the owner has none.
    if (!visible) {
        if (owner_->focused_child() == this) owner_->move_focus(true);
    } else if (is_enabled() && wants_focus() && !owner_->focused_child()) {
        owner_->set_focused_child(this);
    }
}

void Control::set_enabled(bool enabled) {
    const bool old_effective = is_enabled();
    enabled_ = enabled;
    const bool now = is_enabled();
    // Only a change of effective state, which also depends on the owner being enabled, notifies
    // the control and repaints it.
    if (now != old_effective) {
        on_enabled_changed(now);
        invalidate();
    }
    if (!enabled && owner_->focused_child() == this) owner_->move_focus(true);
}

void Control::on_owner_visible_changed() {
    // A control hidden by its own flag ignores the owner's change, because its effective state
    // stays hidden.
    if (visible_) on_visible_changed(owner_->is_visible());
}

void Control::on_owner_enabled_changed() {
    if (enabled_) {
        on_enabled_changed(owner_->is_enabled());
        invalidate();
    }
}

void Control::invalidate() {
    // A hidden control, or one without a form, invalidates nothing.
    if (!is_visible()) return;
    if (Form* f = get_form()) f->invalidate_rect(position_, size_);
}

void Control::set_skin_rect(Point pos, Point size) {
    skin_position_ = pos;
    skin_size_ = size;
    // The owner relays out every child, which recomputes this control's position and size from its
    // anchors and the new skin rect.
    owner_->relayout();
}

void Control::update_rect() { set_rect(position_, size_); }

void Control::start_timer(double seconds) {
    Form* f = get_form();
    if (!f) return;
    // A control runs at most one timer: the old id is killed before a new one is set. Without a
    // form, nothing happens and the old id stays.
    f->kill_timer(timer_id_);
    timer_id_ = f->set_timer(seconds);
}

void Control::stop_timer() {
    if (Form* f = get_form()) f->kill_timer(timer_id_);
    timer_id_ = 0;
}

std::wstring Control::translate(const std::wstring& key) const { return translate_or(key, key); }

std::wstring Control::translate_or(const std::wstring& key, const std::wstring& def) const {
    Properties* p = get_properties();
    return p ? p->translate_or(key, def) : def;
}

bool Control::is_modifier_down(Key key) { return skinner::is_modifier_down(key); }

Color Control::get_color_property(const std::wstring& key, const Color& def) const {
    // Every typed lookup has this shape: with no Properties (mode 2, or none from the owner) the
    // default comes back unchanged.
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_color(lookup_section(), lookup_control(), key, def) : def;
}
std::wstring Control::get_string_property(const std::wstring& key, const std::wstring& def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_string(lookup_section(), lookup_control(), key, def) : def;
}
int Control::get_scaled_int_property(const std::wstring& key, int def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_scaled_int(lookup_section(), lookup_control(), key, def) : def;
}
int Control::get_int_property(const std::wstring& key, int def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_int(lookup_section(), lookup_control(), key, def) : def;
}
Point Control::get_point_property(const std::wstring& key, Point def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_point(lookup_section(), lookup_control(), key, def) : def;
}
Cursor Control::get_cursor_property(const std::wstring& key, const Cursor& def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_cursor(lookup_section(), lookup_control(), key, def) : def;
}
Picture Control::get_picture_property(const std::wstring& key, const Picture& def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_picture(lookup_section(), lookup_control(), key, def) : def;
}
Font Control::get_font_property(const std::wstring& key, const Font& def) const {
    Properties* p = mode_ == kModeNoSkin ? nullptr : get_properties();
    return p ? p->get_font(lookup_section(), lookup_control(), key, def) : def;
}

void Control::report_unsupported(const std::wstring& key, const wchar_t* kind) {
    // The report names the owner's section and the control's name. For a gadget control the name
    // is empty.
    std::wstring text = L"Form {" + owner_->get_section() + L"}\n" + L"Control {" + name_ + L"}\n" + kind +
                        L" Property {" + key + L"}\n";
    ui_log(L"Unsupported: " + text);
    Form::message_box(get_form(), L"Unsupported", text);
}

void Control::report_unsupported_count(const std::wstring& key) {
    // A skin without the key returns kProbe and nothing is reported. Any set value reports, even
    // 0.
    if (get_int_property(key, kProbe) != kProbe) report_unsupported(key, L"Count");
}

void Control::report_unsupported_string(const std::wstring& key) {
    if (get_string_property(key, kProbeText) != kProbeText) report_unsupported(key, L"String");
}

void Control::inner_box(Point pos, Point size, Point bmin, Point bmax, Point& out_pos, Point& out_size) {
    // Example: pos (10,10), size (100,40), bmin (2,3), bmax (4,5) gives pos (12,13) and size
    // (94,32). Margins larger than the size give a negative size.
    out_pos = Point{pos.x + bmin.x, pos.y + bmin.y};
    out_size = Point{size.x - bmin.x - bmax.x, size.y - bmin.y - bmax.y};
}

}  // namespace skinner
