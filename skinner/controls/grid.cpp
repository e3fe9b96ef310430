/*
 * Shows a scrollable table, split between an outer panel and an inner painter control. The panel
 * lays columns, rows and scroll bars out and forwards keys to the selection strategy. The painter
 * paints headers and cells and turns pointer points into zones and cells, feeding presses, drags
 * and releases to the strategy and raising click and context events through the grid. The painter
 * reads the column offsets that set_rect builds, so a change in the column count needs refresh()
 * before the next paint. Holding Enter starts a half-second timer whose expiry raises the context
 * event of the selected cell.
 */
#include "skinner/controls/grid.h"

#include <algorithm>
#include <climits>

#include "skinner/core/ui_support.h"

namespace skinner {

// --- painter -----------------------------------------------------------------------

ControlGrid::Painter::Painter(ControlGrid* grid, Container* owner) : Control(owner, L"", kModeNoSkin), grid_(grid) {}

// Classifies by y alone, relative to the painter's top. Example: header 30 and painter height 200
// give zone 0 for y 10, zone 1 for y 50, and zone 2 for y 220 or any negative y.
int ControlGrid::Painter::zone(Point p) const {
    const int y = p.y - get_position().y;
    if (y < 0) return 2;
    if (y < grid_->get_header_height()) return 0;
    if (y < get_size().y) return 1;
    return 2;
}

// The x is moved into content coordinates by adding the horizontal scroll. Every row is taken to
// have row 0's height. in_cell is zeroed before its coordinates are handed to the two helpers.
void ControlGrid::Painter::cell_at(Point p, int& column, int& row, Point& in_cell) const {
    const Point pos = get_position();
    in_cell = Point{0, 0};
    column = grid_column_at(grid_->column_offsets(), p.x - pos.x + grid_->horizontal_offset(), in_cell.x);
    row = grid_row_at(p.y - pos.y, grid_->get_header_height(), grid_->get_row_height(0), grid_->first_visible_row(),
                      get_size().y, grid_->get_row_count(), in_cell.y);
}

void ControlGrid::Painter::paint(Canvas& canvas, Point, Point) {
    const Point pos = get_position(), size = get_size();
    canvas.push_clip(pos, size);
    const int columns = grid_->get_column_count();
    const std::vector<int>& offsets = grid_->column_offsets();
    // The offsets hold each column's left edge plus the last right edge, so there must be columns
    // + 1 of them; set_rect is what rebuilds them.
    if (static_cast<int>(offsets.size()) != columns + 1)
        ui_fatal(L"ControlGrid::Painter::paint",
                 L"Number of items in grid " + grid_->get_name() + L" had changed, but no refresh was called");
    const int header = grid_->get_header_height();
    const int hoff = grid_->horizontal_offset();
    // Headers sit at the painter's top and scroll sideways with the cells, but not vertically.
    for (int c = 0; c < columns; ++c)
        grid_->paint_header(c, canvas, Point{pos.x + offsets[c] - hoff, pos.y},
                            Point{offsets[c + 1] - offsets[c], header});
    const int h = grid_->get_row_height(0);
    const int rows = grid_->get_row_count();
    // A row height of 0 or less paints no rows (it would never leave the loop).
    if (h > 0) {
        // Painting starts at the first visible row, raised to 0 if negative, just below the
        // header, and stops at the last row or the painter's bottom. Example: header 30, height 40
        // and painter height 200 paint rows at y 30, 70, 110, 150 and 190; the clip cuts the last
        // one.
        for (int row = std::max(grid_->first_visible_row(), 0), y = header; row < rows && y < size.y; ++row, y += h)
            for (int c = 0; c < columns; ++c)
                grid_->paint_cell(c, row, canvas, Point{pos.x + offsets[c] - hoff, pos.y + y},
                                  Point{offsets[c + 1] - offsets[c], h}, grid_->is_selected(c, row),
                                  grid_->is_highlighted(c, row));
    }
    canvas.pop_clip();
}

// Only the cell zone highlights; anywhere else clears the highlight with (-1, -1).
void ControlGrid::Painter::hover(Point p) {
    if (zone(p) == 1) {
        int column, row;
        Point in;
        cell_at(p, column, row, in);
        grid_->set_highlight(column, row);
    } else {
        grid_->set_highlight(-1, -1);
    }
}

void ControlGrid::Painter::on_mouse_move(Point p) {
    hover(p);
    // Drags reach the strategy only while a press that began in the cell zone is held; button up
    // resets press_zone_ to 2.
    if (press_zone_ == 1) {
        int column, row;
        Point in;
        cell_at(p, column, row, in);
        grid_->on_drag(column, row, in, p, this);
    }
}

void ControlGrid::Painter::on_mouse_leave(Control*) { grid_->set_highlight(-1, -1); }

void ControlGrid::Painter::on_pointer_other(Point p, int amount) {
    // Scrolls three rows per unit of amount, with a positive amount moving up. hover then runs
    // again because a different row now lies under the pointer.
    grid_->vertical_bar_.set_position(grid_->first_visible_row() - 3 * amount);
    hover(p);
}

void ControlGrid::Painter::on_button_down(Point p, bool) {
    // Stored so that button up knows where the press began.
    press_zone_ = zone(p);
    if (press_zone_ == 1) {
        int column, row;
        Point in;
        cell_at(p, column, row, in);
        grid_->on_press(column, row, in, p, this);
    }
}

// A header click needs both the press and the release in the header. A press in the cells always
// gets on_release, even when the pointer is let go elsewhere.
void ControlGrid::Painter::on_button_up(Point p, bool flag) {
    const int pressed = press_zone_;
    press_zone_ = 2;
    const int released = zone(p);
    int column, row;
    Point in;
    cell_at(p, column, row, in);
    if (pressed == 0 && released == 0) {
        grid_->header_click(CellEvent{column, -1, in, p, flag});
    } else if (pressed == 1) {
        grid_->on_release(column, row, in, p, this);
        // Only a release on a row of the grid is a click: the space below the
        // last row is not a cell an owner could look up.
        if (released == 1 && row >= 0 && row < grid_->get_row_count())
            grid_->cell_click(CellEvent{column, row, in, p, flag});
    }
}

void ControlGrid::Painter::on_context_down(Point p, bool) {
    if (zone(p) != 1) return;
    int column, row;
    Point in;
    cell_at(p, column, row, in);
    // Set only for a press in the cells. Because of that, a header context event needs a press in
    // the cells and a release in the header.
    context_pressed_ = true;
    grid_->on_context_press(column, row, this);
}

void ControlGrid::Painter::on_context_up(Point p, bool flag) {
    if (!context_pressed_) return;
    context_pressed_ = false;
    int column, row;
    Point in;
    cell_at(p, column, row, in);
    grid_->on_context_release(column, row, this);
    const int released = zone(p);
    if (released == 0)
        grid_->header_context(CellEvent{column, -1, in, p, flag});
    else if (released == 1 && row >= 0 && row < grid_->get_row_count())
        grid_->cell_context(CellEvent{column, row, in, p, flag});
}

// --- grid -----------------------------------------------------------------------------

ControlGrid::ControlGrid(Container* owner, const std::wstring& name, int mode)
    : ControlPanelAutoScroll(owner, name, mode), painter_(this, get_container()) {
    // The styles and pictures are needed before the first paint.
    load_properties();
}

// Stops a pending Enter-hold timer so it cannot fire on a destroyed grid.
ControlGrid::~ControlGrid() { stop_timer(); }

// The order matters because each fallback is loaded before the entries that copy it. Selection,
// highlight and header fall back to the normal item style, selection-highlight falls back to
// selection, BorderMax falls back to BorderMin, and the other pictures fall back to Normal.
void ControlGrid::load_properties() {
    item_height_ = get_scaled_int_property(L"ItemHeight", 40);
    border_min_ = get_point_property(L"BorderMin", Point{0, 0});
    border_max_ = get_point_property(L"BorderMax", border_min_);
    item_normal_ = load_button_style(*this, L"ItemNormal", nullptr);
    item_selection_ = load_button_style(*this, L"ItemSelection", &item_normal_);
    item_highlight_ = load_button_style(*this, L"ItemHighlight", &item_normal_);
    item_selection_highlight_ = load_button_style(*this, L"ItemSelectionHighlight", &item_selection_);
    header_normal_ = load_button_style(*this, L"HeaderNormal", &item_normal_);
    normal_picture_ = get_picture_property(L"Normal", Picture());
    highlighted_picture_ = get_picture_property(L"Highlighted", normal_picture_);
    disabled_picture_ = get_picture_property(L"Disabled", normal_picture_);
}

void ControlGrid::reload_properties() {
    ControlPanelAutoScroll::reload_properties();
    load_properties();
}

// When a cell is both selected and highlighted, it uses the combined style, which outranks either
// one alone.
const ButtonStyle& ControlGrid::get_item_style(bool selected, bool highlighted) const {
    if (selected && highlighted) return item_selection_highlight_;
    if (selected) return item_selection_;
    if (highlighted) return item_highlight_;
    return item_normal_;
}

// Disabled wins over hovered.
const Picture& ControlGrid::state_picture() const {
    if (!is_enabled()) return disabled_picture_;
    if (is_hovered()) return highlighted_picture_;
    return normal_picture_;
}

// Repaints only for the grid's own bars, before the panel's own handling.
void ControlGrid::on_scroll(Control* sender) {
    if (sender == &vertical_bar_ || sender == &horizontal_bar_) invalidate();
    ControlPanelAutoScroll::on_scroll(sender);
}

void ControlGrid::on_kill_focus(Control*) { invalidate(); }

void ControlGrid::set_gestures(bool on) {
    ControlPanelAutoScroll::set_gestures(on);
    painter_.set_gestures(on);
}

void ControlGrid::paint(Canvas& canvas, Point dirty_pos, Point dirty_size) {
    state_picture().draw(canvas, get_position(), get_size());
    ControlPanelAutoScroll::paint(canvas, dirty_pos, dirty_size);
}

// Children are hit-tested first; otherwise only opaque pixels of the current state picture count
// as a hit.
bool ControlGrid::hit_test(Point p) {
    if (ControlPanelAutoScroll::hit_test(p)) return true;
    return !state_picture().is_transparent_at(p, get_position(), get_size());
}

void ControlGrid::on_mouse_enter() { invalidate(); }

void ControlGrid::on_mouse_leave(Control* next) {
    // The painter hears it too, so the pointer highlight goes with the pointer.
    ControlPanelAutoScroll::on_mouse_leave(next);
    invalidate();
}

// Enter does nothing at once: the first Enter starts a 0.5 s timer, and key repeats do not restart
// it. A release before the timer fires cancels it in on_key_up. Returning false leaves Enter to
// other handlers. A key the strategy handles triggers a new layout and a repaint.
bool ControlGrid::on_key_down(Key key) {
    if (key == Enter) {
        if (!hold_running_) {
            hold_running_ = true;
            start_timer(0.5);
        }
        return false;
    }
    if (key == ContextMenu) {
        context_selected_cell();
        return true;
    }
    const bool handled = on_key(key);
    if (handled) {
        set_rect(get_position(), get_size());
        invalidate();
    }
    return handled;
}

bool ControlGrid::on_key_up(Key key) {
    if (key == Enter && hold_running_) {
        hold_running_ = false;
        stop_timer();
    }
    return false;
}

// Fires once per hold: the flag and timer are cleared before the context event is raised.
void ControlGrid::on_timer() {
    if (!hold_running_) return;
    hold_running_ = false;
    stop_timer();
    context_selected_cell();
}

// Sets this control's own rectangle, then sizes the painter, then derives the column offsets from
// the painter's resulting width, then sets up the bars.
void ControlGrid::set_rect(Point pos, Point size) {
    set_rect_without_layout(pos, size);
    const int rows = get_row_count();
    const int columns = std::max(get_column_count(), 0);
    const int h = get_row_height(0);
    const int header = get_header_height();
    std::vector<int> widths(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) widths[static_cast<std::size_t>(c)] = get_column_width(c);
    // Computed in 64 bits and clamped, so that a very large row count cannot overflow int.
    const long long content_height = static_cast<long long>(header) + static_cast<long long>(h) * rows;
    layout_scroll_area(&painter_, Point{grid_fixed_width(widths),
                                        static_cast<int>(std::clamp<long long>(content_height, INT_MIN, INT_MAX))});
    const Point painter_size = painter_.get_size();
    column_offsets_ = grid_column_offsets(widths, painter_size.x);
    // Example: painter height 230, header 30 and row height 40 give a vertical page of 5 rows. The
    // horizontal bar counts pixels up to the last column edge. A row height of 0 or less leaves
    // the bars as they were.
    if (h > 0) {
        vertical_bar_.set_range(0, rows);
        vertical_bar_.set_page((painter_size.y - header) / h);
        horizontal_bar_.set_range(0, column_offsets_.back());
        horizontal_bar_.set_page(painter_size.x);
    }
    place_scroll_bars();
}

void ControlGrid::refresh() {
    set_rect(get_position(), get_size());
    invalidate();
}

// Returns form coordinates. A column outside the offsets uses the content's left edge. Rows are
// placed at a uniform height, measured from the first visible row.
Point ControlGrid::get_cell_position(int column, int row) {
    const Point pos = get_position();
    const int offset = column >= 0 && column + 1 < static_cast<int>(column_offsets_.size())
                           ? column_offsets_[static_cast<std::size_t>(column)]
                           : 0;
    return Point{pos.x + offset - horizontal_offset(),
                 pos.y + get_header_height() + (row - first_visible_row()) * get_row_height(row)};
}

Point ControlGrid::get_cell_size(int column, int row) {
    // A column outside the grid (none selected) has no width.
    int width = 0;
    if (column >= 0 && column + 1 < static_cast<int>(column_offsets_.size()))
        width =
            column_offsets_[static_cast<std::size_t>(column) + 1] - column_offsets_[static_cast<std::size_t>(column)];
    return Point{width, get_row_height(row)};
}

// Example for no selected column: column -1 with the painter at (10, 20) and size (500, 300) puts
// the reference x at 110. Since the width is 0, the pointer x stays 110. The event's in-cell point
// is the cell's centre, and its pointer is that centre in form coordinates.
void ControlGrid::context_selected_cell() {
    const Point selection = get_selection();
    const int column = selection.x, row = selection.y;
    const Point ppos = painter_.get_position(), psize = painter_.get_size();
    // No column selected: no width; no row selected: one item's height.
    Point size = get_cell_size(column, row);
    if (row < 0) size.y = get_row_height(0);
    // The cell as the painter shows it, limited to the painter.
    const int offset = column >= 0 && column + 1 < static_cast<int>(column_offsets_.size())
                           ? column_offsets_[static_cast<std::size_t>(column)]
                           : 0;
    Point ref{ppos.x + offset - horizontal_offset(),
              ppos.y + get_header_height() + (row - first_visible_row()) * size.y};
    // The clamp keeps a scrolled-off cell's reference point inside the painter; std::max stops the
    // upper bound from falling below the lower when the painter is empty.
    ref.x = std::clamp(ref.x, ppos.x, std::max(ppos.x, ppos.x + psize.x - 1));
    ref.y = std::clamp(ref.y, ppos.y, std::max(ppos.y, ppos.y + psize.y - 1));
    if (column == -1) ref.x = ppos.x + psize.x / 5;
    if (row == -1) ref.y = ppos.y + psize.y / 5;
    const Point half{size.x / 2, size.y / 2};
    cell_context(CellEvent{column, row, half, Point{ref.x + half.x, ref.y + half.y}, false});
}

// Scrolls as little as possible. Example: with first row 10 and page 5, row 17 sets the position
// to 13, so rows 13 to 17 show. Row 7 sets the position to 7.
void ControlGrid::ensure_row_visible(int row) {
    const int first = first_visible_row();
    const int page = vertical_bar_.get_page();
    if (row < first)
        vertical_bar_.set_position(row);
    else if (row >= first + page)
        vertical_bar_.set_position(row - page + 1);
}

// The right edge is tried first, then the left, so a column wider than the view shows its left
// edge. Example: width 300 with the column at 200..700 and offset 0 moves the offset to 400, then
// back to 200.
void ControlGrid::ensure_column_visible(int column) {
    if (column < 0 || column + 1 >= static_cast<int>(column_offsets_.size())) return;
    const int width = painter_.get_size().x;
    const int left = column_offsets_[static_cast<std::size_t>(column)];
    const int right = column_offsets_[static_cast<std::size_t>(column) + 1];
    int offset = horizontal_offset();
    if (right > offset + width) offset = right - width;
    if (left < offset) offset = left;
    horizontal_bar_.set_position(offset);
}

void ControlGrid::on_selection_changed() {
    on_changed(this);
    invalidate();
}

void ControlGrid::on_highlight_changed() {
    // Raises the listener event (the base overload brought in by the using declaration) before
    // repainting.
    on_highlight_changed(static_cast<Control*>(this));
    invalidate();
}

// Each of these four passes its event unchanged to the matching listener, with the grid as sender.
void ControlGrid::cell_click(const CellEvent& e) { on_cell_click(this, e); }
void ControlGrid::cell_context(const CellEvent& e) { on_cell_context(this, e); }
void ControlGrid::header_click(const CellEvent& e) { on_header_click(this, e); }
void ControlGrid::header_context(const CellEvent& e) { on_header_context(this, e); }

}  // namespace skinner
