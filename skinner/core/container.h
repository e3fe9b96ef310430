#pragma once
// A container of windowless controls: keeps them sorted for painting and hit
// testing, lays them out by their anchors when its size changes, routes
// pointer, key, character and timer events to the right child, tracks the
// focused, hovered and captured child and moves the focus with Tab and the
// arrows. Base of Form, embedded in every panel, base of the gadgets.
#include <memory>
#include <string>
#include <vector>

#include "skinner/core/control.h"
#include "skinner/core/pointer_buttons.h"

namespace skinner {

class Container : public ForwardingListener {
public:
    Container(Form* form, Properties* properties, const std::wstring& section, int mode, Listener* parent_listener);
    ~Container() override;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    virtual void set_focused_child(Control* child);
    virtual bool is_child_focused(const Control* child) const;
    virtual void set_active(bool active);
    virtual void paint(Canvas& canvas, Point dirty_pos, Point dirty_size);
    virtual void on_resize(Point origin, Point size);
    virtual void reload_properties();
    virtual void on_mouse_move(Point p);
    virtual void on_mouse_leave();
    virtual void on_button_down(Point p, bool double_click);
    virtual void on_button_up(Point p, bool double_click);
    virtual void on_context_down(Point p, bool double_click);
    virtual void on_context_up(Point p, bool double_click);
    virtual void on_middle_down(Point p, bool double_click);
    virtual void on_middle_up(Point p, bool double_click);
    virtual void on_pointer_other(Point p, int amount);
    virtual bool on_char(const std::wstring& text);
    virtual bool on_key_down(Key key);
    virtual bool on_key_up(Key key);
    virtual void on_timer(int id);

    void on_focus_request() override;

    void load_properties();
    void create_auto_controls();
    // Deletes the auto-controls, most recent first.
    void destroy_auto_controls();
    void register_control(Control* control);
    void unregister_control(Control* control);
    Control* find_child(const std::wstring& name) const;
    void sort_children();
    bool move_focus(bool forward);
    void relayout();
    void set_geometry(Point origin, Point size);
    Point get_size() const { return size_; }
    Point get_origin() const { return origin_; }
    Point get_design_size() const { return design_size_; }
    Point get_min_size() const;
    bool hit_test_children(Point p) const;
    bool accepts_gestures_at(Point p) const;
    bool focused_has_native_focus() const;
    void set_visible(bool visible);
    void set_enabled(bool enabled);
    bool is_visible() const { return visible_; }
    bool is_enabled() const { return enabled_; }
    bool is_active() const { return active_; }
    void set_section(const std::wstring& name) { section_ = name; }
    const std::wstring& get_section() const { return section_; }
    const std::wstring& get_gadget_section() const { return gadget_section_; }
    int get_mode() const { return mode_; }
    Form* get_form() const { return form_; }
    Properties* get_properties() const { return properties_; }
    Listener* get_parent_listener() const { return parent_listener_; }
    void set_parent_listener(Listener* l) { parent_listener_ = l; }
    const std::vector<Control*>& children() const { return children_; }
    Control* focused_child() const { return focused_; }
    Control* hovered_child() const { return hovered_; }
    Control* captured_child() const { return captured_; }
    Point last_pointer() const { return last_pointer_; }

    int get_int_property(const std::wstring& key, int def) const;
    Point get_point_property(const std::wstring& key, Point def) const;
    Picture get_picture_property(const std::wstring& key, const Picture& def) const;

    // Layout of one child against origin o, size n, design size d (pure).
    static void anchor_layout(AnchorMode ax, AnchorMode ay, Point skin_pos, Point skin_size, Point o, Point n, Point d,
                              Point& pos, Point& size);

protected:
    Listener* forward_target() const override { return parent_listener_; }
    void set_hovered(Control* child);
    void layout_child(Control* child);

private:
    void press(int index, Point p, bool double_click);
    void release(int index, Point p, bool double_click);
    Control* top_child_at(Point p) const;

    Point size_;
    int mode_;
    Properties* properties_;
    std::wstring section_;
    std::wstring gadget_section_;
    Point design_size_;
    Point origin_;
    Point last_pointer_;
    bool visible_ = true;
    bool enabled_ = true;
    Listener* parent_listener_;
    Form* form_;
    std::vector<Control*> children_;
    std::vector<std::unique_ptr<Control>> auto_controls_;
    Control* focused_ = nullptr;
    Control* hovered_ = nullptr;
    Control* captured_ = nullptr;
    PointerButtons pressed_;  // held down for the captured child
    bool active_ = false;
};

// Creates the built-in control of an auto-control kind ("Auto.Button",
// "Auto.Frame", "Auto.Picture", "Auto.Panel"); null for any other kind.
Control* create_auto_control(Container* container, const std::wstring& kind, const std::wstring& name);

// "x y" with optional blanks and signs; false (out unchanged) when either is missing.
bool parse_point(const std::wstring& text, Point& out);
void write_point(std::string& out, Point p);
void write_point(std::wstring& out, Point p);

}  // namespace skinner
