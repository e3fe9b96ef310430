#pragma once
// The controls a form creates in code for its menu: the invisible menu-bar
// control (a form has a bar only while it holds one) and the bar buttons and
// sub-menus that are the form's menu providers.
#include <string>

#include "skinner/core/control.h"
#include "skinner/menus/menu_item.h"

namespace skinner {

class MenuMainButton : public Control, private MenuManager::Item {
public:
    MenuMainButton(Container* owner, const std::wstring& name, const std::wstring& text, int priority,
                   const std::wstring& command_id);
    ~MenuMainButton() override;

    void on_visible_changed(bool visible) override;
    void on_enabled_changed(bool enabled) override;
    void reload_properties() override;

    const std::wstring& get_text() const { return text_; }
    MenuManager::Item* as_provider() { return this; }

protected:
    void get_menu_item(MenuItem& out) override;
    bool is_popup() override { return false; }
    std::wstring get_command_id() override;
    int get_priority() override;

private:
    void translate_caption();

    std::wstring text_;
    bool separator_after_ = false;
    bool checked_ = false;
    int image_index_ = -1;
    std::wstring command_id_;
};

class MenuMainSubMenu : public MenuMainButton {
public:
    using MenuMainButton::MenuMainButton;

protected:
    bool is_popup() override { return true; }
};

class ControlMenuMain : public Control {
public:
    ControlMenuMain(Container* owner, const std::wstring& name, int mode);
    ~ControlMenuMain() override;
    void paint(Canvas&, Point, Point) override {}
    bool hit_test(Point) override { return false; }
};

}  // namespace skinner
