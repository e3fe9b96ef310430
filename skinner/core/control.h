#pragma once
// The base of every windowless skinned control. A control lives in a
// container (a form, a gadget or a panel's area), reads its rectangle, look
// and flags from the skin, paints through a canvas when the container paints
// and gets the pointer, key and timer events the container routes to it.
// Whatever it reports goes up as a Listener operation to its owner.
#include <string>

#include "skinner/core/keys.h"
#include "skinner/core/listener.h"
#include "skinner/core/properties.h"

namespace skinner {

class Container;
class Form;
class Properties;
class Canvas;

// Mode of a control or container: how it finds its skin keys.
constexpr int kModeNormal = 0;
constexpr int kModeGadget = 1;
constexpr int kModeNoSkin = 2;

class Control : public ForwardingListener {
public:
    Control(Container* owner, const std::wstring& name, int mode);
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual void set_z_order(int z);
    virtual void set_want_focus(bool want);
    virtual bool wants_focus();
    virtual bool has_native_focus();
    virtual void on_focus();
    virtual void on_kill_focus(Control* next);
    virtual void on_visible_changed(bool visible);
    virtual void set_gestures(bool on);
    virtual bool accepts_gestures(Point p);
    virtual void on_enabled_changed(bool enabled);
    virtual void paint(Canvas& canvas, Point dirty_pos, Point dirty_size);
    virtual Cursor get_cursor();
    virtual bool hit_test(Point p);
    virtual void on_mouse_enter() {}
    virtual void on_mouse_move(Point) {}
    virtual void on_mouse_leave(Control* /*next*/) {}
    virtual void on_button_down(Point, bool /*double_click*/) {}
    virtual void on_button_up(Point, bool /*double_click*/) {}
    virtual void on_context_down(Point, bool) {}
    virtual void on_context_up(Point, bool) {}
    virtual void on_middle_down(Point, bool) {}
    virtual void on_middle_up(Point, bool) {}
    virtual void on_pointer_other(Point, int /*amount*/) {}
    virtual bool on_char(const std::wstring&) { return false; }
    virtual bool on_key_down(Key) { return false; }
    virtual bool on_key_up(Key) { return false; }
    virtual void on_timer() {}
    virtual void dispatch_timer(int id);
    virtual void set_rect(Point pos, Point size);
    virtual Point get_min_size();
    virtual void reload_properties();
    virtual Container* get_container() { return nullptr; }
    // How well the control stands for its form's answer to a key that no
    // control took: Esc (the device's Back key) for the cancel button, Enter
    // (the action key) for the default button. 0: not at all; the form
    // presses the control that ranks highest (Form::on_key_down).
    virtual int form_key_rank(Key) { return 0; }

    // Listener: a plain control ignores focus requests; events go to the owner.
    void on_focus_request() override {}

    Form* get_form() const;
    Properties* get_properties() const;
    Container* get_owner() const { return owner_; }
    const std::wstring& get_name() const { return name_; }
    int get_mode() const { return mode_; }
    int get_z_order() const { return z_order_; }
    int get_tab_order() const { return tab_order_; }
    AnchorMode get_anchor_x() const { return anchor_x_; }
    AnchorMode get_anchor_y() const { return anchor_y_; }
    Point get_position() const { return position_; }
    Point get_size() const { return size_; }
    Point get_skin_position() const { return skin_position_; }
    Point get_skin_size() const { return skin_size_; }
    bool get_gestures() const { return gestures_; }
    bool own_visible() const { return visible_; }
    bool own_enabled() const { return enabled_; }
    int get_timer_id() const { return timer_id_; }

    void set_focus();
    bool has_focus() const;
    bool is_hovered() const;
    bool is_visible() const;
    bool is_enabled() const;
    void set_visible(bool visible);
    void set_enabled(bool enabled);
    void on_owner_visible_changed();
    void on_owner_enabled_changed();
    void invalidate();
    void set_skin_rect(Point pos, Point size);
    void update_rect();
    void start_timer(double seconds);
    void stop_timer();
    // The container clears the id when it stops the timer on unregistering.
    void forget_timer() { timer_id_ = 0; }
    std::wstring translate(const std::wstring& key) const;
    std::wstring translate_or(const std::wstring& key, const std::wstring& def) const;
    static bool is_modifier_down(Key key);

    // Typed skin lookups (key, default); a control of mode 2 has no skin
    // section, so it always gets the default.
    Color get_color_property(const std::wstring& key, const Color& def) const;
    std::wstring get_string_property(const std::wstring& key, const std::wstring& def) const;
    int get_scaled_int_property(const std::wstring& key, int def) const;
    int get_int_property(const std::wstring& key, int def) const;
    Point get_point_property(const std::wstring& key, Point def) const;
    Cursor get_cursor_property(const std::wstring& key, const Cursor& def) const;
    Picture get_picture_property(const std::wstring& key, const Picture& def) const;
    Font get_font_property(const std::wstring& key, const Font& def) const;

    void report_unsupported_count(const std::wstring& key);
    void report_unsupported_string(const std::wstring& key);

    // Shrinks the control's rectangle by two margins (used by text drawing).
    static void inner_box(Point pos, Point size, Point border_min, Point border_max, Point& out_pos, Point& out_size);

protected:
    Listener* forward_target() const override;
    // The (section, control) pair this control's keys are addressed by.
    std::wstring lookup_section() const;
    std::wstring lookup_control() const;

private:
    void load_properties();
    void report_unsupported(const std::wstring& key, const wchar_t* kind);

    int mode_;
    Container* owner_;
    std::wstring name_;
    std::wstring gadget_section_;
    Cursor cursor_;
    int z_order_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool want_focus_ = true;
    AnchorMode anchor_x_ = MIN_SIDE;
    AnchorMode anchor_y_ = MIN_SIDE;
    Point position_;
    Point size_;
    Point skin_position_;
    Point skin_size_;
    Picture focus_picture_;
    int timer_id_ = 0;
    int tab_order_ = 0;
    bool gestures_ = false;
};

// Reads an AnchorMode name; anything else is MIN_SIDE.
AnchorMode anchor_mode_or_min(const std::wstring& text);
// Makes the cursor current (the arrow for an empty cursor).
void apply_cursor(const Cursor& cursor);

}  // namespace skinner
