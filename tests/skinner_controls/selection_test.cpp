// Grid selection strategies over a fake grid that records what they ask of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skinner/controls/grid_selection.h"

using skinner::Key;
using skinner::Point;

namespace {

// Derives from the strategy under test and answers its queries from plain fields. Every
// notification and scroll request is appended to calls as a string, so a test can check both the
// resulting selection and which callbacks fired, in order.
template <class Strategy>
class FakeGrid : public Strategy {
public:
    // The counts are read on every query, so a test may change them after selecting, as when the
    // grid's items shrink beneath a stored selection.
    int rows = 5;
    int columns = 1;
    std::vector<std::string> calls;

    int get_row_count() override { return rows; }
    int get_column_count() override { return columns; }
    void on_selection_changed() override { calls.push_back("changed"); }
    void on_highlight_changed() override { calls.push_back("highlight"); }
    void ensure_column_visible(int c) override { calls.push_back("col " + std::to_string(c)); }
    void ensure_row_visible(int r) override { calls.push_back("row " + std::to_string(r)); }
};

using RowGrid = FakeGrid<skinner::GridSelectionStrategySingleRow>;
using CellGrid = FakeGrid<skinner::GridSelectionStrategySingleCell>;

// Five rows: Up at row 0 is refused with no callbacks, Down and End move, Down and PageDown at row
// 4 are refused, PageUp goes from 4 to 3, and a row strategy does not handle Left.
TEST(SingleRow, KeysAtTheEdges) {
    RowGrid g;
    g.set_selected_row(0);
    g.calls.clear();
    EXPECT_FALSE(g.on_key(skinner::Up));  // the form may move the focus
    EXPECT_TRUE(g.calls.empty());
    EXPECT_TRUE(g.on_key(skinner::Down));
    EXPECT_EQ(g.get_selected_row(), 1);
    EXPECT_EQ(g.calls.front(), "changed");
    EXPECT_NE(std::find(g.calls.begin(), g.calls.end(), "row 1"), g.calls.end());
    EXPECT_TRUE(g.on_key(skinner::End));
    EXPECT_EQ(g.get_selected_row(), 4);
    EXPECT_FALSE(g.on_key(skinner::Down));
    EXPECT_FALSE(g.on_key(skinner::PageDown));
    EXPECT_TRUE(g.on_key(skinner::PageUp));
    EXPECT_EQ(g.get_selected_row(), 3);  // a page key moves by one row
    EXPECT_TRUE(g.on_key(skinner::Home));
    EXPECT_EQ(g.get_selected_row(), 0);
    EXPECT_FALSE(g.on_key(skinner::Left));
}

// With nothing selected, either vertical key selects row 0. The selection point's x stays -1 for
// this row strategy.
TEST(SingleRow, NothingSelected) {
    for (Key k : {skinner::Up, skinner::Down}) {
        RowGrid g;
        EXPECT_TRUE(g.on_key(k));
        EXPECT_EQ(g.get_selected_row(), 0);
        EXPECT_EQ(g.get_selection(), (Point{-1, 0}));
    }
}

// With zero rows, no key is handled, Home and End included.
TEST(SingleRow, EmptyGridHandlesNoKey) {
    RowGrid g;
    g.rows = 0;
    for (Key k : {skinner::Up, skinner::Down, skinner::Home, skinner::End}) EXPECT_FALSE(g.on_key(k));
}

// The stored row 15 lies past the four remaining rows, and Up lands on the last row, 3, rather
// than 14.
TEST(SingleRow, SelectionPastTheRowsAfterItemsShrank) {
    RowGrid g;
    g.rows = 20;
    g.set_selected_row(15);
    g.rows = 4;
    EXPECT_TRUE(g.on_key(skinner::Up));
    EXPECT_EQ(g.get_selected_row(), 3);
}

// A row highlight matches any column, so (7, 3) counts. A handled key clears it to -1.
TEST(SingleRow, KeyDropsThePointerHighlight) {
    RowGrid g;
    g.set_highlight(0, 3);
    EXPECT_TRUE(g.is_highlighted(7, 3));
    g.on_key(skinner::Down);
    EXPECT_EQ(g.get_highlight_row(), -1);
}

// Traced on ten rows: removing 3 rows at index 2 clears a selection of 5 to -1, moves 6 to 3 and
// keeps 2. Inserting 1 row at index 2 keeps 2 and moves 3 to 4.
TEST(SingleRow, RowsRemovedAndInserted) {
    struct Case {
        int selected;
        bool insert;
        int index, count;
        int expected;
    } cases[] = {
        {5, false, 2, 3, -1}, {6, false, 2, 3, 3}, {2, false, 2, 3, 2}, {2, true, 2, 1, 2}, {3, true, 2, 1, 4},
    };
    for (const auto& c : cases) {
        RowGrid g;
        g.rows = 10;
        g.set_selected_row(c.selected);
        if (c.insert)
            g.on_rows_inserted(c.index, c.count);
        else
            g.on_rows_removed(c.index, c.count);
        EXPECT_EQ(g.get_selected_row(), c.expected) << c.selected << (c.insert ? " ins " : " rem ") << c.index;
    }
}

// Row 5 equals the row count and row -1 is above the rows: both presses are ignored with no
// callbacks. A drag or a context press does select, and is_selected ignores the column.
TEST(SingleRow, PressOutsideTheRowsChangesNothing) {
    RowGrid g;
    g.set_selected_row(2);
    g.calls.clear();
    g.on_press(0, 5, {}, {}, nullptr);
    g.on_press(0, -1, {}, {}, nullptr);
    EXPECT_EQ(g.get_selected_row(), 2);
    EXPECT_TRUE(g.calls.empty());
    g.on_drag(0, 3, {}, {}, nullptr);
    EXPECT_EQ(g.get_selected_row(), 3);
    g.on_context_press(0, 1, nullptr);
    EXPECT_EQ(g.get_selected_row(), 1);
    EXPECT_TRUE(g.is_selected(42, 1));
}

// The row is stored without a range check. A second call with the same value sends no
// notification.
TEST(SingleRow, SetSelectedRowStoresAnyValue) {
    RowGrid g;
    g.set_selected_row(99);  // outside the rows: stored, not scrolled to
    EXPECT_EQ(g.get_selected_row(), 99);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"changed"}));
    g.calls.clear();
    g.set_selected_row(99);
    EXPECT_TRUE(g.calls.empty());
}

// In a 4 x 3 grid, moves stop at the edges. From no selection, Right picks column 0 and keeps row
// -1, while Down picks row 0 and keeps column -1. Home goes to column 0 of the same row.
TEST(SingleCell, KeysInAFourByThreeGrid) {
    struct Case {
        Point from;
        Key key;
        Point to;
    } cases[] = {
        {{3, 1}, skinner::Right, {3, 1}}, {{3, 1}, skinner::End, {3, 1}},      {{3, 1}, skinner::Home, {0, 1}},
        {{0, 0}, skinner::Left, {0, 0}},  {{0, 0}, skinner::Up, {0, 0}},       {{0, 2}, skinner::Down, {0, 2}},
        {{1, 1}, skinner::Down, {1, 2}},  {{-1, -1}, skinner::Right, {0, -1}}, {{-1, -1}, skinner::Down, {-1, 0}},
    };
    for (const auto& c : cases) {
        CellGrid g;
        g.columns = 4;
        g.rows = 3;
        g.set_selected_cell(c.from.x, c.from.y);
        EXPECT_TRUE(g.on_key(c.key));  // consumed even at an edge
        EXPECT_EQ(g.get_selection(), c.to) << c.from.x << "," << c.from.y << " key " << c.key;
    }
    CellGrid g;
    g.columns = 4;
    g.rows = 3;
    // Enter is not handled. With zero rows, even a vertical key is refused.
    EXPECT_FALSE(g.on_key(skinner::Enter));
    g.rows = 0;
    EXPECT_FALSE(g.on_key(skinner::Down));
}

// Hovering stores the new column and fires only "highlight". is_highlighted still answers for the
// selected cell (1, 1), not for the hovered (2, 2).
TEST(SingleCell, HoverMovesTheStoredHighlightNotThePaintedOne) {
    CellGrid g;
    g.columns = 4;
    g.rows = 3;
    g.set_selected_cell(1, 1);
    g.calls.clear();
    g.set_highlight(2, 2);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"highlight"}));
    EXPECT_EQ(g.get_highlight_column(), 2);
    EXPECT_FALSE(g.is_highlighted(2, 2));
    EXPECT_TRUE(g.is_highlighted(1, 1));
}

// Column 4 and row 3 are just outside the 4 x 3 grid, so those presses leave the selection at {0,
// 0}.
TEST(SingleCell, PressInsideOnly) {
    CellGrid g;
    g.columns = 4;
    g.rows = 3;
    g.on_press(4, 0, {}, {}, nullptr);
    g.on_press(0, 3, {}, {}, nullptr);
    EXPECT_EQ(g.get_selection(), (Point{0, 0}));
    g.on_press(3, 2, {}, {}, nullptr);
    EXPECT_EQ(g.get_selection(), (Point{3, 2}));
}

}  // namespace
