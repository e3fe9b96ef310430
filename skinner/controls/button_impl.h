/*
 * ControlButtonImpl keeps a non-owning owner pointer and two flags fixed at construction, plus
 * empty hooks that the owner calls as its state changes. Subclasses override only the hooks they
 * need, and kind() names the concrete class. The menu subclasses also implement MenuManager::Item,
 * so the form can query them for an entry, a command id and a priority. TitleOkHook is a member,
 * not a base, so the title-bar OK button shows exactly as long as the impl holding it lives.
 */
#pragma once
// The platform part of a skinned button: whether it is drawn and focusable,
// whether it becomes a soft-key or menu-bar entry, writes the window title,
// shows the title-bar OK button or closes the form.
#include <string>

#include "skinner/core/form_impl.h"
#include "skinner/core/listener.h"
#include "skinner/menus/menu_item.h"

namespace skinner {

class ControlButtonBase;
class ControlCheckBox;

// The base impl is inert: every hook does nothing and only the drawn and focusable flags matter.
class ControlButtonImpl {
public:
    // The owner is neither owned nor deleted here. Subclass destructors still use it, so it must
    // outlive the impl.
    ControlButtonImpl(ControlButtonBase* owner, bool drawn, bool focusable)
        : owner_(owner), drawn_(drawn), focusable_(focusable) {}
    virtual ~ControlButtonImpl() = default;
    // Instances are made with new by the factories and cannot be copied.
    ControlButtonImpl(const ControlButtonImpl&) = delete;
    ControlButtonImpl& operator=(const ControlButtonImpl&) = delete;

    // Each hook below defaults to a no-op.
    virtual void on_text_changed(const std::wstring&) {}
    virtual void on_visible_changed(bool) {}
    virtual void on_enabled_changed(bool) {}
    virtual void on_checked_changed(bool) {}
    virtual void on_click(const ClickInfo&) {}
    virtual void on_button_down(Point, bool) {}
    virtual void on_mouse_move(Point) {}
    virtual void on_button_up(Point, bool) {}

    // Both flags are fixed at construction by the factory and never change afterwards.
    bool drawn() const { return drawn_; }
    bool focusable() const { return focusable_; }
    ControlButtonBase* owner() const { return owner_; }
    // The class's name (tests and traces).
    virtual const char* kind() const { return "inert"; }

protected:
    ControlButtonBase* owner_;
    bool drawn_;
    bool focusable_;
};

// Neither drawn nor focusable; it only mirrors the owner's text into the form's window title.
class ControlButtonImplCaptionPocket : public ControlButtonImpl {
public:
    explicit ControlButtonImplCaptionPocket(ControlButtonBase* owner);
    void on_text_changed(const std::wstring& text) override;
    const char* kind() const override { return "CaptionPocket"; }
};

// Same title mirroring as the Pocket variant, with a log line on each change.
class ControlButtonImplCaptionSmartphone : public ControlButtonImpl {
public:
    explicit ControlButtonImplCaptionSmartphone(ControlButtonBase* owner);
    void on_text_changed(const std::wstring& text) override;
    const char* kind() const override { return "CaptionSmartphone"; }
};

class ControlButtonImplClosePocket : public ControlButtonImpl {
public:
    // Drawn and focusable; a click closes the form.
    explicit ControlButtonImplClosePocket(ControlButtonBase* owner) : ControlButtonImpl(owner, true, true) {}
    void on_click(const ClickInfo& info) override;
    const char* kind() const override { return "ClosePocket"; }
};

// Shows the title bar's OK button for the owner's form while it lives; the
// button's IDOK command activates the owner button (the message goes on).
class TitleOkHook : public ControlSubclass {
public:
    // Expects the owner's form to exist, since the window it attaches to comes from that form.
    explicit TitleOkHook(ControlButtonBase* owner);
    ~TitleOkHook() override;
    // Reacts only to WM_COMMAND with IDOK; every message goes on.
    plat::LResult on_message(uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on) override;

private:
    // The button activated when the title bar's OK is pressed.
    ControlButtonBase* owner_;
};

class ControlButtonImplOKPocket : public ControlButtonImpl {
public:
    ControlButtonImplOKPocket(ControlButtonBase* owner, bool solid);
    const char* kind() const override { return "OKPocket"; }

private:
    // Built after the ControlButtonImpl base and destroyed before it, so owner_ is still valid
    // while the hook detaches.
    TitleOkHook hook_;
};

// A button that is an entry of the soft keys or the menu bar.
class ControlButtonImplMenu : public ControlButtonImpl, public MenuManager::Item {
public:
    // Registers with the owner's form only if the owner is visible now.
    ControlButtonImplMenu(ControlButtonBase* owner, bool drawn, bool focusable, const std::wstring& menu_id);
    // Unregisters only when Form::is_live says the form still exists.
    ~ControlButtonImplMenu() override;
    void on_visible_changed(bool visible) override;
    void on_text_changed(const std::wstring&) override;
    void on_enabled_changed(bool) override;
    void on_checked_changed(bool) override;

    void get_menu_item(MenuItem& out) override;
    // Each button is a single entry, never a submenu.
    bool is_popup() override { return false; }
    // May be empty, as for ControlButtonCloseSmartphone and ACTION_NOTHING entries.
    std::wstring get_command_id() override { return menu_id_; }
    // Priority follows the owner's z-order, offset by a fixed amount.
    int get_priority() override;

protected:
    void update_menu();
    // Fixed at construction; decides which soft key or menu slot the entry stands for.
    std::wstring menu_id_;
};

// Adds nothing to the menu behaviour but its own kind name, which lets tests see the newer-OS
// path.
class ControlButtonImplMenu5Pocket : public ControlButtonImplMenu {
public:
    ControlButtonImplMenu5Pocket(ControlButtonBase* owner, bool drawn, bool focusable, const std::wstring& menu_id)
        : ControlButtonImplMenu(owner, drawn, focusable, menu_id) {}
    const char* kind() const override { return "Menu5Pocket"; }
};

class ControlButtonImplMenu5PocketOK : public ControlButtonImplMenu5Pocket {
public:
    ControlButtonImplMenu5PocketOK(ControlButtonBase* owner, bool solid);
    const char* kind() const override { return "Menu5PocketOK"; }

private:
    // Adds the title-bar OK button on top of the menu entry for as long as the impl lives.
    TitleOkHook hook_;
};

// Never drawn or focusable: on a smartphone the button shows only as a menu entry.
class ControlButtonImplMenuSmartphone : public ControlButtonImplMenu {
public:
    ControlButtonImplMenuSmartphone(ControlButtonBase* owner, const std::wstring& menu_id)
        : ControlButtonImplMenu(owner, false, false, menu_id) {}
    const char* kind() const override { return "MenuSmartphone"; }
};

class ControlButtonCloseSmartphone : public ControlButtonImplMenuSmartphone {
public:
    explicit ControlButtonCloseSmartphone(ControlButtonBase* owner) : ControlButtonImplMenuSmartphone(owner, L"") {}
    void on_click(const ClickInfo& info) override;
    const char* kind() const override { return "CloseSmartphone"; }
};

class ControlCheckBoxImplMenuSmartphone : public ControlButtonImplMenuSmartphone {
public:
    explicit ControlCheckBoxImplMenuSmartphone(ControlCheckBox* box);
    void get_menu_item(MenuItem& out) override;
    const char* kind() const override { return "CheckBoxMenuSmartphone"; }

private:
    // The same object as owner_, kept with its check-box type so is_checked can be read.
    ControlCheckBox* box_;
};

}  // namespace skinner
