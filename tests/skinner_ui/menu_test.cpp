// Menus and buttons on the headless platform: the Pocket PC bar (bar and
// soft-key forms), its command tables and drop-downs, the Smartphone soft
// keys, the platform button matrix, destruction order of auto-buttons that
// are menu providers, and the press sources of buttons and check boxes.
#include "ui_fixture.h"

#include "platform/core/queue.h"
#include "platform/shell/menubar.h"
#include "skinner/controls/button.h"
#include "skinner/controls/button_impl.h"
#include "skinner/core/form_impl.h"
#include "skinner/menus/menu_main.h"
#include "skinner/menus/menu_manager.h"

using namespace skinner;
using uitest::RecForm;

namespace {

// The "Buttons" form declares nine auto buttons, each with a different Action, so every platform
// maps each one to a button kind. "Plain" is an empty form, used where the test adds its own
// controls.
const char* const kSkin = R"(skin "M" devices "PS"
variant 240 320
form Buttons
  Size point 240 200
  auto bNothing Auto.Button
  auto bCaption Auto.Button
  auto bBorder Auto.Button
  auto bClose Auto.Button
  auto bSys Auto.Button
  auto bOk Auto.Button
  auto bCancel Auto.Button
  auto bYes Auto.Button
  auto bNoMenu Auto.Button
  control bNothing
    Size point 20 20
  end
  control bCaption
    Action string CAPTION
    Text string Title
  end
  control bBorder
    Action string BORDER_LEFT
  end
  control bClose
    Action string BUTTON_CLOSE
  end
  control bSys
    Action string BUTTON_SYSMENU
  end
  control bOk
    Action string BUTTON_OK
    Text string Ok
  end
  control bCancel
    Action string BUTTON_CANCEL
    Text string Cancel
  end
  control bYes
    Action string BUTTON_YES
    Text string Yes
  end
  control bNoMenu
    Action string BUTTON_NO_MENU
  end
end
form Plain
  Size point 240 200
end
)";

// This form counts its fill_menu calls and adds two fixed entries each time, so a test can check
// that a drop-down is refilled rather than reused.
struct MenuForm : RecForm {
    using RecForm::RecForm;
    int fills = 0;
    void fill_menu(MenuItem& root) override {
        ++fills;
        root.append(MenuItem(L"x1", L"X1"));
        root.append(MenuItem(L"x2", L"X2"));
    }
};

std::string describe(const Form& f, const wchar_t* name) {
    auto* b = dynamic_cast<ControlButtonBase*>(f.find_child(name));
    // Returns "none" when the child is missing or not a button, or when the button has no
    // implementation.
    if (!b || !b->get_impl()) return "none";
    // Builds the implementation kind, followed by "drawn" and "focus" when those hold, to match
    // the table rows.
    return std::string(b->get_impl()->kind()) + (b->get_impl()->drawn() ? " drawn" : "") +
           (b->wants_focus() ? " focus" : "");
}

}  // namespace

class MenuTest : public uitest::UiTest {};

// Each row is a platform profile and the expected kind of each named button on it. The os=4 row
// checks only the three buttons whose kind differs from os=5.
TEST_F(MenuTest, ButtonMatrixPerPlatform) {
    struct Row {
        const char* profile;
        std::vector<std::pair<const wchar_t*, std::string>> expect;
    } rows[] = {
        {"smartphone:240x320@96",
         {{L"bNothing", "MenuSmartphone"},
          {L"bCaption", "CaptionSmartphone"},
          {L"bBorder", "inert"},
          {L"bClose", "CloseSmartphone"},
          {L"bSys", "inert"},
          {L"bOk", "MenuSmartphone"},
          {L"bCancel", "MenuSmartphone"},
          {L"bYes", "MenuSmartphone"},
          {L"bNoMenu", "inert drawn focus"}}},
        {"pocketpc:240x320@96,os=5",
         {{L"bNothing", "inert drawn focus"},
          {L"bCaption", "CaptionPocket"},
          {L"bBorder", "inert"},
          {L"bClose", "ClosePocket drawn focus"},
          {L"bSys", "inert"},
          {L"bOk", "Menu5PocketOK"},
          {L"bCancel", "Menu5Pocket drawn focus"},
          {L"bYes", "Menu5PocketOK drawn focus"},
          {L"bNoMenu", "inert drawn focus"}}},
        {"pocketpc:240x320@96,os=4",
         {{L"bOk", "OKPocket"}, {L"bCancel", "inert drawn focus"}, {L"bYes", "OKPocket drawn focus"}}},
    };
    for (const auto& row : rows) {
        // Each round starts a fresh platform and ends with TearDown, so profiles do not leak into
        // one another.
        start(row.profile);
        auto props = load("matrix", kSkin);
        {
            RecForm f(nullptr, props.get(), L"Buttons", nullptr);
            for (const auto& [name, want] : row.expect)
                EXPECT_EQ(describe(f, name), want) << row.profile << " " << std::string(name, name + wcslen(name));
            // On every profile the caption button's Text becomes the window text.
            EXPECT_EQ(plat::window_text(f.get_window()), L"Title");
        }
        TearDown();
    }
}

TEST_F(MenuTest, SmartphoneOkButtonIsTheLeftSoftKey) {
    start("smartphone:240x320@96");
    auto props = load("spok", kSkin);
    MenuForm f(nullptr, props.get(), L"Buttons", nullptr);
    // A main-menu control is created so the form has soft keys for its providers to feed.
    ControlMenuMain mm(&f, L"menuMain", kModeNoSkin);
    MenuItem left(L"#FakeId#", L"");
    build_left_soft_key(f.menu_providers(), left, f.translator());
    // Two "#smartphone_ok#" entries (Ok, Yes): the key is captioned "Action".
    EXPECT_EQ(left.children.size(), 2);
    EXPECT_EQ(left.text, L"Action");
    // The entry's command presses the button.
    f.find_child(L"bOk")->on_command(L"bOk");
    ASSERT_FALSE(f.log.empty());
    // rfind at position 0 checks only the prefix, because the log line ends with the click
    // coordinates.
    EXPECT_EQ(f.log.back().rfind("click bOk", 0), 0u);
}

TEST_F(MenuTest, AutoButtonProvidersLeaveBeforeTheForm) {
    // Under ASan this catches a provider list touched after the form died.
    for (const char* profile : {"smartphone:240x320@96", "pocketpc:240x320@96,os=5"}) {
        start(profile);
        auto props = load("f2", kSkin);
        {
            auto f = std::make_unique<MenuForm>(nullptr, props.get(), L"Buttons", nullptr);
            // The menu control is allocated by hand so it can be deleted before the form.
            ControlMenuMain* mm = new ControlMenuMain(f.get(), L"menuMain", kModeNoSkin);
            // Auto buttons register themselves as menu providers on both profiles.
            EXPECT_FALSE(f->menu_providers().empty());
            delete mm;
            // Destroying the form runs the buttons' destructors, which leave the provider list
            // while it still exists.
            f.reset();
        }
        TearDown();
    }
}

TEST_F(MenuTest, PocketBarFormButtonsSeparatorsAndCommands) {
    start("pocketpc:240x320@96,os=4");
    auto props = load("bar", kSkin);
    MenuForm f(nullptr, props.get(), L"Plain", nullptr);
    ControlMenuMain mm(&f, L"menuMain", kModeNoSkin);
    MenuMainButton a(&f, L"mitA", L"&A", 0, L"");
    MenuMainSubMenu b(&f, L"mitB", L"B", 1, L"");
    MenuMainButton c(&f, L"mitC", L"C", 2, L"");
    // On the os=4 Pocket PC profile the manager is the Pocket implementation, so the static_cast
    // matches its real type.
    auto* impl = static_cast<MenuManagerImplPocket*>(f.get_impl()->menu_manager());
    f.update_menu();
    // update_menu and update are both called here before the bar is read.
    impl->update(&f);
    const plat::MenuBar bar = impl->bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(plat::menubar_button_count(bar), 3);
    plat::BarButton first;
    plat::menubar_get_button(bar, 0, first);
    EXPECT_EQ(first.text, L"A");  // ampersands dropped
    EXPECT_EQ(plat::describe_shown_menubar(), L"menubar [A|B|C]");
    // Commands outside the tables do nothing; 100 is the first button.
    plat::send_message(f.get_window(), plat::WM_COMMAND, 99, 0);
    plat::send_message(f.get_window(), plat::WM_COMMAND, impl->command_ids().size(), 0);
    EXPECT_TRUE(f.log.empty());
    // The three bar buttons take command ids 100, 101 and 102, so 100 is mitA.
    plat::send_message(f.get_window(), plat::WM_COMMAND, 100, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"command mitA"}));
    // Opening the drop-down twice fills it twice with the same ids.
    plat::BarButton drop;
    plat::menubar_get_button(bar, 1, drop);
    ASSERT_TRUE(drop.popup);
    for (int round = 0; round < 2; ++round) {
        // Passing 101 in the lparam names the second bar button's drop-down. Its entries are
        // numbered after the buttons: x1 is 103 and x2 is 104.
        plat::send_message(f.get_window(), plat::WM_INITMENUPOPUP, drop.popup, plat::make_lparam(101, 0));
        // A second opening still shows 2 entries, so the old ones are replaced rather than added
        // to.
        ASSERT_EQ(plat::menu_item_count(drop.popup), 2);
        plat::MenuEntry e;
        plat::get_menu_entry(drop.popup, 0, e);
        EXPECT_EQ(e.id, 103u);
    }
    EXPECT_EQ(f.fills, 2);
    plat::send_message(f.get_window(), plat::WM_COMMAND, 104, 0);
    EXPECT_EQ(f.log.back(), "command x2");
}

TEST_F(MenuTest, PocketBarSeparatorsBetweenProviders) {
    start("pocketpc:240x320@96,os=4");
    auto props = load("sep", kSkin);
    MenuForm f(nullptr, props.get(), L"Plain", nullptr);
    ControlMenuMain mm(&f, L"menuMain", kModeNoSkin);
    auto* impl = static_cast<MenuManagerImplPocket*>(f.get_impl()->menu_manager());
    // Providers whose entries all carry separator_after: entry, sep, entry, sep, entry.
    struct SepProvider : MenuManager::Item {
        std::wstring id;
        int pr;
        void get_menu_item(MenuItem& out) override {
            out = MenuItem(id, id);
            out.separator_after = true;
        }
        bool is_popup() override { return false; }
        std::wstring get_command_id() override { return id; }
        int get_priority() override { return pr; }
    } p1, p2, p3;
    p1.id = L"p1", p1.pr = 1;
    p2.id = L"p2", p2.pr = 2;
    p3.id = L"p3", p3.pr = 3;
    f.add_menu_provider(&p1);
    f.add_menu_provider(&p2);
    f.add_menu_provider(&p3);
    impl->update(&f);
    EXPECT_EQ(plat::describe_shown_menubar(), L"menubar [p1|-|p2|-|p3]");
    // The drop-down index is checked against the provider list as it is now.
    f.remove_menu_provider(&p3);
    f.remove_menu_provider(&p2);
    const plat::Menu m = plat::create_popup_menu();
    // Index 102 now lies past the single remaining provider, so nothing is added to the menu.
    plat::send_message(f.get_window(), plat::WM_INITMENUPOPUP, m, plat::make_lparam(102, 0));
    EXPECT_EQ(plat::menu_item_count(m), 0);
    plat::destroy_menu(m);
    // p1 is removed before the local providers are destroyed, which happens ahead of the menu
    // control and the form, so the form's list holds no pointer to them.
    f.remove_menu_provider(&p1);
}

TEST_F(MenuTest, ButtonPressSources) {
    start("pocketpc:240x320@96,os=5");
    auto props = load("press", kSkin);
    RecForm f(nullptr, props.get(), L"Buttons", nullptr);
    auto* b = dynamic_cast<ControlButtonBase*>(f.find_child(L"bNothing"));
    ASSERT_NE(b, nullptr);
    // The explicit 20x20 rectangle makes the centre 10,10 and puts 50,50 outside the button.
    b->set_rect(Point{0, 0}, Point{20, 20});
    // Drag out: no click.
    b->on_button_down(Point{5, 5}, false);
    // A release outside the button after a press inside does not click.
    b->on_button_up(Point{50, 50}, false);
    EXPECT_TRUE(f.log.empty());
    // Pointer held while Enter goes down and up: no click until the pointer lets go inside.
    b->on_button_down(Point{5, 5}, false);
    b->on_key_down(Enter);
    b->on_key_up(Enter);
    EXPECT_TRUE(f.log.empty());
    // The click fires on the pointer release inside the button and reports the release point.
    b->on_button_up(Point{6, 7}, false);
    EXPECT_EQ(f.log, (std::vector<std::string>{"click bNothing 6,7"}));
    // Its own name as a command clicks at the centre; disabled never clicks.
    b->on_command(L"bNothing");
    EXPECT_EQ(f.log.back(), "click bNothing 10,10");
    b->set_enabled(false);
    b->on_command(L"bNothing");
    b->on_button_down(Point{5, 5}, false);
    b->on_button_up(Point{5, 5}, false);
    // Neither the command nor the press and release on the disabled button added anything.
    EXPECT_EQ(f.log.size(), 2u);
}

TEST_F(MenuTest, CheckBoxTogglesBeforeTheClick) {
    start("pocketpc:240x320@96,os=5");
    auto props = load("check", kSkin);
    struct BoxForm : RecForm {
        using RecForm::RecForm;
        // Logs the box state when the change notice arrives.
        void on_changed(Control* c) override {
            auto* box = dynamic_cast<ControlCheckBox*>(c);
            log.push_back(std::string("changed ") + (box && box->is_checked() ? "1" : "0"));
        }
        // Logs the box state seen at click time, to check the order of the toggle and the click.
        void on_click(Control* c, const ClickInfo& i) override {
            auto* box = dynamic_cast<ControlCheckBox*>(c);
            log.push_back(std::string("click checked=") + (box && box->is_checked() ? "1" : "0"));
            (void)i;
        }
    } f(nullptr, props.get(), L"Plain", nullptr);
    ControlCheckBox box(&f, L"box", kModeNoSkin);
    // Each state text is tied to a checked value, and the shown text follows the current state,
    // starting at "off".
    box.set_state_text(L"on", true);
    box.set_state_text(L"off", false);
    EXPECT_EQ(box.get_text(), L"off");
    box.activate();
    // The change notice comes first and the click already sees the box checked.
    EXPECT_EQ(f.log, (std::vector<std::string>{"changed 1", "click checked=1"}));
    EXPECT_EQ(box.get_text(), L"on");
    // Setting the state it already has logs nothing more.
    box.set_checked(true);
    EXPECT_EQ(f.log.size(), 2u);
}
