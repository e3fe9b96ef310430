/*
 * Builds the platform half of a skinned button and wires it to the owner's form. create_impl and
 * create_check_impl choose the subclass from the device kind (smartphone or not), the OS, the
 * button's action and, for some cases, its mode and focus wish. Some results only carry the drawn
 * and focusable flags. Others write the form's window title, post WM_CLOSE to it, show the title
 * bar's OK button through a TitleOkHook, or register with the form as a menu provider. A menu
 * provider stays registered while its owner is visible and asks the form to rebuild its menu
 * whenever the owner's text, enabled or checked state changes.
 */
#include "skinner/controls/button_impl.h"

#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "skinner/controls/button.h"
#include "skinner/core/form.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {
// Does nothing when the owner has no form; otherwise it sets the form window's text and refreshes
// the shell after every write.
void set_window_title(ControlButtonBase* owner, const std::wstring& text) {
    Form* f = owner->get_form();
    if (!f) return;
    plat::set_window_text(f->get_window(), text);
    plat::shell_refresh();
}

// Gives a default-constructed Window when the owner has no form, so callers need no null check of
// their own.
plat::Window form_window(ControlButtonBase* owner) {
    Form* f = owner->get_form();
    return f ? f->get_window() : plat::Window{};
}

// The command id is the low word of wParam, so other WM_COMMAND ids are ignored here.
bool is_idok(uint32_t message, plat::WParam wp) {
    return message == plat::WM_COMMAND && plat::low_word(wp) == plat::IDOK;
}
}  // namespace

ControlButtonImplCaptionPocket::ControlButtonImplCaptionPocket(ControlButtonBase* owner)
    : ControlButtonImpl(owner, false, false) {
    // Writes the title once at construction so it matches the owner's current text before any
    // on_text_changed arrives.
    set_window_title(owner, owner->get_text());
}

void ControlButtonImplCaptionPocket::on_text_changed(const std::wstring& text) { set_window_title(owner_, text); }

ControlButtonImplCaptionSmartphone::ControlButtonImplCaptionSmartphone(ControlButtonBase* owner)
    : ControlButtonImpl(owner, false, false) {
    // Inside this constructor the call reaches this class's own override, so the first title write
    // is logged like every later one.
    on_text_changed(owner->get_text());
}

void ControlButtonImplCaptionSmartphone::on_text_changed(const std::wstring& text) {
    ui_log(L"Setting gext of hwnd=" + liba::to_wide(liba::long_to_text(form_window(owner_).value)) + L" to {" + text +
           L"\n");
    set_window_title(owner_, text);
}

// Closes the form through a WM_CLOSE posted to its window rather than by calling the form
// directly.
void ControlButtonImplClosePocket::on_click(const ClickInfo&) {
    ui_log(L"ControlButtonImplClosePocket WM_CLOSE sent\n");
    plat::post_message(form_window(owner_), plat::WM_CLOSE, 0, 0);
}

TitleOkHook::TitleOkHook(ControlButtonBase* owner) : owner_(owner) {
    // Shows the OK button first and then subclasses the same window, so IDOK commands from it
    // reach on_message.
    plat::done_button(form_window(owner), true);
    attach(form_window(owner));
}

TitleOkHook::~TitleOkHook() {
    // Uses the window the hook is attached to, not the owner's current form, to hide the button
    // and detach.
    plat::done_button(get_window(), false);
    detach();
}

plat::LResult TitleOkHook::on_message(uint32_t message, plat::WParam wp, plat::LParam, bool&) {
    // pass_on is left as it is and 0 is returned, so the command still goes on after activating
    // the owner.
    if (is_idok(message, wp)) owner_->activate();
    return 0;
}

namespace {
// Logs and hands the owner back, which lets the log line run inside the member initializer list
// before hook_ is built.
ControlButtonBase* log_ok_pocket(ControlButtonBase* owner, bool solid) {
    ui_log(std::wstring(L"ControlButtonImplOKPocket solid=") + (solid ? L"true" : L"false") + L"\n");
    return owner;
}
}  // namespace

// solid sets both drawn and focusable: ACTION_BUTTON_YES gives a drawn, focusable button,
// ACTION_BUTTON_OK an undrawn, unfocusable one. Either way the title bar shows OK.
ControlButtonImplOKPocket::ControlButtonImplOKPocket(ControlButtonBase* owner, bool solid)
    : ControlButtonImpl(owner, solid, solid), hook_(log_ok_pocket(owner, solid)) {}

// ---------------------------------------------------------------- menu entries

ControlButtonImplMenu::ControlButtonImplMenu(ControlButtonBase* owner, bool drawn, bool focusable,
                                             const std::wstring& menu_id)
    : ControlButtonImpl(owner, drawn, focusable), menu_id_(menu_id) {
    // Only a visible owner registers here; an owner that is hidden at construction registers later
    // through on_visible_changed.
    if (owner->is_visible())
        if (Form* f = owner->get_form()) f->add_menu_provider(this);
}

ControlButtonImplMenu::~ControlButtonImplMenu() {
    // Whatever the visibility history, no dangling entry may remain.
    if (Form* f = owner_->get_form(); Form::is_live(f)) f->remove_menu_provider(this);
}

// Removes before it adds, so a repeated visible=true leaves a single registration, and
// visible=false leaves none.
void ControlButtonImplMenu::on_visible_changed(bool visible) {
    Form* f = owner_->get_form();
    if (!f) return;
    f->remove_menu_provider(this);
    if (visible) f->add_menu_provider(this);
}

void ControlButtonImplMenu::update_menu() {
    // The form rebuilds its menu, which calls get_menu_item again and picks up the new text,
    // enabled or checked state.
    if (Form* f = owner_->get_form()) f->update_menu();
}

void ControlButtonImplMenu::on_text_changed(const std::wstring&) { update_menu(); }
void ControlButtonImplMenu::on_enabled_changed(bool) { update_menu(); }
void ControlButtonImplMenu::on_checked_changed(bool) { update_menu(); }

void ControlButtonImplMenu::get_menu_item(MenuItem& out) {
    // The entry is rebuilt from scratch, with the owner's name as its id and its text as the
    // label. The owner becomes the listener, so choosing the entry goes back to the button.
    out = MenuItem(owner_->get_name(), owner_->get_text());
    out.enabled = owner_->is_enabled();
    out.listener = owner_;
}

// Example: an owner at z-order 3 gets priority 1000003.
int ControlButtonImplMenu::get_priority() { return owner_->get_z_order() + 1000000; }

ControlButtonImplMenu5PocketOK::ControlButtonImplMenu5PocketOK(ControlButtonBase* owner, bool solid)
    : ControlButtonImplMenu5Pocket(owner, solid, solid, kSmartphoneOk), hook_(owner) {}

// Shares its menu registration with its base but has an empty command id; a click closes the form
// like the Pocket variant.
void ControlButtonCloseSmartphone::on_click(const ClickInfo&) {
    ui_log(L"ControlButtonCloseSmartphone WM_CLOSE sent\n");
    plat::post_message(form_window(owner_), plat::WM_CLOSE, 0, 0);
}

ControlCheckBoxImplMenuSmartphone::ControlCheckBoxImplMenuSmartphone(ControlCheckBox* box)
    : ControlButtonImplMenuSmartphone(box, L""), box_(box) {}

void ControlCheckBoxImplMenuSmartphone::get_menu_item(MenuItem& out) {
    // Takes the base entry and adds only the check mark, which on_checked_changed keeps current by
    // rebuilding the menu.
    ControlButtonImplMenu::get_menu_item(out);
    out.checked = box_->is_checked();
}

// ---------------------------------------------------------------- factories

ControlButtonImpl* ControlButtonBase::create_impl(ControlButtonBase* b) {
    // On a smartphone most actions become menu entries or inert impls. Elsewhere actions map to
    // drawn, focusable impls, with newer OSes getting menu-bar entries for OK, YES and CANCEL.
    const int action = b->get_action();
    if (is_smartphone()) {
        switch (action) {
            case ACTION_NOTHING:
                // Control::wants_focus is called by qualification, so an override in the button
                // classes is bypassed. Only a normal-mode button that wants focus becomes an
                // unnamed menu entry.
                if (b->get_mode() == kModeNormal && b->Control::wants_focus())
                    return new ControlButtonImplMenuSmartphone(b, L"");
                return new ControlButtonImpl(b, true, false);
            case ACTION_CAPTION: return new ControlButtonImplCaptionSmartphone(b);
            case ACTION_BUTTON_CLOSE: return new ControlButtonCloseSmartphone(b);
            case ACTION_BUTTON_OK:
            // OK and YES give the same kSmartphoneOk entry; the two are told apart only on the
            // non-smartphone path.
            case ACTION_BUTTON_YES: return new ControlButtonImplMenuSmartphone(b, kSmartphoneOk);
            case ACTION_BUTTON_CANCEL: return new ControlButtonImplMenuSmartphone(b, kSmartphoneMenu);
            case ACTION_BUTTON_NO_MENU: return new ControlButtonImpl(b, true, true);
            default: return new ControlButtonImpl(b, false, false);  // borders, corners, min/max, sysmenu
        }
    }
    switch (action) {
        case ACTION_CAPTION: return new ControlButtonImplCaptionPocket(b);
        case ACTION_BUTTON_CLOSE: return new ControlButtonImplClosePocket(b);
        case ACTION_BUTTON_OK:
        case ACTION_BUTTON_YES: {
            // Example: ACTION_BUTTON_OK gives solid=false, so on a newer OS the result is a
            // Menu5PocketOK that is neither drawn nor focusable but still shows the title-bar OK.
            const bool solid = action == ACTION_BUTTON_YES;
            if (is_newer_os()) return new ControlButtonImplMenu5PocketOK(b, solid);
            return new ControlButtonImplOKPocket(b, solid);
        }
        case ACTION_BUTTON_CANCEL:
            if (is_newer_os()) return new ControlButtonImplMenu5Pocket(b, true, true, kSmartphoneMenu);
            return new ControlButtonImpl(b, true, true);
        case ACTION_NOTHING:
        case ACTION_BUTTON_MINIMIZE:
        case ACTION_BUTTON_MAXIMIZE:
        case ACTION_BUTTON_NO_MENU: return new ControlButtonImpl(b, true, true);
        default: return new ControlButtonImpl(b, false, false);  // borders, corners, sysmenu
    }
}

ControlButtonImpl* ControlCheckBox::create_check_impl(ControlButtonBase* b) {
    // The cast assumes the caller passes a ControlCheckBox; nothing here checks it.
    auto* box = static_cast<ControlCheckBox*>(b);
    // ACTION_BUTTON_NO_MENU keeps a smartphone check box out of the menu and makes it a drawn,
    // focusable control.
    if (is_smartphone() && b->get_action() != ACTION_BUTTON_NO_MENU) {
        if (b->get_mode() == kModeNormal && b->Control::wants_focus())
            return new ControlCheckBoxImplMenuSmartphone(box);
        return new ControlButtonImpl(b, true, false);
    }
    return new ControlButtonImpl(b, true, true);
}

}  // namespace skinner
