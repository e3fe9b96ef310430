/*
 * Bar buttons and sub-menus add themselves to their form's menu providers when built and leave on
 * destruction. While alive, each one hands the menu manager a fresh entry on every request. Each
 * asks the form to rebuild its menu when its visibility, enabled state or caption changes. The
 * menu-bar control only registers and unregisters with the form.
 */
#include "skinner/menus/menu_main.h"

#include "skinner/core/form.h"

namespace skinner {

MenuMainButton::MenuMainButton(Container* owner, const std::wstring& name, const std::wstring& text, int priority,
                               const std::wstring& command_id)
    : Control(owner, name, kModeNoSkin), text_(text), command_id_(command_id) {
    set_z_order(priority);
    set_want_focus(false);
    translate_caption();
    if (Form* f = get_form()) f->add_menu_provider(this);
}

MenuMainButton::~MenuMainButton() {
    if (Form* f = get_form()) f->remove_menu_provider(this);
}

void MenuMainButton::translate_caption() {
    if (!text_.empty()) text_ = translate_or(get_name(), text_);
}

// Each call overwrites out with a childless entry whose listener is the button, so a chosen
// command comes back to it.
void MenuMainButton::get_menu_item(MenuItem& out) {
    out = MenuItem(get_name(), text_);
    out.listener = this;
    out.enabled = is_enabled();
    out.separator_after = separator_after_;
    out.checked = checked_;
    out.image_index = image_index_;
}

// An empty command id falls back to the control's name.
std::wstring MenuMainButton::get_command_id() { return command_id_.empty() ? get_name() : command_id_; }
int MenuMainButton::get_priority() { return get_z_order(); }

// Hiding drops the button from the providers.
void MenuMainButton::on_visible_changed(bool visible) {
    Form* f = get_form();
    if (!f) return;
    // Never listed twice through show/show.
    f->remove_menu_provider(this);
    if (visible) f->add_menu_provider(this);
}

void MenuMainButton::on_enabled_changed(bool) {
    if (Form* f = get_form()) f->update_menu();
}

void MenuMainButton::reload_properties() {
    translate_caption();
    if (Form* f = get_form()) f->update_menu();
}

ControlMenuMain::ControlMenuMain(Container* owner, const std::wstring& name, int mode) : Control(owner, name, mode) {
    set_want_focus(false);
    if (Form* f = get_form()) f->register_menu_main(this);
}

ControlMenuMain::~ControlMenuMain() {
    if (Form* f = get_form()) f->unregister_menu_main(this);
}

}  // namespace skinner
