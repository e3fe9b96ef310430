/*
 * Runs combo boxes whose drop button opens a drop-down form. ControlComboBox lays out a text
 * control and the button side by side, and a click on the button toggles the drop-down.
 * open_dropdown creates the form, blocks in a nested message loop until the form closes, then
 * calls on_dropdown_closed and destroys the form. The generic base fills the drop-down with a
 * List, holds back the List's change reports while it is open, and reports a change once on
 * closing if the selected index moved. The read-only variants show the selected entry in a frame,
 * and the string variant paints each list row.
 */
#include "skinner/controls/combo.h"

#include "platform/core/window.h"
#include "skinner/core/form.h"

namespace skinner {

// --- drop-down form ------------------------------------------------------------------

bool ControlComboBox::CBForm::on_key_down(Key key) {
    // The drop-down form's own handling goes first; only an Esc or Enter it did not use closes the
    // drop-down.
    if (FormCombo::on_key_down(key)) return true;
    if (key == Esc || key == Enter) {
        close();
        return true;
    }
    return false;
}

// --- combo box --------------------------------------------------------------------------

ControlComboBox::ControlComboBox(Container* owner, const std::wstring& name, int mode)
    : ControlPanel(owner, name, mode), button_(get_container(), get_string_property(L"ButtonKind", L""), kModeGadget) {
    // Runs after button_ is built, so the button exists by the time the properties are read.
    load_properties();
}

ControlComboBox::~ControlComboBox() = default;

void ControlComboBox::load_properties() {
    // A zero x means the drop-down takes the combo's own width in open_dropdown.
    dropdown_size_ = get_point_property(L"DropdownSize", Point{0, 0});
    button_width_ = get_scaled_int_property(L"ButtonWidth", 0);
    dropdown_form_name_ = get_string_property(L"DropdownForm", L"");
}

void ControlComboBox::reload_properties() {
    ControlPanel::reload_properties();
    load_properties();
}

void ControlComboBox::on_click(Control* sender, const ClickInfo&) {
    // Clicks from any other control are ignored; only the drop button toggles the drop-down.
    if (sender != &button_) return;
    if (dropdown_form_)
        close_dropdown();
    else
        open_dropdown();
}

bool ControlComboBox::on_key_down(Key key) {
    if (ControlPanel::on_key_down(key)) return true;
    if (key == Enter) {
        // An Enter the panel did not use goes to the drop button.
        button_.activate();
        return true;
    }
    return false;
}

void ControlComboBox::set_rect(Point pos, Point size) {
    // Skips the base layout and places the children by hand. Example: pos (10,20), size (100,24)
    // and button_width_ 20 give the text control (10,20) 80x24 and the button (90,20) 20x24.
    set_rect_without_layout(pos, size);
    if (Control* text = get_text_control()) text->set_rect(pos, Point{size.x - button_width_, size.y});
    button_.set_rect(Point{pos.x + size.x - button_width_, pos.y}, Point{button_width_, size.y});
}

Form* ControlComboBox::create_dropdown(Point position, Point size) {
    // Returns a new form whose ownership passes to the caller; open_dropdown stores it in
    // dropdown_form_.
    return new CBForm(get_form(), get_properties(), dropdown_form_name_, this, position, size);
}

void ControlComboBox::close_dropdown() {
    // Only asks the form to close. The nested loop in open_dropdown then ends, and that method
    // releases the form.
    if (dropdown_form_) dropdown_form_->close();
}

Point ControlComboBox::dropdown_position(Point pos, Point size, int dropdown_height, int form_height) {
    // Example: pos.y 200, size.y 30, height 100, form 320. Below needs 330 > 320 and above starts
    // at 100 > 0, so it opens above at y 100. With pos.y 80, above would start at -20, so it opens
    // below and may overflow.
    if (pos.y + size.y + dropdown_height <= form_height || pos.y - dropdown_height <= 0)
        return Point{pos.x, pos.y + size.y};
    return Point{pos.x, pos.y - dropdown_height};
}

void ControlComboBox::open_dropdown() {
    // Guards against reentry while a drop-down is already open.
    if (dropdown_form_) return;
    Form* form = get_form();
    if (!form) return;
    const Point pos = get_position(), size = get_size();
    // Example: dropdown_size_ (0,120) on a combo 150 wide gives a 150x120 drop-down.
    const Point dropdown_size{dropdown_size_.x != 0 ? dropdown_size_.x : size.x, dropdown_size_.y};
    const Point at = dropdown_position(pos, size, dropdown_size.y, form->get_size().y);
    dropdown_form_.reset(create_dropdown(at, dropdown_size));
    // The drop-down takes the keys while it is open (it is shown by now).
    if (plat::get_focus() != dropdown_form_->get_window()) plat::set_focus(dropdown_form_->get_window());
    // Blocks until the drop-down closes. on_dropdown_closed runs while dropdown_form_ is still
    // set, so is_dropped_down is still true inside it; the reset after that destroys the form.
    message_loop(dropdown_form_.get());
    on_dropdown_closed(this);
    dropdown_form_.reset();
}

// --- generic ------------------------------------------------------------------------------

ControlComboBoxGenericBase::ControlComboBoxGenericBase(Container* owner, const std::wstring& name, int mode)
    : ControlComboBox(owner, name, mode) {}

ControlComboBoxGenericBase::~ControlComboBoxGenericBase() {
    // The list lives in the drop-down form: it goes first.
    open_list_.reset();
}

void ControlComboBoxGenericBase::on_cell_click(Control* sender, const CellEvent& cell) {
    // Asks the drop-down to close before the base handles the cell, so the nested loop ends after
    // this handler returns.
    close_dropdown();
    ControlComboBox::on_cell_click(sender, cell);
}

void ControlComboBoxGenericBase::on_changed(Control* sender) {
    // While the drop-down is open, selection changes from its List are not reported;
    // on_dropdown_closed reports them once.
    if (open_list_ && sender == open_list_.get()) return;
    ControlComboBox::on_changed(sender);
}

void ControlComboBoxGenericBase::on_dropdown_closed(Control* sender) {
    ControlComboBox::on_dropdown_closed(sender);
    // The List belongs to the drop-down form, so it is destroyed here, before open_dropdown
    // destroys the form.
    open_list_.reset();
    // Example: opened at index 2 and closed at 5 gives one on_changed(this), which passes the
    // filter above because the sender is not the list. Closing at 2 reports nothing.
    if (index_at_open_ != selected_index_) {
        index_at_open_ = -1;
        on_changed(this);
    }
}

Form* ControlComboBoxGenericBase::create_dropdown(Point position, Point size) {
    Form* form = ControlComboBox::create_dropdown(position, size);
    // Destroys any earlier List before the new one is built in the new form.
    open_list_.reset();
    // The List is a child of the drop-down form and must be destroyed before that form, as
    // on_dropdown_closed and the destructor do.
    open_list_ = std::make_unique<List>(form, get_string_property(L"ListKind", L""), kModeGadget, this);
    open_list_->set_focus();
    open_list_->set_selected_row(selected_index_);
    // Kept so on_dropdown_closed can tell whether the selection moved while the drop-down was
    // open.
    index_at_open_ = selected_index_;
    return form;
}

void ControlComboBoxGenericBase::set_selected_index(int index) {
    // Setting the same index does nothing and reports nothing.
    if (index == selected_index_) return;
    selected_index_ = index;
    // While the drop-down is open, only the List's row moves and the report waits for closing;
    // while it is closed, the change is reported at once.
    if (open_list_)
        open_list_->set_selected_row(index);
    else
        on_changed(this);
}

// --- read-only ------------------------------------------------------------------------------

ControlComboBoxGenericReadonly::ControlComboBoxGenericReadonly(Container* owner, const std::wstring& name, int mode)
    : ControlComboBoxGenericBase(owner, name, mode),
      text_frame_(get_container(), get_string_property(L"EditKind", L""), kModeGadget) {
    // text_frame_ is built only now, so this is the first layout in which get_text_control can
    // return it.
    set_rect(get_position(), get_size());
}

ControlComboBoxGenericReadonly::~ControlComboBoxGenericReadonly() = default;

void ControlComboBoxGenericReadonly::update_text() {
    if (open_list_) open_list_->refresh();
    // Any index outside the entries, -1 included, shows an empty text.
    const bool valid = selected_index_ >= 0 && selected_index_ < static_cast<int>(items.size());
    text_frame_.set_text(valid ? items[static_cast<std::size_t>(selected_index_)] : std::wstring());
}

ControlComboBoxStringReadonly::ControlComboBoxStringReadonly(Container* owner, const std::wstring& name, int mode)
    : ControlComboBoxGenericReadonly(owner, name, mode) {}

void ControlComboBoxStringReadonly::on_changed(Control* sender) {
    // The frame follows every change, the List's too, so it shows the row being picked while the
    // drop-down is open.
    const bool valid = selected_index_ >= 0 && selected_index_ < static_cast<int>(items.size());
    text_frame_.set_text(valid ? items[static_cast<std::size_t>(selected_index_)] : std::wstring());
    if (open_list_ && sender == open_list_.get()) return;
    // Calls ControlComboBox::on_changed directly because the list check above already repeats the
    // generic base's filter.
    ControlComboBox::on_changed(sender);
}

void ControlComboBoxStringReadonly::paint_item(int, int row, Canvas& canvas, Point pos, Point size, bool selected,
                                               bool highlighted) {
    // Rows are drawn only while a drop-down List exists to supply styles and borders.
    if (!open_list_) return;
    const ButtonStyle& style = open_list_->get_item_style(selected, highlighted);
    // The row background is drawn even for a row outside the entries; only the text is skipped.
    style.picture.draw(canvas, pos, size);
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    const Point bmin = open_list_->get_border_min(), bmax = open_list_->get_border_max();
    const int indent = open_list_->get_indent();
    // Text is inset by the List's borders and indent. Example: bmin (2,1), bmax (2,1) and indent 4
    // give a 100x20 row a text box at x+6, y+1 sized 92x18.
    style.font.draw_text(canvas, style.colour, items[static_cast<std::size_t>(row)],
                         Point{pos.x + bmin.x + indent, pos.y + bmin.y},
                         Point{size.x - bmin.x - bmax.x - indent, size.y - bmin.y - bmax.y}, 0, 1);
}

}  // namespace skinner
