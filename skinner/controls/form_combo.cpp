/*
 * Creates the unactivated pop-up window for a drop-down. It places the window at the parent's
 * client position converted to screen coordinates, shows it without activating it, and then gives
 * it the focus and the pointer capture.
 */
#include "skinner/controls/form_combo.h"

#include "skinner/core/form_impl.h"
#include "skinner/core/ui_support.h"

namespace skinner {

FormImpl* FormCombo::make_impl(Form* parent, Point position, Point size) {
    const plat::Window owner = parent ? parent->get_window() : plat::Window{};
    // Without an owner window the position is already taken as screen coordinates.
    const plat::Point screen = owner ? plat::client_to_screen(owner, plat::Point{position.x, position.y})
                                     : plat::Point{position.x, position.y};
    plat::WindowDesc d;
    d.class_name = L"STATIC";
    d.ex_style = plat::WS_EX_TOOLWINDOW | plat::WS_EX_NOACTIVATE;
    d.style = plat::WS_POPUP;
    d.x = screen.x;
    d.y = screen.y;
    d.width = size.x;
    d.height = size.y;
    d.owner = owner;
    return new FormImpl(plat::create_window(d));
}

FormCombo::FormCombo(Form* parent, Properties* properties, const std::wstring& section, Listener* parent_listener,
                     Point position, Point size)
    : Form(make_impl(parent, position, size), parent, properties, section, parent_listener) {
    // The first layout runs at the full size before the window is shown.
    ui_log(L"FormCombo::FormCombo 1\n");
    on_resize(Point{0, 0}, size);
    ui_log(L"FormCombo::FormCombo 2\n");
    const plat::Window w = get_window();
    plat::show_window(w, plat::SW_SHOWNA);
    plat::set_focus(w);
    plat::set_capture(w);
    ui_log(L"FormCombo::FormCombo 3\n");
}

// Closing is never refused.
bool FormCombo::can_close() {
    ui_log(L"FormCombo::can_close 1\n");
    return true;
}

}  // namespace skinner
