// The controls in a bare container (no form, no skin): what they report to
// their owner, how they answer keys and the pointer, and that damaged input
// (empty lists, zero sizes, huge texts) neither crashes nor hangs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/clipboard.h"
#include "skinner/controls/arrow.h"
#include "skinner/core/canvas.h"
#include "skinner/core/container.h"
#include "skinner/controls/edit.h"
#include "skinner/controls/lists.h"
#include "skinner/controls/progress.h"
#include "skinner/core/screen.h"
#include "skinner/controls/scrollbar.h"

using namespace skinner;

namespace {

// Records what reaches the owner of the controls.
class Recorder : public Listener {
public:
    // Each callback appends a fixed tag, so tests can check the last event through lines.back()
    // and how often one came through count().
    std::vector<std::string> lines;
    // -1 lies outside 0..1, so a progress value that was never reported can be told apart.
    double last_progress = -1;
    // The last cell event from a click or a context request, kept so tests can check the reported
    // pointer.
    CellEvent last_cell;

    void on_progress(Control*, double v) override {
        last_progress = v;
        lines.push_back("progress");
    }
    void on_pressed_changed(Control*) override { lines.push_back("pressed_changed"); }
    void on_scroll(Control*) override { lines.push_back("scroll"); }
    void on_changed(Control*) override { lines.push_back("changed"); }
    void on_highlight_changed(Control*) override { lines.push_back("highlight"); }
    void on_text_changed(Control*) override { lines.push_back("text"); }
    void on_click(Control*, const ClickInfo&) override { lines.push_back("click"); }
    void on_cell_click(Control*, const CellEvent& c) override {
        last_cell = c;
        lines.push_back("cell_click " + std::to_string(c.row));
    }
    void on_cell_context(Control*, const CellEvent& c) override {
        last_cell = c;
        // Column first, then row: a context request from the keyboard reads, for example,
        // "cell_context -1 12".
        lines.push_back("cell_context " + std::to_string(c.column) + " " + std::to_string(c.row));
    }
    int count(const std::string& what) const {
        // Only exact matches count, so "cell_click 3" does not match "cell_click 2".
        int n = 0;
        for (const auto& l : lines) n += l == what;
        return n;
    }
};

struct Owner {
    // The recorder is declared before the container, so it already exists when the container is
    // given its address as listener.
    Recorder recorder;
    Container container{nullptr, nullptr, L"", kModeNoSkin, &recorder};
    // The container is 240 x 320 at the origin before any control is made in it.
    Owner() { container.on_resize(Point{0, 0}, Point{240, 320}); }
};

// A 32-bit bitmap with a device context and a canvas over it.
struct Surface {
    plat::Bitmap* bitmap;
    plat::Dc* dc;
    CanvasImpl* impl;
    Canvas canvas;
    Surface(int w, int h)
        : bitmap(plat::create_bitmap(w, h)), dc(plat::create_compatible_dc()),
          impl((plat::select_bitmap(dc, bitmap), new CanvasImpl(dc, Point{0, 0}, Point{w, h}))), canvas(impl) {}
    ~Surface() {
        // The canvas implementation goes first, then the dc, then the bitmap that was selected
        // into it.
        delete impl;
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
};

// ----------------------------------------------------------------------- progress

TEST(Progress, SetValueBoundsAndNotifiesOnChangeOnly) {
    Owner o;
    ControlProgress p(&o.container, L"prg", kModeNoSkin);
    p.set_value(1.5);
    EXPECT_EQ(p.get_value(), 1.0);
    // 1.5 was bounded to 1.0, so setting 1.0 changes nothing and sends nothing; only the sets to
    // 1.0 and to 0.0 notify, two in all.
    p.set_value(1.0);
    p.set_value(-0.2);
    EXPECT_EQ(p.get_value(), 0.0);
    EXPECT_EQ(o.recorder.count("pressed_changed"), 2);
}

TEST(Progress, ValueThatIsNotANumberIsIgnored) {
    Owner o;
    ControlProgress p(&o.container, L"prg", kModeNoSkin);
    p.set_value(0.25);
    // NaN and both infinities are dropped before any bounding, so the value stays 0.25 and only
    // the set to 0.25 notified.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        p.set_value(v);
    EXPECT_EQ(p.get_value(), 0.25);
    EXPECT_EQ(o.recorder.count("pressed_changed"), 1);
}

TEST(Progress, PointerAsksTheOwnerAndNeverMovesItself) {
    Owner o;
    ControlProgress p(&o.container, L"prg", kModeNoSkin);
    p.set_skin_rect(Point{10, 10}, Point{110, 20});
    p.on_button_down(Point{65, 15}, true);  // a double-click press does nothing
    EXPECT_TRUE(o.recorder.lines.empty());
    EXPECT_FALSE(p.is_dragging());
    // A single press only asks the owner for the value under the pointer through on_progress; the
    // control's own value is not set.
    p.on_button_down(Point{65, 15}, false);
    EXPECT_DOUBLE_EQ(o.recorder.last_progress, 0.5);  // no thumb: (65 - 10) / 110
    // While the button is down, a move far past the right end is reported bounded to 1.0.
    p.on_mouse_move(Point{500, 15});
    EXPECT_DOUBLE_EQ(o.recorder.last_progress, 1.0);
    p.on_button_up(Point{500, 15}, false);
    // After the release, moves report nothing, and get_value is still 0.0 because neither reported
    // value was applied.
    p.on_mouse_move(Point{10, 15});
    EXPECT_EQ(o.recorder.count("progress"), 2);
    EXPECT_EQ(p.get_value(), 0.0);
}

// ---------------------------------------------------------------------- scroll bar

TEST(ScrollBar, PositionsClampAndNotifyOnce) {
    Owner o;
    ControlScrollBar bar(&o.container, L"bar", kModeNoSkin);
    bar.set_skin_rect(Point{0, 0}, Point{12, 120});
    // Right after construction the range is empty: no step moves it.
    bar.step_part(&bar.line_on_part());
    EXPECT_EQ(bar.get_position(), 0);
    EXPECT_EQ(o.recorder.count("scroll"), 0);
    bar.set_range(0, 100);
    bar.set_page(10);
    // With range 0..100 and a page of 10 the highest position is 100 - 10 = 90, so 95 is clamped
    // to 90.
    bar.set_position(95);
    EXPECT_EQ(bar.get_position(), 90);
    // Setting the same 90 again sends no second scroll.
    bar.set_position(90);
    EXPECT_EQ(o.recorder.count("scroll"), 1);
    bar.set_position(85);
    bar.step_part(&bar.page_forward_part());  // page tap: 95 is clamped to 90
    EXPECT_EQ(bar.get_position(), 90);
    // A line step moves by one position: 90 to 89.
    bar.step_part(&bar.line_back_part());
    EXPECT_EQ(bar.get_position(), 89);
    bar.step_part(&bar.thumb_part());  // the thumb does not step
    EXPECT_EQ(bar.get_position(), 89);
}

TEST(ScrollBar, RangeBelowMinIsRaised) {
    Owner o;
    ControlScrollBar bar(&o.container, L"bar", kModeNoSkin);
    // A max below the min is raised to the min, leaving the range 50..50, and the position moves
    // to 50 with it.
    bar.set_range(50, 10);
    EXPECT_EQ(bar.get_min(), 50);
    EXPECT_EQ(bar.get_max(), 50);
    EXPECT_EQ(bar.get_position(), 50);
}

TEST(ScrollBar, ThumbDragStopsAtTheEnds) {
    Owner o;
    ControlScrollBar bar(&o.container, L"bar", kModeNoSkin);
    bar.set_skin_rect(Point{0, 0}, Point{120, 12});  // horizontal, no end parts
    bar.set_range(0, 100);
    bar.set_page(10);
    // Dragging far past either end clamps to 90, the max minus the page, and to 0.
    bar.drag_thumb(&bar.thumb_part(), Point{1000, 0});
    EXPECT_EQ(bar.get_position(), 90);
    bar.drag_thumb(&bar.thumb_part(), Point{-1000, 0});
    EXPECT_EQ(bar.get_position(), 0);
    bar.drag_thumb(&bar.line_on_part(), Point{60, 0});  // only the thumb drags
    EXPECT_EQ(bar.get_position(), 0);
}

TEST(ScrollBar, ZeroLengthBarMovesThePartsToTheCorner) {
    Owner o;
    ControlScrollBar bar(&o.container, L"bar", kModeNoSkin);
    // The first length of 100 lays the parts out; cutting the length to 0 must then collapse them
    // to zero size at the corner instead of keeping the earlier layout.
    bar.set_skin_rect(Point{30, 30}, Point{100, 12});
    bar.set_skin_rect(Point{30, 30}, Point{0, 12});
    EXPECT_EQ(bar.page_back_part().get_size(), (Point{0, 0}));
    EXPECT_EQ(bar.thumb_part().get_position(), (Point{0, 0}));
}

// ---------------------------------------------------------------------- lists

// A string list of n rows, 200 x 200 (five rows of 40 show), in a bare owner.
struct ListOwner : Owner {
    ControlListStringSelectionStrategySingleRow list{&container, L"list", kModeNoSkin};
    explicit ListOwner(int rows) {
        list.set_skin_rect(Point{0, 0}, Point{200, 200});
        for (int i = 0; i < rows; ++i) list.items.push_back(L"item " + std::to_wstring(i));
        // refresh() follows the direct pushes into items, so the list has taken in the rows before
        // a test uses it.
        list.refresh();
    }
};

class ZeroHeightList : public ControlListStringSelectionStrategySingleRow {
public:
    using ControlListStringSelectionStrategySingleRow::ControlListStringSelectionStrategySingleRow;
    // Every row has a height of 0, for checking that painting, taps and keys neither crash nor
    // loop.
    int get_row_height(int) override { return 0; }
};

TEST(List, KeysMoveTheSelectionAndScrollIntoView) {
    ListOwner o(30);
    auto& list = o.list;
    // Rows are 40 high, so 5 fit in 200; row 11 selected is scrolled in as the last visible row,
    // 11 - 5 + 1 = 7.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(list.on_key_down(Down));
    EXPECT_EQ(list.get_selected_row(), 11);
    EXPECT_EQ(list.first_visible_row(), 7);
    EXPECT_TRUE(list.on_key_down(Home));
    EXPECT_EQ(list.first_visible_row(), 0);
    EXPECT_FALSE(list.on_key_down(Up));  // at the top the form moves the focus
    // End selects row 29 and scrolls to 29 - 5 + 1 = 25.
    EXPECT_TRUE(list.on_key_down(End));
    EXPECT_EQ(list.get_selected_row(), 29);
    EXPECT_EQ(list.first_visible_row(), 25);
    // At least twelve Down moves plus Home and End each changed the selection, hence 14 or more.
    EXPECT_GE(o.recorder.count("changed"), 14);
}

TEST(List, EmptyListPassesKeysOnAndPaints) {
    Owner o;
    ControlListStringSelectionStrategySingleRow list(&o.container, L"list", kModeNoSkin);
    list.set_skin_rect(Point{0, 0}, Point{100, 100});
    // With no rows every navigation key answers false, leaving it to the form, and painting the
    // empty list must still succeed.
    for (Key k : {Up, Down, Home, End}) EXPECT_FALSE(list.on_key_down(k));
    Surface s(120, 120);
    list.paint(s.canvas, Point{0, 0}, Point{120, 120});
}

TEST(List, TapSelectsAndClicksOnlyOnRows) {
    ListOwner o(3);
    auto& list = o.list;
    auto& painter = list.get_painter();
    // With 40-pixel rows, y = 45 lies in row 1 and y = 85 in row 2.
    painter.on_button_down(Point{10, 45}, false);
    EXPECT_EQ(list.get_selected_row(), 1);
    painter.on_mouse_move(Point{10, 85});  // a drag moves the selection
    painter.on_button_up(Point{10, 85}, false);
    EXPECT_EQ(list.get_selected_row(), 2);
    // The click is sent on release, for the row under the pointer at that moment.
    EXPECT_EQ(o.recorder.lines.back(), "cell_click 2");
    // Released below the last row: no cell, no click.
    painter.on_button_down(Point{10, 45}, false);
    // Three rows end at y = 120, so a release at y = 150 hits no cell and sends no cell click.
    painter.on_button_up(Point{10, 150}, false);
    EXPECT_EQ(o.recorder.count("cell_click 3"), 0);
    // rfind with position 0 gives 0 only when the last line begins with "cell_click".
    EXPECT_NE(o.recorder.lines.back().rfind("cell_click", 0), 0u);
}

TEST(List, ContextOfTheSelectedRow) {
    ListOwner o(30);
    auto& list = o.list;
    list.on_key_down(ContextMenu);  // nothing selected
    EXPECT_EQ(o.recorder.lines.back(), "cell_context -1 -1");
    // With no row selected the pointer comes out at (40, 60) in the 200 x 200 list.
    EXPECT_EQ(o.recorder.last_cell.pointer, (Point{200 / 5, 200 / 5 + 20}));
    list.set_selected_row(12);
    list.on_key_down(ContextMenu);
    EXPECT_EQ(o.recorder.lines.back(), "cell_context -1 12");
    // For the selected row the pointer is 40 pixels in and half a row, 20 pixels, below the row's
    // top, counted from the first visible row.
    const int row_top = (12 - list.first_visible_row()) * 40;
    EXPECT_EQ(o.recorder.last_cell.pointer, (Point{40, row_top + 20}));
}

TEST(List, WheelScrollsThreeRows) {
    ListOwner o(30);
    auto& list = o.list;
    list.get_vertical_bar().set_position(10);
    // From a bar position of 10, a wheel value of 1 scrolls up three rows, to 7.
    list.get_painter().on_pointer_other(Point{10, 10}, 1);
    EXPECT_EQ(list.first_visible_row(), 7);
}

TEST(List, ZeroItemHeightNeitherCrashesNorHangs) {
    Owner o;
    ZeroHeightList list(&o.container, L"list", kModeNoSkin);
    list.set_skin_rect(Point{0, 0}, Point{100, 100});
    list.items = {L"a", L"b"};
    list.refresh();
    Surface s(120, 120);
    list.paint(s.canvas, Point{0, 0}, Point{120, 120});
    list.get_painter().on_button_down(Point{5, 5}, false);
    list.get_painter().on_button_up(Point{5, 5}, false);
    list.on_key_down(Down);
    list.on_key_down(ContextMenu);
    // Passing shows only that none of the calls above crashed or hung.
    SUCCEED();
}

TEST(ListDeathTest, ColumnCountChangedWithoutRefreshIsFatal) {
    class TwoColumns : public ControlListStringSelectionStrategySingleRow {
    public:
        using ControlListStringSelectionStrategySingleRow::ControlListStringSelectionStrategySingleRow;
        int columns = 1;
        // The count is read through this override, so changing columns after construction changes
        // what the list sees without any refresh.
        int get_column_count() override { return columns; }
    };
    // EXPECT_EXIT runs the block in a child process; painting after the column count changed
    // without a refresh must end it with exit code 70, whatever it prints.
    EXPECT_EXIT(
        {
            Owner o;
            TwoColumns list(&o.container, L"grd", kModeNoSkin);
            list.set_skin_rect(Point{0, 0}, Point{100, 100});
            list.columns = 2;
            Surface s(120, 120);
            list.paint(s.canvas, Point{0, 0}, Point{120, 120});
        },
        ::testing::ExitedWithCode(70), "");
}

// ---------------------------------------------------------------------- edit

TEST(Edit, SetTextKeepsTheSelectionInsideTheText) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"abcdefgh");
    EXPECT_EQ(e.get_caret(), 8);  // ends at the old end follow the new end
    e.set_selection(2, 6);
    // Shrinking the text to 3 keeps the start at 2 but pulls the caret from 6 back to the new end,
    // 3.
    e.set_text(L"abc");
    EXPECT_EQ(e.get_selection_start(), 2);
    EXPECT_EQ(e.get_caret(), 3);
    // Out-of-range ends are bounded to 0 and to the text length.
    e.set_selection(-5, 100);
    EXPECT_EQ(e.get_selection_start(), 0);
    EXPECT_EQ(e.get_caret(), 3);
    // Only the two set_text calls announced a text change; selection changes sent none.
    EXPECT_EQ(o.recorder.count("text"), 2);
}

TEST(Edit, DoubleTapSelectsAWordWithItsSpaces) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_skin_rect(Point{0, 0}, Point{200, 30});
    e.set_text(L"abc  def");
    Surface s(200, 30);
    e.paint(s.canvas, Point{0, 0}, Point{200, 30});
    // w is the width of one character in the default font; a tap at 4w + w/4 lands inside the
    // second space of "abc  def".
    const int w = Font(FontDescription(1)).measure(L"a").x;
    ASSERT_GT(w, 0);
    e.on_button_down(Point{4 * w + w / 4, 10}, true);  // on the second space
    EXPECT_EQ(e.get_selection_start(), 0);
    // The word "abc" is selected together with its two spaces: characters 0 to 5.
    EXPECT_EQ(e.get_caret(), 5);
    e.on_button_up(Point{4 * w + w / 4, 10}, true);
    // The release of the double tap still reports one click to the owner.
    EXPECT_EQ(o.recorder.count("click"), 1);
}

TEST(Edit, KeysEditAndMoveTheCaret) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"hello");
    e.set_selection(5, 0);  // wholly selected, caret at the left end
    EXPECT_TRUE(e.on_key_down(Backspace));
    EXPECT_EQ(e.get_text(), L"");
    e.set_text(L"abc def");
    e.set_selection(0, 0);
    EXPECT_TRUE(e.on_key_down(End));
    // End puts the caret after the seventh and last character of "abc def".
    EXPECT_EQ(e.get_caret(), 7);
    EXPECT_TRUE(e.on_key_down(Backspace));
    EXPECT_EQ(e.get_text(), L"abc de");
    EXPECT_TRUE(e.on_key_down(Home));
    // Del at caret 0 removes the character after the caret, the "a".
    EXPECT_TRUE(e.on_key_down(Del));
    EXPECT_EQ(e.get_text(), L"bc de");
    EXPECT_TRUE(e.on_key_down(Right));
    EXPECT_EQ(e.get_caret(), 1);
    EXPECT_TRUE(e.on_key_down(Left));
    EXPECT_TRUE(e.on_key_down(Left));  // 0 stays 0
    EXPECT_EQ(e.get_caret(), 0);
    // Insert and Tab are left to the form, so the edit answers false.
    EXPECT_FALSE(e.on_key_down(Insert));
    EXPECT_FALSE(e.on_key_down(Tab));
    e.set_selection(5, 5);
    EXPECT_TRUE(e.on_key_down(Del));  // at the end: nothing to delete
    EXPECT_EQ(e.get_text(), L"bc de");
}

TEST(Edit, SmartphoneBackErasesUntilTheFieldIsEmpty) {
    // The device profile is global, so it is saved here and restored, with the skinner cache
    // reset, before the Pocket PC half runs.
    const plat::DeviceProfile saved = plat::device_profile();
    plat::DeviceProfile phone;
    ASSERT_TRUE(plat::parse_device_profile("smartphone:176x220", phone));
    plat::set_device_profile(phone);
    reset_platform_cache();
    {
        // Back reaches the field as Esc, then Backspace: one character a press.
        Owner o;
        ControlEdit e(&o.container, L"edt", kModeNoSkin);
        e.set_text(L"ab");
        EXPECT_TRUE(e.on_key_down(Esc));
        EXPECT_TRUE(e.on_key_down(Backspace));
        EXPECT_EQ(e.get_text(), L"a");
        EXPECT_TRUE(e.on_key_down(Esc));
        EXPECT_TRUE(e.on_key_down(Backspace));
        EXPECT_EQ(e.get_text(), L"");
        EXPECT_FALSE(e.on_key_down(Esc));  // an empty field lets Back go on to the form
    }
    // The inner scope has ended by now, so the owner and edit made as a smartphone are gone before
    // the profile changes back.
    plat::set_device_profile(saved);
    reset_platform_cache();
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"ab");
    EXPECT_FALSE(e.on_key_down(Esc));  // Esc on a Pocket PC is not the edit's
}

TEST(Edit, TypedTextReplacesTheSelection) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"abcdef");
    e.set_selection(1, 3);
    // The typed text replaces characters 1 and 2, "bc", and the caret lands just after it, at 3.
    EXPECT_TRUE(e.on_char(L"XY"));
    EXPECT_EQ(e.get_text(), L"aXYdef");
    EXPECT_EQ(e.get_caret(), 3);
    EXPECT_TRUE(e.on_char(L""));  // an empty text empties the field
    EXPECT_EQ(e.get_text(), L"");
}

TEST(Edit, PasteDropsControlCharacters) {
    // Tab, CR and LF are removed, not turned into spaces.
    EXPECT_EQ(filter_pasted_text(std::wstring(L"ab\tc\r\n")), L"abc");
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"[]");
    e.set_selection(1, 1);
    ASSERT_TRUE(plat::clipboard_set_text(L"a\tb\nc"));
    // Paste filters the clipboard text the same way and inserts it at the caret, between the
    // brackets.
    e.paste();
    EXPECT_EQ(e.get_text(), L"[abc]");
    e.set_selection(0, 0);
    // "keep" goes on the clipboard first, so the empty result shows that the copy overwrote it.
    plat::clipboard_set_text(L"keep");
    e.copy_selection();  // an empty selection copies an empty text
    EXPECT_EQ(plat::clipboard_get_text().value_or(L"?"), L"");
}

TEST(Edit, HugeTextPaintsAndMovesQuickly) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_skin_rect(Point{0, 0}, Point{100, 20});
    // 200000 characters check that painting and caret moves stay quick on a long text.
    e.set_text(std::wstring(200000, L'x'));
    Surface s(100, 20);
    e.paint(s.canvas, Point{0, 0}, Point{100, 20});
    EXPECT_LT(e.get_scroll_offset(), 0);  // the caret at the end is in view
    e.on_key_down(Home);
    e.paint(s.canvas, Point{0, 0}, Point{100, 20});
    // After Home and the next paint the scroll offset is back at 0.
    EXPECT_EQ(e.get_scroll_offset(), 0);
    e.on_button_down(Point{50, 5}, false);
    // A tap in the middle of the field maps to a position past the start of the text.
    EXPECT_GT(e.get_caret(), 0);
}

TEST(Edit, ZeroSizeEditPaints) {
    Owner o;
    ControlEdit e(&o.container, L"edt", kModeNoSkin);
    e.set_text(L"abc");
    Surface s(10, 10);
    // The edit never got a skin rect; painting it must still work, and a point far to the left
    // maps to index 0.
    e.paint(s.canvas, Point{0, 0}, Point{10, 10});
    EXPECT_EQ(e.index_at(Point{-100, 0}), 0);
}

// ---------------------------------------------------------------------- arrow and clock

TEST(Needle, PivotIsTheMiddleOfTheInnerRectangle) {
    Picture p;
    p.set_source_top_left(Point{10, 20});
    p.set_inner_top_left(Point{12, 24});
    p.set_inner_bottom_right(Point{17, 31});
    p.set_source_bottom_right(Point{30, 40});
    // The inner rectangle's centre, with halves cut to whole pixels, measured from the source
    // top-left: (12 + 17) / 2 - 10 = 14 - 10 = 4, (24 + 31) / 2 - 20 = 27 - 20 = 7.
    EXPECT_EQ(needle_pivot(p), (Point{4, 7}));
}

TEST(Needle, ArrowWithoutPicturesDrawsNothingAndTakesNoFocus) {
    Owner o;
    ControlArrow a(&o.container, L"arw", kModeNoSkin);
    a.set_skin_rect(Point{0, 0}, Point{20, 20});
    a.set_angle(1.0);
    // The angle is kept as set even though there is no picture to turn.
    EXPECT_EQ(a.get_angle(), 1.0);
    EXPECT_FALSE(a.wants_focus());
    Surface s(20, 20);
    a.paint(s.canvas, Point{0, 0}, Point{20, 20});
}

TEST(Needle, WatchPivotUsesTheWidthForBothAxes) {
    Owner o;
    ControlWatch w(&o.container, L"watch", kModeNoSkin);
    w.set_skin_rect(Point{0, 0}, Point{100, 200});
    // A 100 x 200 watch pivots at (50, 50): half the width on both axes, not (50, 100).
    EXPECT_EQ(w.hand_pivot(), (Point{50, 50}));
    // The watch answers no hit even at its pivot point.
    EXPECT_FALSE(w.hit_test(Point{50, 50}));
    EXPECT_TRUE(w.is_analog());
}

}  // namespace
