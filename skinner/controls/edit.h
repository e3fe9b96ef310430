#pragma once
// The one-line text field: text, a selection with a blinking caret, skinned
// looks, keys, typed text, the clipboard and a context menu. The edit is
// drawn by the framework itself on every device kind (there is no native edit
// window); it reports every text change (Listener::on_text_changed) and a
// completed tap (Listener::on_click) to its owner.
#include <memory>
#include <string>
#include <vector>

#include "skinner/core/control.h"

namespace skinner {

// The platform part of an edit. Only the self-drawn implementation exists
// here; the hooks stay so a device with a native field can plug one in.
class ControlEditImpl {
public:
    virtual ~ControlEditImpl() = default;
    virtual void set_input_mode(const std::wstring&) {}
    virtual void set_text(const std::wstring&) {}
    virtual bool take_focus() { return false; }
    virtual void set_selection(int, int) {}
    virtual void set_readonly(bool) {}
    virtual void set_shown(bool) {}
    virtual void select_all_and_focus() {}
    virtual void set_focus_if_activated() {}
    virtual void set_rect(Point, Point) {}
    bool self_drawn = true;
};

class ControlEdit : public Control {
public:
    ControlEdit(Container* owner, const std::wstring& name, int mode);
    ~ControlEdit() override;

    bool has_native_focus() override;
    void on_focus() override;
    void on_kill_focus(Control* next) override;
    void on_visible_changed(bool visible) override;
    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point p) override;
    void on_mouse_enter() override { invalidate(); }
    void on_mouse_move(Point p) override;
    void on_mouse_leave(Control*) override { invalidate(); }
    void on_button_down(Point p, bool double_click) override;
    void on_button_up(Point p, bool flag) override;
    void on_context_down(Point, bool) override {}
    void on_context_up(Point p, bool) override;
    bool on_char(const std::wstring& text) override;
    bool on_key_down(Key key) override;
    void on_timer() override;
    void set_rect(Point pos, Point size) override;
    void reload_properties() override;

    virtual void notify_text_changed();
    virtual void click(const ClickInfo& info);
    virtual std::unique_ptr<ControlEditImpl> create_impl();

    std::wstring get_text() const { return text_; }
    void set_text(const std::wstring& text);
    // Both ends are bounded to 0..length.
    void set_selection(int start, int end);
    int get_selection_start() const { return selection_start_; }
    int get_caret() const { return caret_; }
    void delete_selection();
    void insert_text(const std::wstring& t);
    void copy_selection();
    void paste();
    // The context menu at a point (form coordinates); runs the chosen entry.
    void show_context_menu(Point at);
    // The character index under a point (from the last paint's measures).
    int index_at(Point p) const;
    bool caret_visible() const;
    int get_scroll_offset() const { return scroll_offset_; }
    bool is_pressed() const { return pressed_; }

private:
    void load_properties();
    const Picture& state_picture() const;
    const Font& state_font() const;
    // The width of the first n characters (measured with the state font).
    int prefix_width(int n) const;
    void rebuild_char_edges();
    void select_word_at_caret();
    void move_caret_left(bool ctrl, bool shift);
    void move_caret_right(bool ctrl, bool shift);

    std::unique_ptr<ControlEditImpl> impl_;
    Picture normal_picture_, highlighted_picture_, disabled_picture_, selection_picture_;
    Picture normal_focused_picture_, highlighted_focused_picture_;
    Font normal_font_, disabled_font_;
    Color normal_colour_, disabled_colour_, selection_colour_, selection_focused_colour_;
    Point press_point_{0, 0};
    std::wstring text_;
    int selection_start_ = 0;
    int caret_ = 0;
    int blink_counter_ = 0;
    int blink_period_ = 10;
    int caret_width_ = 0;
    Point border_min_{0, 0}, border_max_{0, 0};
    bool pressed_ = false;
    int scroll_offset_ = 0;
    std::vector<int> char_right_edges_;
};

// Removes the characters below 32 (line breaks, tabs, controls) from pasted text.
std::wstring filter_pasted_text(const std::wstring& text);

}  // namespace skinner
