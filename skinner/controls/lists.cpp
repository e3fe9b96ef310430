/*
 * Provides the list controls built on the grid. ControlListString paints each item as text in a
 * styled cell, with an indent and optional word wrap. List defers its row count, column count,
 * column widths and cell painting to a combo-box source, and reports its selected row back to that
 * source. Both final constructors call set_rect, so that column offsets and bars exist before
 * anything paints.
 */
#include "skinner/controls/lists.h"

#include <algorithm>

#include "skinner/controls/frame.h"

namespace skinner {

ControlListGeneric::ControlListGeneric(Container* owner, const std::wstring& name, int mode)
    : ControlGrid(owner, name, mode) {}

ControlListGeneric::~ControlListGeneric() = default;

ControlListString::ControlListString(Container* owner, const std::wstring& name, int mode)
    : ControlListGeneric(owner, name, mode) {
    // Read here and again in reload_properties, so that a change of skin updates them.
    indent_ = get_scaled_int_property(L"Indent", 0);
    wrap_ = get_int_property(L"Wrap", 0) != 0;
}

ControlListString::~ControlListString() = default;

void ControlListString::reload_properties() {
    ControlListGeneric::reload_properties();
    indent_ = get_scaled_int_property(L"Indent", 0);
    wrap_ = get_int_property(L"Wrap", 0) != 0;
}

// A row with no item yields no lines. Wrapping uses the cell width minus the indent.
std::vector<std::wstring> ControlListString::item_lines(int row, const Font& font, int cell_width) const {
    if (row < 0 || row >= static_cast<int>(items.size())) return {};
    return wrap_text_lines(items[static_cast<std::size_t>(row)], wrap_, cell_width - indent_,
                           [&font](const std::wstring& t) { return font.measure(t); });
}

void ControlListString::paint_cell(int, int row, Canvas& canvas, Point pos, Point size, bool selected,
                                   bool highlighted) {
    // The background is drawn even for rows without an item, so that empty rows match the style.
    const ButtonStyle& style = get_item_style(selected, highlighted);
    style.picture.draw(canvas, pos, size);
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    const Point at{pos.x + indent_, pos.y}, room{size.x - indent_, size.y};
    if (!wrap_) {
        style.font.draw_text(canvas, style.colour, items[static_cast<std::size_t>(row)], at, room, 0, 1);
        return;
    }
    // The lines the row holds, centred in it; the last one shown takes the
    // rest of the text and ends with an ellipsis when more is left.
    std::vector<std::wstring> lines = item_lines(row, style.font, size.x);
    // Measured from a sample with ascender and descender, and kept at least 1 so that the division
    // below cannot be by zero.
    const int line_height = std::max(1, style.font.measure(L"Ag").y);
    const std::size_t fit = static_cast<std::size_t>(std::max(1, room.y / line_height));
    if (lines.size() > fit) {
        for (std::size_t i = fit; i < lines.size(); ++i) lines[fit - 1] += L" " + lines[i];
        lines.resize(fit);
    }
    // Centres the block; when one line is taller than the row, top can start above the cell.
    int top = at.y + (room.y - static_cast<int>(lines.size()) * line_height) / 2;
    for (const std::wstring& line : lines) {
        style.font.draw_text_ellipsis(canvas, style.colour, line, Point{at.x, top}, Point{room.x, line_height}, 0, 1);
        top += line_height;
    }
}

ControlListStringSelectionStrategySingleRow::ControlListStringSelectionStrategySingleRow(Container* owner,
                                                                                         const std::wstring& name,
                                                                                         int mode)
    : ControlListString(owner, name, mode) {
    // Lay the rows out at once, so the list can paint before its owner's
    // first layout or refresh.
    set_rect(get_position(), get_size());
}

ControlListStringSelectionStrategySingleRow::~ControlListStringSelectionStrategySingleRow() = default;

List::List(Container* owner, const std::wstring& name, int mode, ControlComboBoxGenericInterface* source)
    : ControlGrid(owner, name, mode), source_(source) {
    indent_ = get_scaled_int_property(L"Indent", 0);
    set_rect(get_position(), get_size());
}

List::~List() = default;

void List::reload_properties() {
    ControlGrid::reload_properties();
    indent_ = get_scaled_int_property(L"Indent", 0);
}

void List::paint_cell(int column, int row, Canvas& canvas, Point pos, Point size, bool selected, bool highlighted) {
    // The source paints every cell, using the grid's selection and highlight flags.
    source_->paint_item(column, row, canvas, pos, size, selected, highlighted);
}

int List::get_column_width(int column) { return source_->get_column_width(column); }
int List::get_row_count() { return source_->get_item_count(); }
int List::get_column_count() { return source_->get_column_count(); }

void List::on_selection_changed() {
    // The source is updated before the grid's listeners and repaint, so they already see the new
    // index.
    source_->set_selected_index(selected_row_);
    ControlGrid::on_selection_changed();
}

}  // namespace skinner
