/*
 * Skinned buttons and the check box. The six styles load from the skin with fallbacks between
 * them. Press state is kept apart for pointer and key, and a release that ends a press becomes
 * click, which goes to the implementation object impl_ and then to on_click. The check box toggles
 * before clicking, draws its Checked style set and switches caption; its reload rebuilds its
 * implementation. The text parsers leave the output as it was for unknown text.
 */
#include "skinner/controls/button.h"

#include "skinner/controls/button_impl.h"
#include "skinner/core/container.h"
#include "skinner/core/form.h"
#include "skinner/core/screen.h"

namespace skinner {

namespace {
// Indexed by ButtonState; each name is the key suffix load_button_styles appends to its prefix.
const wchar_t* const kStyleNames[kStyleCount] = {L"Normal",      L"NormalFocus",      L"Pressed",
                                                 L"Highlighted", L"HighlightedFocus", L"Disabled"};
// Indexed by ButtonAction value, so the order must follow the enum: parse_button_action returns
// the index.
const wchar_t* const kActionNames[] = {
    L"NOTHING",         L"CAPTION",          L"BORDER_LEFT",        L"BORDER_RIGHT",
    L"BORDER_BOTTOM",   L"BORDER_TOP",       L"CORNER_BOTTOM_LEFT", L"CORNER_BOTTOM_RIGHT",
    L"CORNER_TOP_LEFT", L"CORNER_TOP_RIGHT", L"BUTTON_CLOSE",       L"BUTTON_MINIMIZE",
    L"BUTTON_MAXIMIZE", L"BUTTON_SYSMENU",   L"BUTTON_OK",          L"BUTTON_CANCEL",
    L"BUTTON_YES",      L"BUTTON_NO_MENU"};
}  // namespace

// Any state outside 0..5 gives an empty name.
const wchar_t* button_style_name(int state) { return state >= 0 && state < kStyleCount ? kStyleNames[state] : L""; }

ButtonStyle default_button_style(const Control& control) {
    ButtonStyle s;
    Properties* p = control.get_properties();
    // Without properties the font is at scale 1.
    s.font = Font(FontDescription(p ? p->get_scale() : 1));
    return s;
}

ButtonStyle load_button_style(const Control& control, const std::wstring& key, const ButtonStyle* fallback) {
    // Each part falls back on its own: a key giving only a picture keeps the fallback's font and
    // colour.
    const ButtonStyle base = fallback ? *fallback : default_button_style(control);
    ButtonStyle s;
    s.picture = control.get_picture_property(key, base.picture);
    s.font = control.get_font_property(key, base.font);
    s.colour = control.get_color_property(key, base.colour);
    return s;
}

void load_button_styles(const Control& control, const std::wstring& prefix, ButtonStyles& out) {
    // Normal loads from defaults first. NormalFocus, Pressed, Highlighted and Disabled fall back
    // to Normal, and HighlightedFocus to Highlighted, so Highlighted must load before it. With the
    // prefix "Checked" the keys become CheckedNormal, CheckedPressed and so on.
    out[kStyleNormal] = load_button_style(control, prefix + kStyleNames[kStyleNormal], nullptr);
    const ButtonStyle normal = out[kStyleNormal];
    out[kStyleNormalFocus] = load_button_style(control, prefix + kStyleNames[kStyleNormalFocus], &normal);
    out[kStylePressed] = load_button_style(control, prefix + kStyleNames[kStylePressed], &normal);
    out[kStyleHighlighted] = load_button_style(control, prefix + kStyleNames[kStyleHighlighted], &normal);
    const ButtonStyle highlighted = out[kStyleHighlighted];
    out[kStyleHighlightedFocus] =
        load_button_style(control, prefix + kStyleNames[kStyleHighlightedFocus], &highlighted);
    out[kStyleDisabled] = load_button_style(control, prefix + kStyleNames[kStyleDisabled], &normal);
}

bool parse_button_action(const std::wstring& text, int& out) {
    // A linear search over all 18 names: "BUTTON_OK" sets out to 14. Case-sensitive.
    for (int i = 0; i <= ACTION_BUTTON_NO_MENU; ++i)
        if (text == kActionNames[i]) {
            out = i;
            return true;
        }
    return false;
}

bool parse_h_alignment(const std::wstring& text, int& out) {
    // Case-sensitive: "center" is rejected and out keeps its value.
    if (text == L"LEFT")
        out = 0;
    else if (text == L"CENTER")
        out = 1;
    else if (text == L"RIGHT")
        out = 2;
    else
        return false;
    return true;
}

bool parse_v_alignment(const std::wstring& text, int& out) {
    if (text == L"TOP")
        out = 0;
    else if (text == L"VCENTER")
        out = 1;
    else if (text == L"BOTTOM")
        out = 2;
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- base

ControlButtonBase::ControlButtonBase(Container* owner, const std::wstring& name, int mode)
    : Control(owner, name, mode) {
    // Runs before any implementation exists; each subclass installs impl_ in its own constructor
    // afterwards.
    load_button_properties();
}

// Reset in the body, so the implementation object is destroyed while the rest of the button still
// exists.
ControlButtonBase::~ControlButtonBase() { impl_.reset(); }

void ControlButtonBase::load_button_properties() {
    border_min_ = get_point_property(L"BorderMin", Point{0, 0});
    border_max_ = get_point_property(L"BorderMax", border_min_);
    load_button_styles(*this, L"", styles_);
    text_ = get_string_property(L"Text", L"");
    // Both alignments go back to centre before parsing, so a reload without the key restores the
    // default; action_ is not reset, so it keeps its value when Action is absent or unknown.
    h_alignment_ = 1;
    parse_h_alignment(get_string_property(L"HAlignment", L""), h_alignment_);
    v_alignment_ = 1;
    parse_v_alignment(get_string_property(L"VAlignment", L""), v_alignment_);
    parse_button_action(get_string_property(L"Action", L""), action_);
}

void ControlButtonBase::reload_properties() {
    Control::reload_properties();
    load_button_properties();
}

void ControlButtonBase::set_impl(ControlButtonImpl* impl) { impl_.reset(impl); }

// The old implementation is deleted before the factory runs, so the two never exist at once.
void ControlButtonBase::replace_impl(ControlButtonImpl* (*factory)(ControlButtonBase*)) {
    impl_.reset();
    impl_.reset(factory(this));
}

// The qualified call skips the check box's set_text override, which would overwrite both stored
// captions.
void ControlButtonBase::set_shown_text(const std::wstring& text) { ControlButtonBase::set_text(text); }

void ControlButtonBase::set_text(const std::wstring& text) {
    // The same text does nothing: no notice to the implementation and no repaint.
    if (text == text_) return;
    text_ = text;
    if (impl_) impl_->on_text_changed(text);
    invalidate();
}

void ControlButtonBase::click(const ClickInfo& info) {
    // The implementation acts first, then the on_click handlers.
    if (impl_) impl_->on_click(info);
    on_click(this, info);
}

// Key and command presses become a single click at the centre: position (10,20) and size (40,16)
// give the point (30,28). A disabled button ignores them.
void ControlButtonBase::activate() {
    if (!is_enabled()) return;
    ClickInfo info;
    info.double_click = false;
    info.point = Point{get_position().x + get_size().x / 2, get_position().y + get_size().y / 2};
    click(info);
}

void ControlButtonBase::notify_pressed_changed(bool) { on_pressed_changed(this); }

void ControlButtonBase::on_command(const std::wstring& id) {
    // A command whose id equals the button's name presses it; any other id goes to Control.
    if (id == get_name())
        activate();
    else
        Control::on_command(id);
}

// 2 for a matching Action, 1 for the matching name, 0 otherwise, so the Action outranks the name.
int ControlButtonBase::form_key_rank(Key key) {
    const std::wstring& name = get_name();
    if (key == Esc) {
        if (action_ == ACTION_BUTTON_CANCEL) return 2;
        if (name == L"btnCancel") return 1;
    } else if (key == Enter) {
        // Only an OK is a harmless default: it closes a notice or keeps what
        // the user entered. A question's Yes (replace, delete, save over)
        // is pressed only by a key while it has the focus, or by its soft key.
        if (action_ == ACTION_BUTTON_OK) return 2;
        if (name == L"btnOk") return 1;
    }
    return 0;
}

// Focus needs the control's own wish and an implementation that reports it can take focus; without
// one the button never takes it.
bool ControlButtonBase::wants_focus() { return Control::wants_focus() && impl_ && impl_->focusable(); }

// Sets one press source and notifies only when the combined state flips: pressing the key while
// the pointer already holds it gives no notice. Repaints either way.
void ControlButtonBase::change_press(bool* source, bool value) {
    const bool was = is_pressed();
    *source = value;
    if (is_pressed() != was) notify_pressed_changed(is_pressed());
    invalidate();
}

// Losing focus ends a key press without activating; a pointer press stays.
void ControlButtonBase::on_kill_focus(Control*) { change_press(&pressed_by_key_, false); }

void ControlButtonBase::on_visible_changed(bool visible) {
    if (impl_) impl_->on_visible_changed(visible);
}

void ControlButtonBase::on_enabled_changed(bool enabled) {
    if (impl_) impl_->on_enabled_changed(enabled);
}

// Order: disabled, then pressed, then hovered, then normal; each of the last two splits by focus.
int ControlButtonBase::current_state() const {
    if (!is_enabled()) return kStyleDisabled;
    if (is_pressed()) return kStylePressed;
    if (is_hovered()) return has_focus() ? kStyleHighlightedFocus : kStyleHighlighted;
    return has_focus() ? kStyleNormalFocus : kStyleNormal;
}

void ControlButtonBase::paint(Canvas& canvas, Point dp, Point ds) {
    // Nothing is drawn without an implementation or when it reports the button is not drawn.
    if (!impl_ || !impl_->drawn()) return;
    const ButtonStyle& style = get_styles()[static_cast<size_t>(current_state())];
    style.picture.draw(canvas, get_position(), get_size());
    Control::paint(canvas, dp, ds);
    // The caption goes inside the borders, after the children, so it lies over them.
    Point tp, ts;
    inner_box(get_position(), get_size(), border_min_, border_max_, tp, ts);
    if (!text_.empty()) style.font.draw_text(canvas, style.colour, text_, tp, ts, h_alignment_, v_alignment_);
}

bool ControlButtonBase::hit_test(Point p) {
    if (!impl_ || !impl_->drawn() || !Control::hit_test(p)) return false;
    const ButtonStyle& style = get_styles()[static_cast<size_t>(current_state())];
    // With an image, a point on a transparent pixel of the current style is not a hit.
    if (style.picture.get_image()) return !style.picture.is_transparent_at(p, get_position(), get_size());
    return true;
}

void ControlButtonBase::on_mouse_enter() { invalidate(); }
void ControlButtonBase::on_mouse_leave(Control*) { invalidate(); }

void ControlButtonBase::on_mouse_move(Point p) {
    if (impl_) impl_->on_mouse_move(p);
}

void ControlButtonBase::on_button_down(Point p, bool dbl) {
    change_press(&pressed_by_pointer_, true);
    if (impl_) impl_->on_button_down(p, dbl);
}

void ControlButtonBase::on_button_up(Point p, bool dbl) {
    // A click needs this release to end the press: if the key still holds the button pressed, no
    // click follows.
    const bool was = is_pressed();
    const bool before = is_pressed();
    pressed_by_pointer_ = false;
    if (is_pressed() != before) notify_pressed_changed(is_pressed());
    if (impl_) impl_->on_button_up(p, dbl);
    invalidate();
    // The point must still hit the button and it must be enabled, so dragging off before release
    // gives no click.
    if (was && !is_pressed() && hit_test(p) && is_enabled()) {
        ClickInfo info;
        info.double_click = dbl;
        info.point = p;
        click(info);
    }
}

bool ControlButtonBase::on_key_down(Key key) {
    // Only the default key presses the button; true tells the caller the key was used.
    if (key != default_key()) return false;
    change_press(&pressed_by_key_, true);
    return true;
}

bool ControlButtonBase::on_key_up(Key key) {
    if (key != default_key()) return false;
    const bool was = is_pressed();
    change_press(&pressed_by_key_, false);
    // Activates only when this release ends the press, so a pointer still holding the button
    // blocks it.
    if (was && !is_pressed()) activate();
    return true;
}

// ---------------------------------------------------------------- button

ControlButton::ControlButton(Container* owner, const std::wstring& name, int mode)
    : ControlButtonBase(owner, name, mode) {
    // Installed after the base read Action, which decides the implementation.
    set_impl(create_impl(this));
}

void ControlButton::set_want_focus(bool want) {
    Control::set_want_focus(want);
    // A change of the focus wish rebuilds the implementation.
    replace_impl(&ControlButtonBase::create_impl);
}

void ControlButton::reload_properties() {
    ControlButtonBase::reload_properties();
    // Rebuilt after the reload, so a changed Action takes effect.
    replace_impl(&ControlButtonBase::create_impl);
}

// ---------------------------------------------------------------- check box

ControlCheckBox::ControlCheckBox(Container* owner, const std::wstring& name, int mode)
    : ControlButtonBase(owner, name, mode) {
    // Read after the base's properties, since unchecked_text_ copies the Text already loaded.
    load_check_properties();
    set_impl(create_check_impl(this));
}

// Reset here, so the check implementation is destroyed while the check box's own members still
// exist.
ControlCheckBox::~ControlCheckBox() { impl_.reset(); }

void ControlCheckBox::load_check_properties() {
    // Defaults to the current state, so a reload without the key keeps it; any non-zero value
    // means checked.
    checked_ = get_int_property(L"Checked", checked_ ? 1 : 0) != 0;
    load_button_styles(*this, L"Checked", checked_styles_);
    unchecked_text_ = text_;
    checked_text_ = get_string_property(L"CheckedText", L"");
    // Without CheckedText both states show the same caption.
    if (checked_text_.empty()) checked_text_ = unchecked_text_;
}

void ControlCheckBox::reload_properties() {
    ControlButtonBase::reload_properties();
    load_check_properties();
    replace_impl(&ControlCheckBox::create_check_impl);
}

void ControlCheckBox::click(const ClickInfo& info) {
    // Toggled before the base click, so on_click handlers already see the new state.
    set_checked(!checked_);
    ControlButtonBase::click(info);
}

void ControlCheckBox::set_checked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    if (impl_) impl_->on_checked_changed(checked);
    // The shown caption changes only when the two captions differ.
    if (checked_text_ != unchecked_text_) set_shown_text(checked ? checked_text_ : unchecked_text_);
    invalidate();
    // Listeners hear of the change after the caption and the repaint request.
    notify_changed();
}

void ControlCheckBox::notify_changed() { on_changed(this); }

// Sets both captions, so the text stays the same across toggles.
void ControlCheckBox::set_text(const std::wstring& text) {
    unchecked_text_ = text;
    checked_text_ = text;
    set_shown_text(text);
}

// Changes one state's caption and shows the caption of the current state, which may be the other
// one.
void ControlCheckBox::set_state_text(const std::wstring& text, bool state) {
    (state ? checked_text_ : unchecked_text_) = text;
    set_shown_text(checked_ ? checked_text_ : unchecked_text_);
}

}  // namespace skinner
