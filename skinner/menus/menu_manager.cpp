/*
 * Creates the menu manager that suits the device and implements both kinds. The Pocket PC manager
 * fills a shell menu bar with one button per provider, or with two soft-key buttons. It keeps
 * tables from native command id to entry id and listener, and fills drop-downs only as they open.
 * The Smartphone manager shows two soft-key captions, builds a key's menu afresh on each press and
 * turns Back into Escape and Backspace. Both rebuild in update only after set_dirty or
 * set_visible(true).
 */
#include "skinner/menus/menu_manager.h"

#include "platform/core/input.h"
#include "platform/core/window.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/menus/popup_menu.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {
std::wstring num(long v) { return liba::to_wide(liba::long_to_text(v)); }
// Native commands begin here; the tables are padded with this many empty slots so a command id
// indexes them directly.
constexpr int kFirstCommand = 100;
}  // namespace

std::unique_ptr<MenuManagerImpl> make_menu_manager() {
    if (is_smartphone()) return std::make_unique<MenuManagerImplSmartphone>();
    return std::make_unique<MenuManagerImplPocket>(is_newer_os());
}

// ---------------------------------------------------------------- Pocket PC

MenuManagerImplPocket::MenuManagerImplPocket(bool soft_keys) : soft_keys_(soft_keys) {
    command_ids_.assign(kFirstCommand, std::wstring());
    command_listeners_.assign(kFirstCommand, nullptr);
}

MenuManagerImplPocket::~MenuManagerImplPocket() {
    if (bar_) plat::menubar_destroy(bar_);
}

void MenuManagerImplPocket::set_visible(Form*, bool visible) {
    // Showing marks the bar dirty, so the next update rebuilds its buttons.
    if (visible) dirty_ = true;
    if (bar_ && plat::is_menubar(bar_)) {
        ui_log(std::wstring(L"MenuManagerImplPocket::set_visible=") + (visible ? L"true" : L"false") + L"\n");
        plat::menubar_show(bar_, visible);
    }
}

void MenuManagerImplPocket::build(Form* form) {
    // A live bar is reused and a stale handle is dropped. No bar is made while the window is
    // hidden, so update returns early until a later set_visible(true) marks it dirty again.
    if (bar_ && plat::is_menubar(bar_)) return;
    bar_ = 0;
    if (!plat::is_visible(form->get_window())) return;
    ui_log(L"MenuManagerImplPocket::build() creating\n");
    bar_ = plat::menubar_create(form->get_window(), soft_keys_);
    if (!bar_) {
        ui_log(L"ERROR: SHCreateMenuBar failed\n");
        return;
    }
    if (soft_keys_) ui_log(L"MenuManagerImplPocket::build() creating softbuttons\n");
    clear_buttons();
}

void MenuManagerImplPocket::clear_buttons() {
    if (!bar_) return;
    const int n = plat::menubar_button_count(bar_);
    // Deleting index 0 n times empties the bar, since each deletion shifts the rest down.
    for (int i = 0; i < n; ++i) plat::menubar_delete_button(bar_, 0);
    command_ids_.assign(kFirstCommand, std::wstring());
    command_listeners_.assign(kFirstCommand, nullptr);
    button_id_count_ = kFirstCommand;
}

// The button's command is the table's next index: after clear_buttons the first button gets 100
// and the next 101. A separator goes in only when more buttons follow, and it takes no command.
void MenuManagerImplPocket::add_button(const MenuItem& entry, bool popup, bool more_follow, int& position) {
    ui_log(L"wince_bug_resource_id=" + num(entry.image_index) + L" text=" + entry.text + L" id=" + entry.id + L"\n");
    if (entry.image_index >= 0)
        ui_log(L"ERROR: invalid toolbar image requested. wince_bug_resource_id=" + num(entry.image_index) + L"\n");
    plat::BarButton b;
    for (wchar_t c : entry.text)
        if (c != L'&') b.text += c;
    b.enabled = entry.enabled;
    b.command = command_ids_.size();
    command_ids_.push_back(entry.id);
    command_listeners_.push_back(entry.listener);
    // The drop-down starts empty and is filled by on_init_popup when it opens.
    if (popup) b.popup = plat::create_popup_menu();
    plat::menubar_insert_button(bar_, position++, b);
    if (entry.separator_after && more_follow) {
        plat::BarButton sep;
        sep.separator = true;
        plat::menubar_insert_button(bar_, position++, sep);
    }
}

void MenuManagerImplPocket::update(Form* form) {
    // The flag is cleared before building, so a failed build is not retried until something marks
    // the bar dirty again.
    if (!dirty_) return;
    dirty_ = false;
    build(form);
    if (!bar_) return;
    clear_buttons();
    int position = 0;
    const ProviderList list = form->menu_providers();
    if (!soft_keys_) {
        for (size_t i = 0; i < list.size(); ++i) {
            MenuItem entry;
            list[i]->get_menu_item(entry);
            // Separators take no command, so provider i gets command 100 + i, which on_init_popup
            // maps back to the list index.
            add_button(entry, list[i]->is_popup(), i + 1 != list.size(), position);
        }
    } else {
        // With soft keys the bar has two buttons, left 100 and right 101. Each is a drop-down only
        // when its key has children.
        MenuItem left(L"#FakeId#", L""), right(L"#FakeId#", L"");
        build_left_soft_key(list, left, form->translator());
        build_right_soft_key(list, right, form->translator());
        add_button(left, !left.children.empty(), false, position);
        add_button(right, !right.children.empty(), false, position);
    }
    button_id_count_ = static_cast<int>(command_ids_.size());
}

void MenuManagerImplPocket::on_command(Form*, plat::WParam wp, plat::LParam) {
    const uintptr_t id = wp;
    // Bar buttons and drop-down entries both pass; anything below 100 or past the table is
    // ignored.
    if (id < static_cast<uintptr_t>(kFirstCommand) || id >= command_ids_.size()) return;
    Listener* l = command_listeners_[id];
    const std::wstring command = command_ids_[id];
    // An entry without a listener (the empty left key) has nobody to tell.
    if (l) l->on_command(command);
}

void MenuManagerImplPocket::on_init_popup(Form* form, plat::WParam menu_param, plat::LParam lp) {
    // The low word of lp is the command of the button whose drop-down is opening.
    const int id = static_cast<int>(plat::low_word(static_cast<uintptr_t>(lp)));
    if (id < kFirstCommand || id >= button_id_count_) return;
    // Truncating to the bar's commands drops the previous drop-down's ids, so the table does not
    // grow with each opening and new entries start at button_id_count_.
    command_ids_.resize(static_cast<size_t>(button_id_count_));
    command_listeners_.resize(static_cast<size_t>(button_id_count_));
    const plat::Menu menu = static_cast<plat::Menu>(menu_param);
    while (plat::delete_menu_at(menu, 0)) {}
    MenuItem root(L"#FakeId#", L"");
    if (soft_keys_) {
        if (id == kFirstCommand)
            build_left_soft_key(form->menu_providers(), root, form->translator());
        else
            build_right_soft_key(form->menu_providers(), root, form->translator());
    } else {
        const ProviderList& list = form->menu_providers();
        const size_t index = static_cast<size_t>(id - kFirstCommand);
        // The list may have shrunk since the bar was filled.
        if (index >= list.size()) return;
        list[index]->get_menu_item(root);
        // Other providers whose entry id matches this one add their entries to it.
        collect_popup_items(list, root);
    }
    build_native_menu(root, menu, command_ids_, &command_listeners_);
}

// ---------------------------------------------------------------- Smartphone

MenuManagerImplSmartphone::~MenuManagerImplSmartphone() {
    if (bar_) plat::menubar_destroy(bar_);
}

void MenuManagerImplSmartphone::set_visible(Form*, bool visible) {
    if (visible) dirty_ = true;
    if (bar_ && plat::is_menubar(bar_)) plat::menubar_show(bar_, visible);
}

void MenuManagerImplSmartphone::build(Form* form) {
    if (bar_ && plat::is_menubar(bar_)) return;
    bar_ = 0;
    if (!plat::is_visible(form->get_window())) return;
    // The Smartphone bar always uses soft keys: two buttons with the fixed left and right
    // commands, disabled until update sets their captions, and Back overridden.
    bar_ = plat::menubar_create(form->get_window(), true);
    if (!bar_) return;
    for (uintptr_t cmd : {plat::SOFTKEY_LEFT_COMMAND, plat::SOFTKEY_RIGHT_COMMAND}) {
        plat::BarButton b;
        b.command = cmd;
        b.enabled = false;
        plat::menubar_insert_button(bar_, plat::menubar_button_count(bar_), b);
    }
    plat::menubar_override_back(bar_, true);
}

void MenuManagerImplSmartphone::update(Form* form) {
    if (!dirty_) return;
    dirty_ = false;
    build(form);
    if (!bar_) return;
    // Only the captions are set here; each key's menu is built when it is pressed.
    MenuItem left(L"#FakeIdSoft1#", L""), right(L"#FakeIdSoft2#", L"");
    build_left_soft_key(form->menu_providers(), left, form->translator());
    build_right_soft_key(form->menu_providers(), right, form->translator());
    plat::menubar_set_button(bar_, plat::SOFTKEY_LEFT_COMMAND, left.text, true);
    plat::menubar_set_button(bar_, plat::SOFTKEY_RIGHT_COMMAND, right.text, true);
}

void MenuManagerImplSmartphone::on_command(Form* form, plat::WParam wp, plat::LParam) {
    const bool is_left = wp == plat::SOFTKEY_LEFT_COMMAND;
    if (!is_left && wp != plat::SOFTKEY_RIGHT_COMMAND) return;
    MenuItem root(L"#FakeId#", L"");
    if (is_left)
        build_left_soft_key(form->menu_providers(), root, form->translator());
    else
        build_right_soft_key(form->menu_providers(), root, form->translator());
    // A key without children acts as one command, sent only when it is enabled and has a listener.
    if (root.children.empty()) {
        if (root.listener && root.enabled) root.listener->on_command(root.id);
        return;
    }
    Point origin, size;
    // The menu opens at the work area's bottom corner on the key's side: x 0 aligned left for the
    // left key, x = width aligned right for the right key, bottom-aligned at y = height + 1.
    get_work_area(origin, size, true);
    Listener* chosen_listener = nullptr;
    const std::wstring chosen = show_popup_menu(form, root, Point{is_left ? 0 : size.x, size.y + 1},
                                                is_left ? LEFT : RIGHT, BOTTOM, &chosen_listener);
    // A dismissed menu returns an empty id, and nothing is sent.
    if (!chosen.empty() && chosen_listener) chosen_listener->on_command(chosen);
}

void MenuManagerImplSmartphone::on_hotkey(Form* form, plat::WParam, plat::LParam lp) {
    if (plat::high_word(static_cast<uintptr_t>(lp)) != static_cast<uint32_t>(plat::VK_TBACK)) return;
    // The edit control draws itself on every profile: Back reaches it as
    // Escape then Backspace like any other control.
    if (plat::low_word(static_cast<uintptr_t>(lp)) & plat::MOD_KEYUP) {
        form->on_key_up(Esc);
        form->on_key_up(Backspace);
        // On release, navigation back happens only if the matching press went unhandled.
        if (want_to_go_back_) {
            want_to_go_back_ = false;
            ui_log(L"SHSendBackToFocusWindow\n");
            plat::navigate_back();
        }
        return;
    }
    // Both keys are sent even when the first is handled. An unhandled Back on a form without a
    // parent form arms navigation for the key-up.
    const bool a = form->on_key_down(Esc);
    const bool b = form->on_key_down(Backspace);
    if (!a && !b && !form->get_parent_form()) {
        ui_log(L"want_to_go_back = true\n");
        want_to_go_back_ = true;
    }
}

}  // namespace skinner
