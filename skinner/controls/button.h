#pragma once
// Skinned push buttons and the check box. A button draws one of six looks
// read from the skin, holds a caption, is pressed by the pointer or by the
// Enter key and reports a completed press as on_click to its owner. What it
// does beyond that on a platform (soft key, window title, title-bar OK,
// closing the form) is its implementation object's (button_impl.h).
#include <array>
#include <memory>
#include <string>

#include "skinner/core/control.h"

namespace skinner {

class ControlButtonImpl;

// The look of one button state.
struct ButtonStyle {
    Picture picture;
    Font font;
    Color colour;
};

// Normal, NormalFocus, Pressed, Highlighted, HighlightedFocus, Disabled.
enum ButtonState {
    kStyleNormal = 0,
    kStyleNormalFocus,
    kStylePressed,
    kStyleHighlighted,
    kStyleHighlightedFocus,
    kStyleDisabled,
    kStyleCount
};
using ButtonStyles = std::array<ButtonStyle, kStyleCount>;

// The style names in set order.
const wchar_t* button_style_name(int state);
// A default style: empty picture, the default font (at the control's skin
// scale) and black.
ButtonStyle default_button_style(const Control& control);
// One style under a key (picture, font and colour under the same key), each
// part defaulting to the fallback's (or a default style's without one).
ButtonStyle load_button_style(const Control& control, const std::wstring& key, const ButtonStyle* fallback);
// A whole set with a key prefix ("" for a button's own set, "Checked" for a
// check box's second set), with the fallbacks between the six styles.
void load_button_styles(const Control& control, const std::wstring& prefix, ButtonStyles& out);

// The Action values of the "Action" key.
enum ButtonAction {
    ACTION_NOTHING = 0,
    ACTION_CAPTION,
    ACTION_BORDER_LEFT,
    ACTION_BORDER_RIGHT,
    ACTION_BORDER_BOTTOM,
    ACTION_BORDER_TOP,
    ACTION_CORNER_BOTTOM_LEFT,
    ACTION_CORNER_BOTTOM_RIGHT,
    ACTION_CORNER_TOP_LEFT,
    ACTION_CORNER_TOP_RIGHT,
    ACTION_BUTTON_CLOSE,
    ACTION_BUTTON_MINIMIZE,
    ACTION_BUTTON_MAXIMIZE,
    ACTION_BUTTON_SYSMENU,
    ACTION_BUTTON_OK,
    ACTION_BUTTON_CANCEL,
    ACTION_BUTTON_YES,
    ACTION_BUTTON_NO_MENU
};
// Exact name -> value; false (out unchanged) for any other text.
bool parse_button_action(const std::wstring& text, int& out);
// LEFT/CENTER/RIGHT and TOP/VCENTER/BOTTOM names; false for any other text.
bool parse_h_alignment(const std::wstring& text, int& out);
bool parse_v_alignment(const std::wstring& text, int& out);

class ControlButtonBase : public Control {
public:
    ControlButtonBase(Container* owner, const std::wstring& name, int mode);
    ~ControlButtonBase() override;

    void on_command(const std::wstring& id) override;
    bool wants_focus() override;
    void on_kill_focus(Control* next) override;
    void on_visible_changed(bool visible) override;
    void on_enabled_changed(bool enabled) override;
    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point p) override;
    void on_mouse_enter() override;
    void on_mouse_move(Point p) override;
    void on_mouse_leave(Control* next) override;
    void on_button_down(Point p, bool double_click) override;
    void on_button_up(Point p, bool double_click) override;
    bool on_key_down(Key key) override;
    bool on_key_up(Key key) override;
    void reload_properties() override;
    // The cancel button: Action BUTTON_CANCEL, else the name "btnCancel";
    // the default button: Action BUTTON_OK, else the name "btnOk" (the names
    // the dialogs answer with). A Yes is never a default.
    int form_key_rank(Key key) override;

    virtual void set_text(const std::wstring& text);
    virtual void click(const ClickInfo& info);
    virtual void notify_pressed_changed(bool pressed);
    virtual const ButtonStyles& get_styles() const { return styles_; }

    void activate();
    bool is_pressed() const { return pressed_by_pointer_ || pressed_by_key_; }
    const std::wstring& get_text() const { return text_; }
    int get_action() const { return action_; }
    int get_h_alignment() const { return h_alignment_; }
    int get_v_alignment() const { return v_alignment_; }
    Point get_border_min() const { return border_min_; }
    Point get_border_max() const { return border_max_; }
    ControlButtonImpl* get_impl() const { return impl_.get(); }
    // The state whose style is drawn now.
    int current_state() const;

    // Platform implementation of a plain button, chosen from Action and platform.
    static ControlButtonImpl* create_impl(ControlButtonBase* button);

protected:
    void load_button_properties();
    // Deletes the implementation first, then installs the new one.
    void replace_impl(ControlButtonImpl* (*factory)(ControlButtonBase*));
    void set_impl(ControlButtonImpl* impl);
    // Sets the shown caption without the check box's bookkeeping.
    void set_shown_text(const std::wstring& text);

    Point border_min_;
    Point border_max_;
    std::unique_ptr<ControlButtonImpl> impl_;
    int action_ = ACTION_NOTHING;
    ButtonStyles styles_;
    int h_alignment_ = 1;
    int v_alignment_ = 1;
    bool pressed_by_pointer_ = false;
    bool pressed_by_key_ = false;
    std::wstring text_;

private:
    void change_press(bool* source, bool value);
};

class ControlButton : public ControlButtonBase {
public:
    ControlButton(Container* owner, const std::wstring& name, int mode);
    void set_want_focus(bool want) override;
    void reload_properties() override;
};

class ControlCheckBox : public ControlButtonBase {
public:
    ControlCheckBox(Container* owner, const std::wstring& name, int mode);
    ~ControlCheckBox() override;

    void reload_properties() override;
    void set_text(const std::wstring& text) override;
    void click(const ClickInfo& info) override;
    const ButtonStyles& get_styles() const override { return checked_ ? checked_styles_ : styles_; }

    virtual void set_checked(bool checked);
    virtual void notify_changed();
    virtual void set_state_text(const std::wstring& text, bool state);

    bool is_checked() const { return checked_; }
    static ControlButtonImpl* create_check_impl(ControlButtonBase* box);

private:
    void load_check_properties();

    std::wstring unchecked_text_;
    std::wstring checked_text_;
    bool checked_ = false;
    ButtonStyles checked_styles_;
};

}  // namespace skinner
