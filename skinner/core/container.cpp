/*
 * Holds a form's or gadget's child controls in z order, lays them out by anchor rules against the
 * design size, and routes painting, pointer, key, timer, focus, visibility and enabled changes to
 * them. children_ holds raw pointers; only the auto controls created from the properties section
 * are owned, through auto_controls_. A press captures the top enabled child under the pointer
 * until every button is released, and focus moves through tab order. Loops that call into children
 * mostly walk a copy of children_, because those callbacks may register or unregister controls.
 */
#include "skinner/core/container.h"

#include <algorithm>

#include "skinner/core/form.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

// In gadget mode section_ is left empty, so load_properties and create_auto_controls do nothing
// and the name is kept only as gadget_section_.
Container::Container(Form* form, Properties* properties, const std::wstring& section, int mode,
                     Listener* parent_listener)
    : mode_(mode), properties_(properties), section_(mode == kModeGadget ? std::wstring() : section),
      gadget_section_(mode == kModeGadget ? section : std::wstring()), parent_listener_(parent_listener), form_(form) {
    load_properties();
    size_ = design_size_;
}

Container::~Container() { destroy_auto_controls(); }

void Container::destroy_auto_controls() {
    // Destroys in reverse creation order, popping each entry before resetting it, so while a
    // control's destructor runs it is no longer in auto_controls_.
    while (!auto_controls_.empty()) {
        std::unique_ptr<Control> last = std::move(auto_controls_.back());
        auto_controls_.pop_back();
        last.reset();
    }
}

void Container::load_properties() {
    if (mode_ == kModeNoSkin || section_.empty() || !properties_) return;
    design_size_ = properties_->get_form_point(section_, L"Size", Point{0, 0});
    // On a smartphone, SizeNoButtons replaces Size, falling back to the Size just read.
    if (is_smartphone()) design_size_ = properties_->get_form_point(section_, L"SizeNoButtons", design_size_);
}

void Container::create_auto_controls() {
    if (mode_ == kModeNoSkin || section_.empty() || !properties_) return;
    const int n = properties_->get_auto_control_count(section_);
    for (int i = 0; i < n; ++i) {
        auto entry = properties_->get_auto_control(section_, i);
        // A null result is skipped rather than stored.
        Control* c = create_auto_control(this, entry.second, entry.first);
        if (c) auto_controls_.emplace_back(c);
    }
}

void Container::register_control(Control* control) {
    const std::wstring& name = control->get_name();
    // Duplicate non-empty names are fatal; empty names may repeat.
    if (!name.empty()) {
        for (Control* c : children_)
            if (c->get_name() == name)
                ui_fatal(L"Container::register_control",
                         L"control with id {" + name + L"} already exists in container");
    }
    // Inserts before the first child whose z order is at least the new one's, so the newest of
    // equal z orders goes first. Example: z orders 1,2,2,3 and a new 2 lands at index 1, painted
    // beneath the older 2s and hit-tested after them.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](Control* c) { return c->get_z_order() >= control->get_z_order(); });
    children_.insert(it, control);
    layout_child(control);
}

// Clears every reference to the control so later events cannot reach it, and kills its timer
// through the form; the control itself is not deleted here.
void Container::unregister_control(Control* control) {
    if (focused_ == control) focused_ = nullptr;
    if (hovered_ == control) hovered_ = nullptr;
    if (captured_ == control) {
        captured_ = nullptr;
        pressed_.clear();
    }
    if (control->get_timer_id() != 0) {
        if (form_) form_->kill_timer(control->get_timer_id());
        control->forget_timer();
    }
    children_.erase(std::remove(children_.begin(), children_.end(), control), children_.end());
}

Control* Container::find_child(const std::wstring& name) const {
    for (Control* c : children_)
        if (c->get_name() == name) return c;
    return nullptr;
}

void Container::sort_children() {
    // Equal ZOrders: the later registered stands before the earlier; a stable
    // sort keeps the order registration gave them.
    std::stable_sort(children_.begin(), children_.end(),
                     [](Control* a, Control* b) { return a->get_z_order() < b->get_z_order(); });
}

void Container::set_focused_child(Control* child) {
    if (child == focused_) return;
    Control* old = focused_;
    focused_ = child;
    // Focus callbacks fire only while active; the focused_ == child check skips on_focus if
    // on_kill_focus moved focus elsewhere.
    if (active_ && old) old->on_kill_focus(child);
    if (active_ && child && focused_ == child) child->on_focus();
}

bool Container::is_child_focused(const Control* child) const { return active_ && child && child == focused_; }

void Container::set_active(bool active) {
    if (active == active_) return;
    active_ = active;
    if (!active) {
        if (focused_) focused_->on_kill_focus(nullptr);
    } else {
        // On activation with nothing focused, the first child in tab order is picked.
        if (!focused_) move_focus(true);
        if (focused_) focused_->on_focus();
    }
}

void Container::paint(Canvas& canvas, Point dp, Point ds) {
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot) {
        if (!c->is_visible()) continue;
        const Point p = c->get_position(), s = c->get_size();
        // Paints visible children overlapping dp..dp + ds with exclusive ends, in list order so
        // later children land on top. Example: a child at x 10 with width 5 ends at 15 and is
        // skipped when dp.x is 15.
        if (p.x < dp.x + ds.x && dp.x < p.x + s.x && p.y < dp.y + ds.y && dp.y < p.y + s.y) c->paint(canvas, dp, ds);
    }
}

// sp and ss are the skin position and size, o the origin, n the current size and d the design
// size; each axis is computed on its own. A zero d makes RATIO and CENTER fall back to the fixed
// placement, as do unknown modes.
void Container::anchor_layout(AnchorMode ax, AnchorMode ay, Point sp, Point ss, Point o, Point n, Point d, Point& pos,
                              Point& size) {
    auto axis = [](AnchorMode m, int p, int s, int o, int n, int d, int& out_p, int& out_s) {
        switch (m) {
            // Stretches by the growth n - d, keeping both margins.
            case BOTH_SIDE:
                out_p = o + p;
                out_s = s + (n - d);
                return;
            // Moves by the growth, keeping the far margin and the size.
            case MAX_SIDE:
                out_p = o + p + (n - d);
                out_s = s;
                return;
            // Scales both edges by n / d in 64-bit and takes the size between the scaled edges.
            // Example: p 10, s 20, n 300, d 200 gives a 15, b 45, so position o + 15, size 30.
            case RATIO:
                if (d != 0) {
                    const long long a = static_cast<long long>(n) * p / d;
                    const long long b = static_cast<long long>(n) * (p + s) / d;
                    out_p = o + static_cast<int>(a);
                    out_s = static_cast<int>(b - a);
                    return;
                }
                break;
            // Scales the centre and keeps the size. Example: p 10, s 20, n 300, d 200: centre 20
            // becomes 30, position o + 20.
            case CENTER:
                if (d != 0) {
                    out_p = static_cast<int>(static_cast<long long>(n) * (p + s / 2) / d) + o - s / 2;
                    out_s = s;
                    return;
                }
                break;
            default: break;
        }
        out_p = o + p;
        out_s = s;
    };
    axis(ax, sp.x, ss.x, o.x, n.x, d.x, pos.x, size.x);
    axis(ay, sp.y, ss.y, o.y, n.y, d.y, pos.y, size.y);
}

void Container::layout_child(Control* c) {
    Point pos, size;
    anchor_layout(c->get_anchor_x(), c->get_anchor_y(), c->get_skin_position(), c->get_skin_size(), origin_, size_,
                  design_size_, pos, size);
    c->set_rect(pos, size);
}

// Lays out every child again; set_geometry stores the same values without relayout.
void Container::on_resize(Point origin, Point size) {
    origin_ = origin;
    size_ = size;
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot) layout_child(c);
}

void Container::relayout() { on_resize(origin_, size_); }

void Container::set_geometry(Point origin, Point size) {
    origin_ = origin;
    size_ = size;
}

// Auto controls are recreated first; the membership check skips children removed by an earlier
// child's reload, and the final sort takes in any z orders the reload changed.
void Container::reload_properties() {
    destroy_auto_controls();
    load_properties();
    create_auto_controls();
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot)
        if (std::find(children_.begin(), children_.end(), c) != children_.end()) c->reload_properties();
    sort_children();
}

Control* Container::top_child_at(Point p) const {
    // Searches from the back, so the child painted last wins.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->is_visible() && (*it)->hit_test(p)) return *it;
    return nullptr;
}

void Container::set_hovered(Control* child) {
    if (child != hovered_) {
        Control* old = hovered_;
        hovered_ = child;
        if (old) old->on_mouse_leave(child);
        if (child) child->on_mouse_enter();
    }
    // The cursor is applied on every call, even when the hovered child is unchanged.
    apply_cursor(hovered_ ? hovered_->get_cursor() : Cursor());
}

void Container::on_mouse_move(Point p) {
    last_pointer_ = p;
    // While a child holds the capture, every move goes to it and hover is not updated.
    if (captured_) {
        captured_->on_mouse_move(p);
        return;
    }
    Control* hit = top_child_at(p);
    if (hit && hit->is_enabled()) {
        set_hovered(hit);
        hit->on_mouse_move(p);
    } else {
        set_hovered(nullptr);
    }
}

void Container::on_mouse_leave() {
    if (!captured_) set_hovered(nullptr);
}

// Index 0 is the main button, 1 the middle and 2 the context button. Only the first press
// captures; later presses go to the captured child wherever they land. A disabled hit clears
// hover, a miss leaves it, and with no capture the press is dropped.
void Container::press(int index, Point p, bool dbl) {
    last_pointer_ = p;
    if (!captured_) {
        Control* hit = top_child_at(p);
        if (hit && hit->is_enabled()) {
            set_hovered(hit);
            captured_ = hit;
            if (hit->wants_focus()) set_focused_child(hit);
        } else if (hit) {
            set_hovered(nullptr);
        }
    }
    if (!captured_) return;
    pressed_.press(index, dbl);
    send_pointer_down(*captured_, index, p, dbl);
}

void Container::release(int index, Point p, bool dbl) {
    last_pointer_ = p;
    if (!captured_) return;
    pressed_.release(index);
    Control* target = captured_;
    send_pointer_up(*target, index, p, dbl);
    // Capture ends only when no button is still pressed and the up handler has not changed
    // captured_.
    if (!pressed_.any() && captured_ == target) captured_ = nullptr;
}

void Container::on_button_down(Point p, bool d) { press(0, p, d); }
void Container::on_button_up(Point p, bool d) { release(0, p, d); }
void Container::on_context_down(Point p, bool d) { press(2, p, d); }
void Container::on_context_up(Point p, bool d) { release(2, p, d); }
void Container::on_middle_down(Point p, bool d) { press(1, p, d); }
void Container::on_middle_up(Point p, bool d) { release(1, p, d); }

void Container::on_pointer_other(Point p, int amount) {
    if (captured_) {
        captured_->on_pointer_other(p, amount);
        return;
    }
    if (Control* hit = top_child_at(p)) hit->on_pointer_other(p, amount);
}

bool Container::on_char(const std::wstring& text) { return focused_ ? focused_->on_char(text) : false; }

bool Container::on_key_down(Key key) {
    if (focused_ && focused_->on_key_down(key)) return true;
    // The focused child sees the key first; unhandled Tab without Ctrl or Alt moves focus,
    // backward with Shift.
    if (key == Tab && !is_modifier_down(Ctrl) && !is_modifier_down(Alt)) return move_focus(!is_modifier_down(Shift));
    if (key == Down) return move_focus(true);
    if (key == Up) return move_focus(false);
    return false;
}

bool Container::on_key_up(Key key) { return focused_ ? focused_->on_key_up(key) : false; }

// Every child still registered gets each timer id and decides by it.
void Container::on_timer(int id) {
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot)
        if (std::find(children_.begin(), children_.end(), c) != children_.end()) c->dispatch_timer(id);
}

void Container::on_focus_request() {
    if (parent_listener_) parent_listener_->on_focus_request();
}

// Returns false when focus wraps around or nothing can take it.
bool Container::move_focus(bool forward) {
    std::vector<Control*> candidates;
    for (Control* c : children_)
        if (c->wants_focus() && c->is_visible() && c->is_enabled()) candidates.push_back(c);
    if (candidates.empty()) {
        set_focused_child(nullptr);
        return false;
    }
    // A stable sort keeps z order among equal tab orders.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](Control* a, Control* b) { return a->get_tab_order() < b->get_tab_order(); });
    const auto it = std::find(candidates.begin(), candidates.end(), focused_);
    const int n = static_cast<int>(candidates.size());
    const int i = it == candidates.end() ? -1 : static_cast<int>(it - candidates.begin());
    Control* next = nullptr;
    bool result = true;
    // With the focused control not among the candidates, forward picks the first and backward the
    // last. Example: three candidates with index 2 focused, forward gives index 0 and false.
    if (forward) {
        if (i < 0)
            next = candidates[0];
        else if (i == n - 1) {
            next = candidates[0];
            result = false;
        } else
            next = candidates[static_cast<size_t>(i + 1)];
    } else {
        if (i == 0) {
            next = candidates[static_cast<size_t>(n - 1)];
            result = false;
        } else if (i < 0)
            next = candidates[static_cast<size_t>(n - 1)];
        else
            next = candidates[static_cast<size_t>(i - 1)];
    }
    set_focused_child(next);
    return result;
}

// For each stretching axis, the minimum grows by how far a child's own minimum exceeds its skin
// size. Example: design 200, skin 100, minimum 150 gives 250.
Point Container::get_min_size() const {
    Point m = design_size_;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Control* c = *it;
        const Point cm = c->get_min_size(), ss = c->get_skin_size();
        if (c->get_anchor_x() == BOTH_SIDE) m.x = std::max(m.x, design_size_.x + cm.x - ss.x);
        if (c->get_anchor_y() == BOTH_SIDE) m.y = std::max(m.y, design_size_.y + cm.y - ss.y);
    }
    return m;
}

bool Container::hit_test_children(Point p) const { return top_child_at(p) != nullptr; }

bool Container::accepts_gestures_at(Point p) const {
    Control* c = top_child_at(p);
    return c ? c->accepts_gestures(p) : false;
}

bool Container::focused_has_native_focus() const { return focused_ ? focused_->has_native_focus() : false; }

void Container::set_visible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot) c->on_owner_visible_changed();
}

void Container::set_enabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        set_hovered(nullptr);
        // Disabling sends the captured child an up event for all three buttons at the last pointer
        // position, then drops the capture.
        if (Control* c = captured_) {
            pressed_.clear();
            c->on_button_up(last_pointer_, false);
            c->on_middle_up(last_pointer_, false);
            c->on_context_up(last_pointer_, false);
            captured_ = nullptr;
        }
    }
    const std::vector<Control*> snapshot = children_;
    for (Control* c : snapshot) c->on_owner_enabled_changed();
}

// These getters read the form section, which is empty in gadget mode.
int Container::get_int_property(const std::wstring& key, int def) const {
    return properties_ ? properties_->get_form_int(section_, key, def) : def;
}
Point Container::get_point_property(const std::wstring& key, Point def) const {
    return properties_ ? properties_->get_form_point(section_, key, def) : def;
}
Picture Container::get_picture_property(const std::wstring& key, const Picture& def) const {
    return properties_ ? properties_->get_form_picture(section_, key, def) : def;
}

// parse_int_wide returns the position after the number or null; both numbers must parse, and
// whatever follows the second is not checked. out is untouched on failure.
bool parse_point(const std::wstring& text, Point& out) {
    const wchar_t* first = text.data();
    const wchar_t* last = first + text.size();
    int x = 0, y = 0;
    const wchar_t* p = liba::parse_int_wide(x, first, last);
    if (!p) return false;
    const wchar_t* q = liba::parse_int_wide(y, p, last);
    if (!q) return false;
    out = Point{x, y};
    return true;
}

// Writes x, one space, then y.
void write_point(std::string& out, Point p) {
    out += liba::int_to_text(p.x);
    out += ' ';
    out += liba::int_to_text(p.y);
}

// Builds the narrow text and widens it, so both overloads write the same form.
void write_point(std::wstring& out, Point p) {
    std::string s;
    write_point(s, p);
    out += liba::to_wide(s);
}

}  // namespace skinner
