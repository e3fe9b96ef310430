#pragma once
// What a form window needs of its menu: the menu manager that turns the
// form's providers into the shell's menu bar or soft keys. The menus room
// (skinner/menus/menu_manager.h) holds the managers and makes the one for the
// device.
#include <memory>

#include "platform/core/messages.h"
#include "platform/shell/menubar.h"

namespace skinner {

class Form;

class MenuManagerImpl {
public:
    virtual ~MenuManagerImpl() = default;
    virtual void on_command(Form* form, plat::WParam wp, plat::LParam lp) = 0;
    virtual void on_init_popup(Form* form, plat::WParam menu, plat::LParam lp) = 0;
    virtual void on_hotkey(Form* form, plat::WParam wp, plat::LParam lp) = 0;
    virtual void set_dirty(Form* form) = 0;
    virtual void update(Form* form) = 0;
    virtual void set_visible(Form* form, bool visible) = 0;
    virtual plat::MenuBar bar() const = 0;
};

// The manager of the device kind: soft keys on a Smartphone, else the menu
// bar (with soft keys on newer systems). Defined in the menus room.
std::unique_ptr<MenuManagerImpl> make_menu_manager();

}  // namespace skinner
