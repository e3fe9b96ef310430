#include "skinner/controls/lists.h"

namespace skinner {

ControlListGeneric::ControlListGeneric(Container* owner, const std::wstring& name, int mode)
    : ControlGrid(owner, name, mode) {}

ControlListGeneric::~ControlListGeneric() = default;

ControlListString::ControlListString(Container* owner, const std::wstring& name, int mode)
    : ControlListGeneric(owner, name, mode) {
    indent_ = get_scaled_int_property(L"Indent", 0);
}

ControlListString::~ControlListString() = default;

void ControlListString::reload_properties() {
    ControlListGeneric::reload_properties();
    indent_ = get_scaled_int_property(L"Indent", 0);
}

void ControlListString::paint_cell(int, int row, Canvas& canvas, Point pos, Point size, bool selected,
                                   bool highlighted) {
    const ButtonStyle& style = get_item_style(selected, highlighted);
    style.picture.draw(canvas, pos, size);
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    style.font.draw_text(canvas, style.colour, items[static_cast<std::size_t>(row)], Point{pos.x + indent_, pos.y},
                         Point{size.x - indent_, size.y}, 0, 1);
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
    source_->paint_item(column, row, canvas, pos, size, selected, highlighted);
}

int List::get_column_width(int column) { return source_->get_column_width(column); }
int List::get_row_count() { return source_->get_item_count(); }
int List::get_column_count() { return source_->get_column_count(); }

void List::on_selection_changed() {
    source_->set_selected_index(selected_row_);
    ControlGrid::on_selection_changed();
}

}  // namespace skinner
