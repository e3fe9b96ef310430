// The platform's shell on the headless backend: pop-up menus tracked in a
// nested loop (keys, sub-menus, dismissal, timers still running), the
// message box kept open by a script, the menu bar's ownership of its menus,
// the input panel, full screen, cursors and the clipboard.
#include "ui_fixture.h"

#include <functional>

#include "platform/backend/headless.h"
#include "platform/core/input.h"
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

// A sub-menu too wide to open beside its parent and too tall to open below
// or above its entry covers the entry. The release of the tap that opened it
// chooses nothing there; a press and release in it choose, and so does a
// release after the pointer was dragged out of it and back in.
TEST_F(ShellTest, AnEntryIsChosenByAPressAndReleaseInItsMenuOrAReleaseAfterADragIntoIt) {
    start();
    auto props = load("overlap", kSkin);
    TimerForm f(nullptr, props.get(), L"Main", nullptr);
    MenuItem root(L"#root#", L"");
    MenuItem sub(L"sub", L"Sub");
    for (int i = 0; i < 30; ++i) sub.append(MenuItem(L"e" + std::to_wstring(i), L"Entry number " + std::to_wstring(i)));
    root.append(sub);
    root.append(MenuItem(L"wide", L"Another entry"));
    // Where the tap on "Sub" lands, a point of "Sub" left in view, entry e5.
    plat::Point tap_at, beside, e5;
    auto aim = [&] {
        const auto levels = plat::tracked_menu_levels();
        ASSERT_EQ(levels.size(), 2u);
        const plat::Rect row = levels[0].rows[0];
        tap_at = plat::Point{levels[0].rect.left + 4, (row.top + row.bottom) / 2};
        ASSERT_TRUE(levels[1].rect.contains(tap_at)) << "the sub-menu covers its entry";
        beside = plat::Point{levels[1].rect.right + 3, tap_at.y};
        ASSERT_LT(beside.x, levels[0].rect.right - 1);
        const plat::Rect r5 = levels[1].rows[5];
        e5 = plat::Point{(r5.left + r5.right) / 2, (r5.top + r5.bottom) / 2};
    };
    // The first tap on "Sub" opens the sub-menu over it (and aims).
    const std::string open = "probe open\nwait 20\nprobe aim\n";
    auto open_sub = [&] {
        const auto levels = plat::tracked_menu_levels();
        ASSERT_EQ(levels.size(), 1u);
        const plat::Rect row = levels[0].rows[0];
        plat::headless::tap(plat::Point{levels[0].rect.left + 4, (row.top + row.bottom) / 2});
    };
    size_t open_levels = 0;
    const struct {
        const char* what;
        std::function<void()> act;
        std::wstring chosen;
    } cases[] = {
        {"a tap opens the sub-menu and chooses nothing", [] {}, L""},
        {"a press and release of a tap in the sub-menu choose", [&] { plat::headless::tap(e5); }, L"e5"},
        {"a jitter in the sub-menu that opened under the pointer chooses nothing",
         [&] {
             plat::headless::key(plat::VK_LEFT);  // the sub-menu closes; the press opens it again
             plat::headless::press(tap_at);
             plat::headless::drag(plat::Point{tap_at.x + 2, tap_at.y + 1});
             plat::headless::release(plat::Point{tap_at.x + 2, tap_at.y + 1});
         },
         L""},
        {"a drag out of the sub-menu and back in chooses at the release",
         [&] {
             plat::headless::key(plat::VK_LEFT);
             plat::headless::press(tap_at);
             plat::headless::drag(beside);
             plat::headless::drag(e5);
             plat::headless::release(e5);
         },
         L"e5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_script(open + "probe act\nwait 20\nprobe count\n" + (c.chosen.empty() ? "menu-dismiss\nwait 10\n" : ""),
                    {{"open", open_sub}, {"aim", aim}, {"act", c.act}, {"count", [&] {
                                                                            open_levels =
                                                                                plat::tracked_menu_levels().size();
                                                                        }}});
        const std::wstring chosen = show_popup_menu(&f, root, Point{100, 40}, 0, 0);
        EXPECT_EQ(chosen, c.chosen);
        if (c.chosen.empty()) {
            EXPECT_EQ(open_levels, 2u) << "the sub-menu stays open";
        }
        expect_script_ran();
    }
}

// A form closed while its pop-up menu is open (a termination signal asks the
// main form to close): the menu goes with it, and the form's modal loop ends.
TEST_F(ShellTest, AMenuEndsWhenItsFormCloses) {
    start();
    auto props = load("closing", kSkin);
    TimerForm f(nullptr, props.get(), L"Main", nullptr);
    std::wstring chosen = L"?";
    bool menu_was_open = false, ended_at_once = false;
    run_modal(&f, "probe menu\nwait 10\n",
              {{"menu",
                [&] {
                    // The menu's own loop runs the rest of the script; the
                    // menu ends at the close, long before the script does.
                    ASSERT_TRUE(plat::headless::load_script("probe close\nwait 5000\n"));
                    chosen = show_popup_menu(&f, sample_menu(), Point{100, 100}, 0, 0);
                    ended_at_once = plat::headless::script_pending();
                }},
               {"close", [&] {
                    menu_was_open = plat::tracked_menu() != 0;
                    f.close();
                }}});
    EXPECT_TRUE(menu_was_open);
    EXPECT_TRUE(ended_at_once);
    EXPECT_EQ(chosen, L"");
    EXPECT_EQ(plat::tracked_menu(), 0u);
    EXPECT_FALSE(plat::is_visible(f.get_window()));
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
