/*
 * Holds two selection strategies: one picks whole rows while the highlight follows the pointer's
 * row, and the other picks a single cell whose painted highlight follows the selection. Both
 * strategies store the new selection and call the grid's on_selection_changed only when it differs
 * from the old one. Pointer presses outside the grid are ignored. Keys move the selection, then
 * set the highlight and scroll the grid so the selection is in view.
 */
#include "skinner/controls/grid_selection.h"

#include <algorithm>

namespace skinner {

// The values are always stored, but only a change notifies, so repeated hovers over one cell do
// not repaint.
void GridSelectionStrategyWithHighlight::set_highlight(int column, int row) {
    const bool changed = column != highlight_column_ || row != highlight_row_;
    highlight_column_ = column;
    highlight_row_ = row;
    if (changed) on_highlight_changed();
}

// --- single row -------------------------------------------------------------

void GridSelectionStrategySingleRow::set_selected_row(int row) {
    // Without this return, a drag that stays on one row would notify at every move.
    if (row == selected_row_) return;
    selected_row_ = row;
    on_selection_changed();
    // Values of -1 or beyond the rows are stored but not scrolled to.
    if (row >= 0 && row < get_row_count()) ensure_row_visible(row);
}

bool GridSelectionStrategySingleRow::is_selected(int, int row) { return row == selected_row_; }
bool GridSelectionStrategySingleRow::is_highlighted(int, int row) { return row == highlight_row_; }
Point GridSelectionStrategySingleRow::get_selection() { return Point{-1, selected_row_}; }

void GridSelectionStrategySingleRow::on_press(int, int row, Point, Point, Control*) {
    if (row >= 0 && row < get_row_count()) set_selected_row(row);
}
void GridSelectionStrategySingleRow::on_drag(int, int row, Point, Point, Control*) {
    if (row >= 0 && row < get_row_count()) set_selected_row(row);
}
void GridSelectionStrategySingleRow::on_context_press(int, int row, Control*) {
    if (row >= 0 && row < get_row_count()) set_selected_row(row);
}

// index is the row after which the rows were inserted: a selection after it
// moves down with the rows.
void GridSelectionStrategySingleRow::on_rows_inserted(int index, int count) {
    // Example: index 2, count 3 moves a selection at row 5 to row 8, while a selection at row 2
    // stays put.
    if (selected_row_ > index) set_selected_row(selected_row_ + count);
}

// index is the row after which count rows were removed (rows index+1 ..
// index+count): a selection beyond them moves up, one among them is cleared.
void GridSelectionStrategySingleRow::on_rows_removed(int index, int count) {
    // Example: index 2, count 3 removes rows 3 to 5, so selection 7 becomes 4, selection 4 becomes
    // -1 and selection 2 stays put.
    if (selected_row_ > index + count)
        set_selected_row(selected_row_ - count);
    else if (selected_row_ > index)
        set_selected_row(-1);
}

// Page keys move one row, like the arrows. From no selection, both directions pick row 0. At
// either edge the key returns false so other handlers may use it. Example: a stale selection 9
// with 5 rows becomes 4 on Up. The highlight row is set to -1, which clears the painted row
// highlight.
bool GridSelectionStrategySingleRow::on_key(Key key) {
    const int n = get_row_count();
    if (n == 0) return false;
    int row;
    switch (key) {
        case Up:
        case PageUp:
            if (selected_row_ == 0) return false;
            row = selected_row_ == -1 ? 0 : selected_row_ - 1;
            break;
        case Down:
        case PageDown:
            if (selected_row_ >= n - 1) return false;
            row = selected_row_ == -1 ? 0 : selected_row_ + 1;
            break;
        case Home: row = 0; break;
        case End: row = n - 1; break;
        default: return false;
    }
    // A selection left beyond the rows (items shrank) starts again from the end.
    row = std::clamp(row, 0, n - 1);
    set_selected_row(row);
    set_highlight(0, -1);
    ensure_row_visible(selected_row_);
    return true;
}

// --- single cell ------------------------------------------------------------

void GridSelectionStrategySingleCell::set_selected_cell(int column, int row) {
    // No scrolling here; on_key scrolls after it.
    if (column == selected_column_ && row == selected_row_) return;
    selected_column_ = column;
    selected_row_ = row;
    on_selection_changed();
}

bool GridSelectionStrategySingleCell::is_selected(int column, int row) {
    return column == selected_column_ && row == selected_row_;
}
bool GridSelectionStrategySingleCell::is_highlighted(int column, int row) {
    return column == selected_column_ && row == selected_row_;
}
Point GridSelectionStrategySingleCell::get_selection() { return Point{selected_column_, selected_row_}; }

void GridSelectionStrategySingleCell::on_press(int column, int row, Point, Point, Control*) {
    // Drag and context press reuse this method, so all three ignore points outside the columns and
    // rows.
    if (column >= 0 && column < get_column_count() && row >= 0 && row < get_row_count()) set_selected_cell(column, row);
}
void GridSelectionStrategySingleCell::on_drag(int column, int row, Point p, Point ptr, Control* painter) {
    on_press(column, row, p, ptr, painter);
}
void GridSelectionStrategySingleCell::on_context_press(int column, int row, Control* painter) {
    on_press(column, row, Point{0, 0}, Point{0, 0}, painter);
}

// Unlike the row strategy, this one clamps at the edges and still reports the key as handled. Home
// and End move along the row and leave the row alone. From no column, Left and Right both pick
// column 0.
bool GridSelectionStrategySingleCell::on_key(Key key) {
    const int c = get_column_count();
    const int n = get_row_count();
    if (c == 0 || n == 0) return false;
    int column = selected_column_, row = selected_row_;
    switch (key) {
        case Left: column = column == -1 ? 0 : std::max(column - 1, 0); break;
        case Right: column = column == -1 ? 0 : std::min(column + 1, c - 1); break;
        case Up: row = row == -1 ? 0 : std::max(row - 1, 0); break;
        case Down: row = row == -1 ? 0 : std::min(row + 1, n - 1); break;
        case Home: column = 0; break;
        case End: column = c - 1; break;
        default: return false;
    }
    set_selected_cell(column, row);
    set_highlight(column, row);
    ensure_column_visible(column);
    ensure_row_visible(row);
    return true;
}

}  // namespace skinner
