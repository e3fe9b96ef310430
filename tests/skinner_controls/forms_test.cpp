// The controls on real forms under the headless backend: timers on the
// virtual clock (scroll-bar repeat, Enter held on a list, the caret's blink),
// the pointer through the form's window, and the message form's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/core/clock.h"
#include "platform/core/input.h"
#include "platform/shell/shell.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/combo.h"
#include "skinner/controls/edit.h"
#include "skinner/core/form.h"
#include "skinner/controls/lists.h"
#include "skinner/controls/message_form.h"
#include "skinner/controls/progress.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"
#include "tests/support/message_form_skin.h"

using namespace skinner;

namespace {

const std::string kSkin = std::string(R"(skin "Controls" devices "PS"
variant 240 320
picture face
picture needle
picture hhand
picture mhand
picture shand
font "12 0 0 0 Tahoma"
)") + wrtest::kMessageYesNoForm +
                          R"(
form FormControls
  Size point 240 268
  control list
    Position point 0 0
    Size point 200 100
    ScrollWidth int 12
    KindScroll string ScrollV
    ItemHeight int 20
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
    ItemNormal font 0
  end
  control edt
    Position point 0 120
    Size point 200 24
    Normal picture face 0 0 2 2 6 6 8 8 stretch
    Selection picture face 0 0 2 2 6 6 8 8 stretch
    BorderMin point 2 2
  end
  control arw
    Position point 0 160
    Size point 40 40
    Arrow picture needle 0 0 2 8 2 8 4 16 stretch
    Background picture face 0 0 2 2 6 6 8 8 stretch
    ArrowPlacement point 20 20
  end
end

form FormClock
  Size point 240 268
  control watch
    Position point 20 20
    Size point 60 60
    Background picture face 0 0 2 2 6 6 8 8 stretch
    HourArrow picture hhand 0 0 2 12 2 12 4 14 stretch
    MinuteArrow picture mhand 0 0 1 18 1 18 2 20 stretch
    SecondArrow picture shand 0 0 1 18 1 18 2 20 stretch
  end
end

form FormEditUnsupported
  Size point 240 268
  control edt
    Position point 0 0
    Size point 100 20
    PasswordChar string *
  end
end

form FormProgress
  Size point 240 268
  StartPosition int 1
  control left
    Position point 10 10
    Size point 110 10
    Background picture face 0 0 2 2 6 6 8 8 stretch
    Progress picture mhand 0 0 0 0 2 20 2 20 stretch
    Track picture hhand 0 0 0 0 4 14 4 14 stretch
    TrackSize int 10
  end
  control right
    Position point 10 30
    Size point 110 10
    Orientation int 1
    Background picture face 0 0 2 2 6 6 8 8 stretch
    Progress picture mhand 0 0 0 0 2 20 2 20 stretch
    Track picture hhand 0 0 0 0 4 14 4 14 stretch
    TrackSize int 10
  end
end

form FormCombo
  Size point 240 268
  control cmbPort
    Position point 20 20
    Size point 100 25
    ButtonKind string ComboButton
    EditKind string ComboText
    ListKind string ComboList
    DropdownForm string ComboDrop
    DropdownSize point 0 100
    ButtonWidth int 20
  end
end

form ComboDrop
  Size point 100 100
end

kind ComboButton
  Normal picture face 0 0 2 2 6 6 8 8 stretch
end
kind ComboText
  Normal font 0
end
kind ComboList
  Position point 0 0
  Size point 100 100
  ItemHeight int 20
  ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
  ItemNormal font 0
end
kind ScrollV
  Vertical int 1
  MinButtonSize int 12
  MaxButtonSize int 12
  KindMin string ScrollPart
  KindMax string ScrollPart
  KindSpace string ScrollPart
  KindTrack string ScrollPart
end
kind ScrollPart
  Normal picture face 0 0 2 2 6 6 8 8 stretch
end
)";

// A skin in a temporary folder, the headless backend and the shell.
class FormsTest : public wrtest::HeadlessFormTest {
protected:
    // The pictures are written before the skin is loaded because the skin's picture lines name
    // them; each picture is one flat colour, so the screen tests can tell the red needle and
    // second hand, blue hour hand and track, and green minute hand and fill apart by channel.
    void SetUp() override {
        start();
        write_picture("face.png", 8, 8, plat::rgb(200, 200, 200));
        write_picture("needle.png", 4, 16, plat::rgb(255, 0, 0));
        write_picture("hhand.png", 4, 14, plat::rgb(0, 0, 255));
        write_picture("mhand.png", 2, 20, plat::rgb(0, 255, 0));
        write_picture("shand.png", 2, 20, plat::rgb(255, 0, 0));
        properties = load_skin("controls", kSkin);
    }
};

// A form with a list, an edit and an arrow that notes what its controls report.
class ControlsForm : public Form {
public:
    // Forty rows at the skin's item height of 20 need 800 pixels against a list 100 high, so the
    // list shows its vertical bar; refresh runs after the rows are filled so the list takes them
    // in.
    explicit ControlsForm(Properties* p)
        : Form(nullptr, p, L"FormControls", nullptr), list(this, L"list", kModeNormal), edit(this, L"edt", kModeNormal),
          arrow(this, L"arw", kModeNormal) {
        for (int i = 0; i < 40; ++i) list.items.push_back(L"row " + std::to_wstring(i));
        list.refresh();
    }
    // Only steps of the list's own vertical bar are noted, each as the time since t0 paired with
    // the bar's position after the step.
    void on_scroll(Control* sender) override {
        if (sender == &list.get_vertical_bar())
            scrolls.push_back({plat::tick_count() - t0, list.get_vertical_bar().get_position()});
    }
    void on_cell_context(Control*, const CellEvent& c) override { contexts.push_back(c); }

    ControlListStringSelectionStrategySingleRow list;
    ControlEdit edit;
    ControlArrow arrow;
    // Stays zero until a test sets it just before pressing, so recorded times count from the
    // press.
    uint32_t t0 = 0;
    std::vector<std::pair<uint32_t, int>> scrolls;
    std::vector<CellEvent> contexts;
};

// The first step comes at the press itself, the next 600 ms later, then one every 100 ms until the
// release at 1050; the 300 ms after the release must add none, which leaves six steps with
// positions 1 to 6.
TEST_F(FormsTest, ScrollBarRepeatsWhileItsPartIsHeld) {
    ControlsForm form(properties.get());
    plat::headless::run_until_idle();
    ControlScrollBar& bar = form.list.get_vertical_bar();
    ASSERT_TRUE(bar.is_visible());
    form.t0 = plat::tick_count();
    const plat::Point at = screen_point(&form, bar.line_on_part());
    plat::headless::press(at);
    // Ending at 1050 rather than 1000 lets the step due at 1000 fire before the release.
    plat::headless::run_for(1050);
    plat::headless::release(at);
    plat::headless::run_for(300);
    const std::vector<std::pair<uint32_t, int>> expected{{0, 1}, {600, 2}, {700, 3}, {800, 4}, {900, 5}, {1000, 6}};
    EXPECT_EQ(form.scrolls, expected);
}

TEST_F(FormsTest, EnterHeldOnTheListRaisesTheContextEvent) {
    ControlsForm form(properties.get());
    form.list.set_focus();
    form.list.set_selected_row(3);
    // 99 is not a count the list can reach here, so a probe that never ran fails the checks below.
    size_t at_400 = 99, at_600 = 99;
    // Enter held 400 ms has raised nothing and held 600 ms has raised one event, and the release
    // plus a further second must add no second event.
    run_modal(&form, "wait 10\nkeydown enter\nwait 400\nprobe a\nwait 200\nprobe b\nkeyup enter\nwait 1000\nclose\n",
              {{"a", [&] { at_400 = form.contexts.size(); }}, {"b", [&] { at_600 = form.contexts.size(); }}});
    EXPECT_EQ(at_400, 0u);
    EXPECT_EQ(at_600, 1u);
    ASSERT_EQ(form.contexts.size(), 1u);
    // The event comes from the keyboard, so it names no column and only the selected row.
    EXPECT_EQ(form.contexts[0].column, -1);
    EXPECT_EQ(form.contexts[0].row, 3);
    const Point painter = form.list.get_painter().get_position();
    // The pointer is placed mid-row: row 3 starts 60 pixels down the painter at 20 pixels a row,
    // plus half a row, and it sits a fifth of the way across.
    EXPECT_EQ(form.contexts[0].pointer.y, painter.y + 3 * 20 + 10);
    EXPECT_EQ(form.contexts[0].pointer.x, painter.x + form.list.get_painter().get_size().x / 5);
}

// Releasing Enter after 300 ms, before the 400 to 600 ms point where the held key fires, must
// raise no context event.
TEST_F(FormsTest, EnterReleasedEarlyRaisesNothing) {
    ControlsForm form(properties.get());
    form.list.set_focus();
    form.list.set_selected_row(1);
    run_modal(&form, "wait 10\nkeydown enter\nwait 300\nkeyup enter\nwait 1000\nclose\n", {});
    EXPECT_TRUE(form.contexts.empty());
}

TEST_F(FormsTest, CaretBlinksOnTheVirtualClock) {
    ControlsForm form(properties.get());
    form.edit.set_focus();
    form.edit.set_text(L"abc");
    // Each flag starts opposite to what is expected, so a probe that never ran fails.
    bool at_100 = false, at_300 = true, at_550 = false;
    // After the End key the caret shows at 100 ms, is hidden at 300 ms and shows again at 550 ms,
    // all counted on the headless clock.
    run_modal(&form, "wait 10\nkey end\nwait 100\nprobe a\nwait 200\nprobe b\nwait 250\nprobe c\nclose\n",
              {{"a", [&] { at_100 = form.edit.caret_visible(); }},
               {"b", [&] { at_300 = form.edit.caret_visible(); }},
               {"c", [&] { at_550 = form.edit.caret_visible(); }}});
    EXPECT_TRUE(at_100);
    EXPECT_FALSE(at_300);
    EXPECT_TRUE(at_550);
}

TEST_F(FormsTest, KeysAndClipboardInTheEdit) {
    ControlsForm form(properties.get());
    form.edit.set_focus();
    form.edit.set_text(L"abc def");
    // Home then three Shift+Right select "abc", Ctrl+C copies it, End moves past "def", and Ctrl+V
    // pastes there: seven characters plus three gives the text below and a caret at 10.
    run_modal(&form,
              "wait 10\nkey home\nkeydown shift\nkey right\nkey right\nkey right\nkeyup shift\n"
              "keydown ctrl\nkey c\nkeyup ctrl\nkey end\nkeydown ctrl\nkey v\nkeyup ctrl\nwait 10\nclose\n",
              {});
    EXPECT_EQ(form.edit.get_text(), L"abc defabc");
    EXPECT_EQ(form.edit.get_caret(), 10);
}

TEST_F(FormsTest, TypedTextReachesTheFocusedEdit) {
    ControlsForm form(properties.get());
    form.edit.set_focus();
    // The script's text command must reach the focused edit as typed characters.
    run_modal(&form, "wait 10\ntext hello\nwait 10\nclose\n", {});
    EXPECT_EQ(form.edit.get_text(), L"hello");
}

TEST_F(FormsTest, ArrowPaintsTheNeedleTurnedAboutItsPivot) {
    ControlsForm form(properties.get());
    plat::headless::run_for(50);
    // The arrow's top-left on screen; the checks below add the skin's placement of (20, 20) to it.
    const plat::Point base = screen_point(&form, form.arrow, Point{0, 0});
    auto pixel = [](plat::Point p) {
        const plat::PixelBuffer s = plat::headless::screen();
        // The mask drops the top byte so only the red, green and blue parts are compared.
        return s.row(p.y)[p.x] & 0xFFFFFFu;
    };
    // Upright: the needle (4 x 16, pivot at its middle) runs above and below
    // the placement (20, 20); a quarter turn lays it across.
    // Blending over the background leaves the red a shade below 255.
    auto red = [&](plat::Point p) {
        const uint32_t c = pixel(p);
        return plat::red_of(c) > 240 && plat::green_of(c) == 0 && plat::blue_of(c) == 0;
    };
    // Six pixels above the pivot lies on the upright needle, while six pixels to its left lies off
    // it.
    EXPECT_TRUE(red({base.x + 20, base.y + 14}));
    EXPECT_FALSE(red({base.x + 14, base.y + 20}));
    // acos(-1) is pi, so this is a quarter turn; invalidate then asks for the repaint that the
    // following run lets happen.
    form.arrow.set_angle(std::acos(-1.0) / 2);
    form.arrow.invalidate();
    plat::headless::run_for(50);
    EXPECT_TRUE(red({base.x + 14, base.y + 20}));
    EXPECT_FALSE(red({base.x + 20, base.y + 14}));
}

TEST_F(FormsTest, MessageFormAnswersWithTheButtonPressed) {
    // The message form is built from the MessageYesNo form the skin takes from the support header.
    FormMessage message(nullptr, properties.get(), L"Delete", L"Delete the mark?", L"MessageYesNo");
    Control* yes = message.find_child(L"btnYes");
    ASSERT_NE(yes, nullptr);
    // The script command taps the screen point of the Yes button and reports itself handled by
    // returning true.
    plat::headless::add_script_command("tap-yes", [&](const std::vector<std::string>&) {
        plat::headless::tap(screen_point(&message, *yes));
        return true;
    });
    ASSERT_TRUE(plat::headless::load_script("wait 100\ntap-yes\n"));
    // run_message_form runs the form until the scripted tap at 100 ms and answers with the name of
    // the button pressed.
    EXPECT_EQ(run_message_form(&message), L"btnYes");
}

TEST_F(FormsTest, MessageFormClosedWithoutAButtonAnswersNothing) {
    FormMessage message(nullptr, properties.get(), L"Save", L"Save the track?", L"MessageYesNo");
    // Closing the form from the script, with no button pressed, makes run_message_form answer an
    // empty string.
    ASSERT_TRUE(plat::headless::load_script("wait 100\nclose\n"));
    EXPECT_EQ(run_message_form(&message), L"");
}

// Whether some pixel within one of p shows mostly that colour's channel.
bool near_colour(plat::Point p, int channel) {
    const plat::PixelBuffer s = plat::headless::screen();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t c = s.row(p.y + dy)[p.x + dx];
            const unsigned v[3] = {plat::red_of(c), plat::green_of(c), plat::blue_of(c)};
            bool ok = v[channel] > 200;
            for (int i = 0; i < 3; ++i)
                if (i != channel && v[i] > 60) ok = false;
            if (ok) return true;
        }
    return false;
}

TEST_F(FormsTest, ClockHandsAtAFixedLocalTime) {
    plat::LocalTime t;
    // The virtual local time is set before the form is built so the watch reads it from its first
    // paint.
    ASSERT_TRUE(plat::parse_local_time("2008-05-01 15:30:00.500", t));
    ASSERT_TRUE(plat::set_virtual_local_time(t));
    Form form(nullptr, properties.get(), L"FormClock", nullptr);
    ControlWatch watch(&form, L"watch", kModeNormal);
    plat::headless::run_for(20);
    const Point o = form.get_window_origin();
    // The pivot is the watch's centre: its position 20 plus half its size of 60, on each axis.
    const plat::Point pivot{o.x + 20 + 30, o.y + 20 + 30};
    // Minute hand straight down (half past), second hand just past twelve,
    // hour hand half past three (105 degrees clockwise from twelve).
    EXPECT_TRUE(near_colour({pivot.x, pivot.y + 12}, 1));
    EXPECT_FALSE(near_colour({pivot.x, pivot.y - 12}, 1));
    // Half a second past the minute turns the second hand only three degrees, so 12 pixels above
    // the pivot still shows red.
    EXPECT_TRUE(near_colour({pivot.x, pivot.y - 12}, 0));
    EXPECT_TRUE(near_colour({pivot.x + 8, pivot.y + 2}, 2));
    EXPECT_FALSE(near_colour({pivot.x - 8, pivot.y}, 2));
}

// The press makes the first step at once; disabling the list at 300 ms, before the 600 ms repeat
// is due, must stop every later step even though the part stays held for 800 ms more.
TEST_F(FormsTest, ScrollBarDoesNotRepeatWhileDisabled) {
    ControlsForm form(properties.get());
    plat::headless::run_until_idle();
    ControlScrollBar& bar = form.list.get_vertical_bar();
    form.t0 = plat::tick_count();
    const plat::Point at = screen_point(&form, bar.line_on_part());
    plat::headless::press(at);
    plat::headless::run_for(300);
    form.list.set_enabled(false);
    plat::headless::run_for(800);
    plat::headless::release(at);
    plat::headless::run_for(100);
    EXPECT_EQ(form.scrolls, (std::vector<std::pair<uint32_t, int>>{{0, 1}}));
}

TEST_F(FormsTest, EditReportsPasswordCharAtEveryLoad) {
    std::vector<std::wstring> boxes;
    // A prefix test: rfind from position 0 matches only lines that begin with "msgbox".
    plat::set_shell_trace([&boxes](const std::wstring& line) {
        if (line.rfind(L"msgbox", 0) == 0) boxes.push_back(line);
    });
    {
        // The form's scope closes before the trace is cleared, so messages raised while the form
        // and edit are torn down are still caught.
        Form form(nullptr, properties.get(), L"FormEditUnsupported", nullptr);
        ControlEdit edit(&form, L"edt", kModeNormal);
        // The edit reports the unsupported PasswordChar once when it is built and once more on
        // this reload, which gives the two messages checked below.
        edit.reload_properties();
    }
    // Cleared because the callback holds a reference to the local vector.
    plat::set_shell_trace(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], L"msgbox 'Unsupported' 'PasswordChar'");
}

TEST_F(FormsTest, ProgressFillAndThumbAtHalf) {
    // Each bar is 110 wide with a 10-wide track, leaving 100 pixels of travel, so a value of 0.5
    // puts the track at 50..59.
    Form form(nullptr, properties.get(), L"FormProgress", nullptr);
    ControlProgress left(&form, L"left", kModeNormal), right(&form, L"right", kModeNormal);
    left.set_value(0.5);
    right.set_value(0.5);
    plat::headless::run_for(20);
    const Point o = form.get_window_origin();
    // Left-filling: filled 0..49, thumb 50..59, background beyond.
    const int y1 = o.y + 15, y2 = o.y + 35, x = o.x + 10;
    EXPECT_TRUE(near_colour({x + 25, y1}, 1));
    EXPECT_TRUE(near_colour({x + 55, y1}, 2));
    EXPECT_FALSE(near_colour({x + 90, y1}, 1));
    // Right-filling: background 0..49, thumb 50..59, the filled look beyond.
    EXPECT_FALSE(near_colour({x + 25, y2}, 1));
    EXPECT_TRUE(near_colour({x + 55, y2}, 2));
    EXPECT_TRUE(near_colour({x + 90, y2}, 1));
}

// A form with a combo box of ports that notes what the combo box reports.
class ComboForm : public Form {
public:
    // lines is cleared last so anything reported while the items and first choice are set up stays
    // out of what the tests check.
    explicit ComboForm(Properties* p) : Form(nullptr, p, L"FormCombo", nullptr), combo(this, L"cmbPort", kModeNormal) {
        combo.items = {L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8"};
        combo.set_selected_index(0);
        combo.update_text();
        lines.clear();
    }
    void on_dropdown_closed(Control* sender) override {
        lines.push_back("on_dropdown_closed " + liba::to_narrow(sender->get_name()));
    }
    void on_changed(Control* sender) override {
        lines.push_back("on_changed " + liba::to_narrow(sender->get_name()) +
                        " index=" + std::to_string(combo.get_selected_index()));
    }
    void on_cell_click(Control*, const CellEvent& c) override {
        lines.push_back("on_cell_click row=" + std::to_string(c.row));
    }

    // Each callback below records one line naming its event, so the tests can compare the exact
    // sequence.
    ControlComboBoxStringReadonly combo;
    std::vector<std::string> lines;
};

class ComboTest : public FormsTest {
protected:
    // Both commands hold a reference to the form, so they must only run while that form is alive,
    // as they do inside run_modal in each test.
    void add_commands(ComboForm& form) {
        plat::headless::add_script_command("tap-button", [&form](const std::vector<std::string>&) {
            plat::headless::tap(screen_point(&form, form.combo.get_button()));
            return true;
        });
        // Fails the script step unless it has exactly one argument and the dropdown and its list
        // are open; otherwise it taps 10 pixels in and halfway down the given row, with 20-pixel
        // rows, so row 2 lands 50 pixels below the painter's top.
        plat::headless::add_script_command("tap-row", [&form](const std::vector<std::string>& args) {
            Form* drop = form.combo.get_dropdown_form();
            List* list = form.combo.get_open_list();
            if (args.size() != 1 || !drop || !list) return false;
            const Point o = drop->get_window_origin(), p = list->get_painter().get_position();
            plat::headless::tap(plat::Point{o.x + p.x + 10, o.y + p.y + std::stoi(args[0]) * 20 + 10});
            return true;
        });
    }
};

TEST_F(ComboTest, KeysMoveTheChoiceAndEscClosesWithOneChange) {
    ComboForm form(properties.get());
    add_commands(form);
    bool open = false;
    // Three Down keys move the choice from index 0 to 3; Esc then closes the dropdown, reporting
    // the close first and one change afterwards, not one change per key.
    run_modal(&form,
              "wait 10\ntap-button\nwait 50\nprobe open\nkey down\nkey down\nkey down\nkey esc\nwait 50\nclose\n",
              {{"open", [&] { open = form.combo.is_dropped_down(); }}});
    EXPECT_TRUE(open);
    EXPECT_FALSE(form.combo.is_dropped_down());
    EXPECT_EQ(form.lines, (std::vector<std::string>{"on_dropdown_closed cmbPort", "on_changed cmbPort index=3"}));
    EXPECT_EQ(form.combo.get_shown_text(), L"COM4");
}

TEST_F(ComboTest, EscWithoutMovingOnlyCloses) {
    ComboForm form(properties.get());
    add_commands(form);
    bool open_before = false, open_after = true;
    // Esc with the choice unmoved must report the close and no change.
    run_modal(&form, "wait 10\ntap-button\nwait 50\nprobe a\nkey esc\nwait 50\nprobe b\nclose\n",
              {{"a", [&] { open_before = form.combo.is_dropped_down(); }},
               {"b", [&] { open_after = form.combo.is_dropped_down(); }}});
    EXPECT_TRUE(open_before);
    EXPECT_FALSE(open_after);
    EXPECT_EQ(form.lines, (std::vector<std::string>{"on_dropdown_closed cmbPort"}));
}

TEST_F(ComboTest, TapOnAnEntryChoosesIt) {
    ComboForm form(properties.get());
    add_commands(form);
    // A tap on row 2 is reported as a cell click, then the dropdown closes and the change to index
    // 2 follows.
    run_modal(&form, "wait 10\ntap-button\nwait 50\ntap-row 2\nwait 50\nclose\n", {});
    EXPECT_EQ(form.lines, (std::vector<std::string>{"on_cell_click row=2", "on_dropdown_closed cmbPort",
                                                    "on_changed cmbPort index=2"}));
    EXPECT_EQ(form.combo.get_shown_text(), L"COM3");
}

TEST_F(ComboTest, TapOutsideClosesAndIsNotDelivered) {
    ComboForm form(properties.get());
    add_commands(form);
    bool open_after = true;
    // The point 200, 250 lies outside the combo box, which ends at y 45, and its 100-high
    // dropdown, which ends at 145; the tap must close the dropdown without reaching any control as
    // a click.
    run_modal(&form, "wait 10\ntap-button\nwait 50\ntap 200 250\nwait 50\nprobe b\nclose\n",
              {{"b", [&] { open_after = form.combo.is_dropped_down(); }}});
    EXPECT_FALSE(open_after);
    EXPECT_EQ(form.lines, (std::vector<std::string>{"on_dropdown_closed cmbPort"}));
}

TEST(ComboPlacement, BelowUnlessItFitsOnlyAbove) {
    // Arguments are the combo's position and size, the dropdown height and the screen height; a
    // top of 20 gives a bottom of 45, and 45 + 200 fits within 320, so the dropdown goes below.
    EXPECT_EQ(ControlComboBox::dropdown_position({0, 20}, {100, 25}, 200, 320), (Point{0, 45}));
    // Below would run from 275 to 475, past 320, while above starts at 250 - 200 = 50, which fits,
    // so it goes above.
    EXPECT_EQ(ControlComboBox::dropdown_position({0, 250}, {100, 25}, 200, 320), (Point{0, 50}));
    // Neither fits, since below ends at 375 and above would start at -50, so it stays below.
    EXPECT_EQ(ControlComboBox::dropdown_position({0, 150}, {100, 25}, 200, 320), (Point{0, 175}));
}

TEST_F(FormsTest, ComboSelectionOutsideTheItemsShowsNothing) {
    ComboForm form(properties.get());
    // An index past the eight items shows no text yet is still reported as a change.
    form.combo.set_selected_index(42);
    EXPECT_EQ(form.combo.get_shown_text(), L"");
    EXPECT_EQ(form.lines, (std::vector<std::string>{"on_changed cmbPort index=42"}));
    // Setting -1 twice reports only the first, since the second leaves the index unchanged, so the
    // list holds two lines in all.
    form.combo.set_selected_index(-1);
    form.combo.set_selected_index(-1);
    EXPECT_EQ(form.lines.size(), 2u);
}

}  // namespace
