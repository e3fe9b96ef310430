// The platform's shell on the headless backend: pop-up menus tracked in a
// nested loop (keys, sub-menus, dismissal, timers still running), the
// message box kept open by a script, the menu bar's ownership of its menus,
// the input panel, full screen, cursors and the clipboard.
#include "ui_fixture.h"

#include "platform/core/queue.h"
#include "platform/shell/clipboard.h"
#include "platform/shell/cursor.h"
#include "platform/shell/menu.h"
#include "platform/shell/menubar.h"
#include "skinner/menus/popup_menu.h"

using namespace skinner;

namespace {

const char* const kSkin = R"(skin "S" devices "PS"
variant 240 320
form Main
  Size point 240 268
  StartPosition int 1
end
)";

struct TimerForm : uitest::RecForm {
    using RecForm::RecForm;
    int ticks = 0;
    void on_timer(int id) override {
        ++ticks;
        RecForm::on_timer(id);
    }
};

MenuItem sample_menu() {
    MenuItem root(L"#root#", L"");
    MenuItem grey(L"grey", L"Grey");
    grey.enabled = false;
    root.append(grey);
    root.append(MenuItem(L"one", L"One"));
    MenuItem sub(L"sub", L"Sub");
    sub.append(MenuItem(L"deep", L"Deep"));
    root.append(sub);
    return root;
}

}  // namespace

class ShellTest : public uitest::UiTest {};

TEST_F(ShellTest, PopupByKeysAndSubMenusWhileTimersRun) {
    start();
    auto props = load("popup", kSkin);
    TimerForm f(nullptr, props.get(), L"Main", nullptr);
    f.set_timer(0.1);
    struct Case {
        const char* script;
        std::wstring chosen;
    } cases[] = {
        {"wait 350\nkey down\nkey enter\nwait 10\n", L"one"},  // the grey entry is skipped
        {"key up\nkey right\nkey enter\nwait 10\n", L"deep"},  // up wraps to Sub, right opens it
        {"menu Sub/Deep\nwait 10\n", L"deep"},
        {"key esc\nwait 10\n", L""},
        {"menu-dismiss\nwait 10\n", L""},
        {"tap 1 1\nwait 10\n", L""},  // a tap outside dismisses
    };
    for (const auto& c : cases) {
        const int ticks = f.ticks;
        ASSERT_TRUE(plat::headless::load_script(c.script)) << c.script;
        Listener* l = reinterpret_cast<Listener*>(1);
        const std::wstring chosen = show_popup_menu(&f, sample_menu(), Point{100, 100}, 0, 0, &l);
        EXPECT_EQ(chosen, c.chosen) << c.script;
        if (c.chosen.empty()) {
            EXPECT_EQ(l, nullptr);
        }
        if (std::string(c.script).rfind("wait", 0) == 0) {
            EXPECT_GE(f.ticks, ticks + 3);
        }
        EXPECT_EQ(plat::tracked_menu(), 0u);
    }
}

TEST_F(ShellTest, MessageBoxKeptOpenUntilAnswered) {
    start();
    auto props = load("box", kSkin);
    TimerForm f(nullptr, props.get(), L"Main", nullptr);
    f.set_timer(0.1);
    plat::set_message_box_auto(false);
    ASSERT_TRUE(plat::headless::load_script("wait 500\nmsgbox ok\nwait 10\n"));
    const int answer = f.message_box(L"Caption", L"Text");
    EXPECT_EQ(answer, plat::IDOK_ANSWER);
    EXPECT_GE(f.ticks, 4);
    EXPECT_FALSE(plat::open_message_box());
    ASSERT_EQ(plat::message_box_log().size(), 1u);
    EXPECT_EQ(plat::message_box_log()[0].text, L"Text");
    EXPECT_TRUE(plat::is_enabled(f.get_window()));
}

TEST_F(ShellTest, BarOwnsItsMenusAndDiesWithItsOwner) {
    start();
    auto props = load("bar", kSkin);
    const int before = plat::live_menu_count();
    {
        uitest::RecForm f(nullptr, props.get(), L"Main", nullptr);
        const plat::MenuBar bar = plat::menubar_create(f.get_window());
        for (int round = 0; round < 3; ++round) {
            while (plat::menubar_button_count(bar) > 0) plat::menubar_delete_button(bar, 0);
            plat::BarButton b;
            b.command = 100;
            b.text = L"Menu";
            b.popup = plat::create_popup_menu();
            plat::append_menu(b.popup, 0, 5, L"x");
            plat::menubar_insert_button(bar, 0, b);
        }
        EXPECT_EQ(plat::live_menu_count(), before + 1);
        EXPECT_EQ(plat::shown_menubar(), bar);
    }
    // The owner is gone: the bar and its menus with it.
    EXPECT_EQ(plat::shown_menubar(), 0u);
    EXPECT_EQ(plat::live_menu_count(), before);
}

TEST_F(ShellTest, InputPanelShrinksThePocketPcWorkArea) {
    start();
    auto props = load("sip", kSkin);
    struct PlaceForm : uitest::RecForm {
        using RecForm::RecForm;
        int places = 0;
        void place() override {
            ++places;
            RecForm::place();
        }
    } f(nullptr, props.get(), L"Main", nullptr);
    show_input_panel(&f, true);
    EXPECT_EQ(plat::last_sip_request(), 1);
    const int before = f.places;
    plat::set_sip(true);
    EXPECT_EQ(f.places, before + 1);
    Point o, s;
    get_work_area(o, s, true);
    EXPECT_EQ(o, (Point{0, 26}));
    EXPECT_EQ(s, (Point{240, 320 - 80 - 26}));
    get_work_area(o, s, false);
    EXPECT_EQ(s, (Point{240, 268}));
    plat::set_sip(false);
}

TEST_F(ShellTest, WaitCursorRestoresAndClipboardCutsAtZero) {
    start();
    plat::set_cursor(plat::load_cursor(plat::IDC_HAND));
    {
        WaitCursor wait;
        EXPECT_STREQ(plat::cursor_name(plat::get_cursor()), "wait");
    }
    EXPECT_STREQ(plat::cursor_name(plat::get_cursor()), "hand");
    EXPECT_EQ(plat::load_cursor(12345), 0);
    plat::clipboard_clear();
    EXPECT_FALSE(plat::clipboard_get_text().has_value());
    EXPECT_TRUE(plat::clipboard_set_text(std::wstring(L"abc\0junk", 8)));
    EXPECT_EQ(plat::clipboard_get_text().value_or(L"?"), L"abc");
}
