#pragma once
// A control that carries a whole container of child controls, built from a
// skin section of its own ("FormTemplate"), so a block of skinned controls
// defined once can be placed on any form or inside another panel. Everything
// the panel receives goes on to the embedded container; everything the
// children report goes on to the panel's owner.
#include <string>

#include "skinner/core/container.h"
#include "skinner/core/control.h"

namespace skinner {

class ControlPanel : public Control {
public:
    ControlPanel(Container* owner, const std::wstring& name, int mode, Properties* properties = nullptr);
    ~ControlPanel() override;

    void on_focus_request() override;
    bool has_native_focus() override;
    void on_focus() override;
    void on_kill_focus(Control* next) override;
    void on_visible_changed(bool visible) override;
    bool accepts_gestures(Point p) override;
    void on_enabled_changed(bool enabled) override;
    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point p) override;
    void on_mouse_move(Point p) override { container_.on_mouse_move(p); }
    void on_mouse_leave(Control*) override { container_.on_mouse_leave(); }
    void on_button_down(Point p, bool d) override { container_.on_button_down(p, d); }
    void on_button_up(Point p, bool d) override { container_.on_button_up(p, d); }
    void on_context_down(Point p, bool d) override { container_.on_context_down(p, d); }
    void on_context_up(Point p, bool d) override { container_.on_context_up(p, d); }
    void on_middle_down(Point p, bool d) override { container_.on_middle_down(p, d); }
    void on_middle_up(Point p, bool d) override { container_.on_middle_up(p, d); }
    void on_pointer_other(Point p, int amount) override { container_.on_pointer_other(p, amount); }
    bool on_char(const std::wstring& text) override { return container_.on_char(text); }
    bool on_key_down(Key key) override { return container_.on_key_down(key); }
    bool on_key_up(Key key) override { return container_.on_key_up(key); }
    void dispatch_timer(int id) override;
    void set_rect(Point pos, Point size) override;
    Point get_min_size() override;
    void reload_properties() override;
    Container* get_container() override { return &container_; }

    // Sets the rectangle and stores the container's geometry without laying
    // the children out (panels that place their parts themselves).
    void set_rect_without_layout(Point pos, Point size);
    const Picture& get_background() const { return background; }

protected:
    void load_panel_properties();

    Container container_;
    Picture background;
};

}  // namespace skinner
