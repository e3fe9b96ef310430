#pragma once
// The menu manager of a form window: turns the form's menu providers into
// the shell's menu bar (Pocket PC, with or without soft keys) or the
// Smartphone's two soft keys, rebuilds it when marked dirty, fills drop-down
// menus when they open and maps the bar's commands back to entry ids.
#include <string>
#include <vector>

#include "platform/core/messages.h"
#include "platform/shell/menubar.h"
#include "skinner/core/form_menu.h"
#include "skinner/menus/menu_item.h"

namespace skinner {

class MenuManagerImplPocket : public MenuManagerImpl {
public:
    explicit MenuManagerImplPocket(bool soft_keys);
    ~MenuManagerImplPocket() override;
    void on_command(Form* form, plat::WParam wp, plat::LParam lp) override;
    void on_init_popup(Form* form, plat::WParam menu, plat::LParam lp) override;
    void on_hotkey(Form*, plat::WParam, plat::LParam) override {}
    void set_dirty(Form*) override { dirty_ = true; }
    void update(Form* form) override;
    void set_visible(Form* form, bool visible) override;
    plat::MenuBar bar() const override { return bar_; }

    void build(Form* form);
    void clear_buttons();
    void add_button(const MenuItem& entry, bool popup, bool more_follow, int& position);
    const std::vector<std::wstring>& command_ids() const { return command_ids_; }
    int button_id_count() const { return button_id_count_; }

private:
    plat::MenuBar bar_ = 0;
    std::vector<std::wstring> command_ids_;
    std::vector<Listener*> command_listeners_;
    int button_id_count_ = 100;
    bool soft_keys_;
    bool dirty_ = false;
};

class MenuManagerImplSmartphone : public MenuManagerImpl {
public:
    MenuManagerImplSmartphone() = default;
    ~MenuManagerImplSmartphone() override;
    void on_command(Form* form, plat::WParam wp, plat::LParam lp) override;
    void on_init_popup(Form*, plat::WParam, plat::LParam) override {}
    void on_hotkey(Form* form, plat::WParam wp, plat::LParam lp) override;
    void set_dirty(Form*) override { dirty_ = true; }
    void update(Form* form) override;
    void set_visible(Form* form, bool visible) override;
    plat::MenuBar bar() const override { return bar_; }

    void build(Form* form);
    bool want_to_go_back() const { return want_to_go_back_; }

private:
    plat::MenuBar bar_ = 0;
    bool dirty_ = false;
    bool want_to_go_back_ = false;
};

}  // namespace skinner
