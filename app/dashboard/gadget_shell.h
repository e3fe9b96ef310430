#pragma once
// The control that stands in a tool slot's layout and shows one gadget: it
// paints the gadget over its own rectangle and passes it the pointer, the
// timers, the commands and the menu requests. It does not own the gadget;
// without one it paints nothing, is never hit and ignores everything.
#include <string>

#include "app/dashboard/gadget.h"
#include "skinner/core/control.h"

class GadgetShell : public skinner::Control {
public:
    GadgetShell(skinner::Container* owner, const std::wstring& name, int mode);

    // Shows another gadget (or none): lays it out over the shell and repaints.
    // The gadget shown before is not told; it just stops being shown.
    void set_gadget(Gadget* gadget);
    Gadget* get_gadget() const { return gadget_; }

    void on_command(const std::wstring& id) override;
    void fill_menu(skinner::MenuItem& item) override;
    void on_visible_changed(bool visible) override;
    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    bool hit_test(skinner::Point p) override;
    void on_mouse_move(skinner::Point p) override;
    void on_mouse_leave(skinner::Control* next) override;
    void on_button_down(skinner::Point p, bool double_click) override;
    void on_button_up(skinner::Point p, bool double_click) override;
    void on_context_down(skinner::Point p, bool double_click) override;
    void on_context_up(skinner::Point p, bool double_click) override;
    void dispatch_timer(int id) override;
    void set_rect(skinner::Point pos, skinner::Point size) override;

private:
    Gadget* gadget_ = nullptr;
};
