/*
 * Lets the user edit a map mark in a modal form and pick its icon from a second modal form that
 * lays every icon of the shared icon set out in a grid. The picker grid maps cells to icon indices
 * row by row, with as many columns as the grid's inner width holds. A resize can therefore move an
 * icon to another cell, so the picker reselects the same icon afterwards. The mark form copies its
 * mark into the controls on each run and opens the picker from its icon button. It copies the
 * edited texts back only when a button closes it, and OK may first be refused by an optional limit
 * check.
 */
#include "gps/controls/mark_editor.h"

#include "skinner/controls/message_form.h"
#include "skinner/core/canvas.h"

namespace gps::controls {

using skinner::Point;

// ---- icon pictures ----

skinner::Picture icon_picture(const IconId& id) {
    // Each helper here copes with a missing icon set by answering an empty picture, zero icons or
    // the empty id.
    Icons* set = Icons::instance();
    return set ? set->get_picture(id) : skinner::Picture();
}

namespace {

int icon_count() {
    const Icons* set = Icons::instance();
    return set ? static_cast<int>(set->icons.size()) : 0;
}

IconId icon_at(int n) {
    const Icons* set = Icons::instance();
    // Indices outside 0..count-1 answer the empty id, so a caller may pass the index of any grid
    // cell.
    if (!set || n < 0 || n >= static_cast<int>(set->icons.size())) return IconId();
    return set->icons[static_cast<size_t>(n)].id;
}

}  // namespace

// ---- the icon picker ----

DialogSelectIcon::ControlGridContainers::ControlGridContainers(skinner::Container* owner, const std::wstring& name,
                                                               int mode)
    : skinner::ControlGrid(owner, name, mode), icon_count_(icon_count()),
      cell_size_(Icons::instance() ? Icons::instance()->cell_size() : 32) {
    // The icon count and cell size are read once, with 32 as the cell size when there is no icon
    // set; icon_of never shows more icons than were counted here.
    refresh();
}

DialogSelectIcon::ControlGridContainers::~ControlGridContainers() = default;

int DialogSelectIcon::ControlGridContainers::get_column_count() {
    const skinner::AutoScrollMetrics& m = get_metrics();
    // The width left for cells is the control width less the scroll bar and both scroll and
    // control borders. For example, 200 wide with a 10-pixel scroll bar and no borders leaves 190,
    // which fits 5 cells of 32.
    const int inner = get_size().x - m.scroll_width - m.scroll_border_min.x - m.scroll_border_max.x -
                      get_border_min().x - get_border_max().x;
    if (cell_size_ <= 0) return 1;
    const int columns = inner / cell_size_;
    // Never below 1, so the divisions and modulos by the column count elsewhere stay defined.
    return columns < 1 ? 1 : columns;
}

int DialogSelectIcon::ControlGridContainers::get_row_count() {
    const int columns = get_column_count();
    if (columns <= 0) return 0;
    // Rounds up: 11 icons in 5 columns need 3 rows, the last holding one icon.
    return (icon_count_ + columns - 1) / columns;
}

IconId DialogSelectIcon::ControlGridContainers::icon_of(int column, int row) {
    const int columns = get_column_count();
    if (column < 0 || row < 0 || column >= columns) return IconId();
    // Row-major: with 5 columns, cell (1, 2) is icon 11, which is past the end when there are 11
    // icons and so answers the empty id.
    const int n = columns * row + column;
    return n < icon_count_ ? icon_at(n) : IconId();
}

IconId DialogSelectIcon::ControlGridContainers::selected_icon() {
    const Point s = get_selection();
    return icon_of(s.x, s.y);
}

void DialogSelectIcon::ControlGridContainers::select_icon(const IconId& id) {
    const Icons* set = Icons::instance();
    int n = set ? set->find(id) : -1;
    // An id that is not found, or is found past the counted icons, selects the first cell.
    if (n >= icon_count_) n = -1;
    const int columns = get_column_count();
    // For example, icon 7 with 5 columns lands in column 2, row 1.
    const int column = n >= 0 ? n % columns : 0, row = n >= 0 ? n / columns : 0;
    set_selected_cell(column, row);
    // Scrolls the selection into view, which matters once a resize has moved it.
    ensure_column_visible(column);
    ensure_row_visible(row);
}

void DialogSelectIcon::ControlGridContainers::paint_cell(int column, int row, skinner::Canvas& canvas, Point pos,
                                                         Point size, bool selected, bool highlighted) {
    // The cell background comes from the item style for the selection and highlight state, and is
    // drawn even for empty cells.
    get_item_style(selected, highlighted).picture.draw(canvas, pos, size);
    const IconId id = icon_of(column, row);
    // An id of type 0 gets only the background.
    if (id.type == 0) return;
    const skinner::Picture p = icon_picture(id);
    const Point ps = p.get_size();
    // Centres the picture in its cell at its own size: a 24-pixel picture in a 32-pixel cell
    // starts 4 pixels in.
    p.draw(canvas, Point{pos.x + (size.x - ps.x) / 2, pos.y + (size.y - ps.y) / 2}, ps);
}

DialogSelectIcon::DialogSelectIcon(skinner::Form* parent, skinner::Properties* properties,
                                   const std::wstring& form_name, const IconId& current)
    : skinner::Form(parent, properties, form_name, parent), list_pictures_(this, L"listPictures", skinner::kModeNormal),
      menu_main_(this, L"MenuMain", skinner::kModeNormal), chosen_(current) {
    // chosen_ starts as the current icon, so closing without OK hands that icon back unchanged.
    list_pictures_.select_icon(current);
}

DialogSelectIcon::~DialogSelectIcon() = default;

IconId DialogSelectIcon::run() {
    skinner::Form::do_modal(this);
    // Blocks until the form closes, then answers either the icon selected when OK was pressed or
    // the one the picker opened with.
    return chosen_;
}

void DialogSelectIcon::on_resize(Point origin, Point size) {
    // The icon is taken before the resize, because a new column count moves icons to other cells.
    const IconId keep = list_pictures_.selected_icon();
    skinner::Form::on_resize(origin, size);
    list_pictures_.select_icon(keep);
}

void DialogSelectIcon::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    const std::wstring& name = sender->get_name();
    if (name == L"btnOk") {
        // A selection past the last icon yields the empty id, which choose_icon ignores.
        chosen_ = list_pictures_.selected_icon();
        close();
    } else if (name == L"btnCancel") {
        close();
    }
}

// ---- the mark editor ----

DialogAddMark::DialogAddMark(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                             const std::wstring& icon_form_name, const IconId& default_icon)
    : skinner::Form(parent, properties, form_name, parent), icon_form_name_(icon_form_name),
      default_icon_(default_icon), edit_name_(this, L"editName", skinner::kModeNormal),
      edit_comment_(this, L"editComment", skinner::kModeNormal), btn_ok_(this, L"btnOk", skinner::kModeNormal),
      btn_cancel_(this, L"btnCancel", skinner::kModeNormal), btn_icon_(this, L"btnIcon", skinner::kModeNormal),
      btn_global_(this, L"btnGlobal", skinner::kModeNormal), icon_(this, L"Icon", skinner::kModeNormal),
      frm_long_(this, L"frmLong", skinner::kModeNormal), frm_lat_(this, L"frmLat", skinner::kModeNormal),
      menu_main_(this, L"MenuMain", skinner::kModeNormal) {
    edit_name_.set_focus();
}

DialogAddMark::~DialogAddMark() = default;

void DialogAddMark::fill() {
    btn_ok_.set_enabled(true);
    btn_cancel_.set_enabled(true);
    // Copies every field of mark_ into the controls; both run methods call this after setting
    // mark_.
    edit_name_.set_text(mark_.name.wide());
    edit_comment_.set_text(mark_.comment.wide());
    icon_.set_picture(icon_picture(mark_.icon));
    frm_long_.set_text(longitude_text(mark_.position.longitude));
    frm_lat_.set_text(latitude_text(mark_.position.latitude));
    btn_global_.set_checked(mark_.global);
}

std::wstring DialogAddMark::run_new(const GPSPoint& position) {
    mark_ = Mark();
    mark_.position = position;
    mark_.icon = default_icon_;
    mark_.name = translator()(L"NEW_PUSHPIN", L"NEW_PUSHPIN");
    fill();
    // Selects the whole default name so that typing replaces it.
    edit_name_.set_selection(0, static_cast<int>(edit_name_.get_text().size()));
    // Preset so that a close not made through on_click still answers btnOk.
    result_ = L"btnOk";
    skinner::Form::do_modal(this);
    return result_;
}

std::wstring DialogAddMark::run_edit(const Mark& mark) {
    mark_ = mark;
    fill();
    result_ = L"btnOk";
    skinner::Form::do_modal(this);
    return result_;
}

void DialogAddMark::choose_icon() {
    {
        // The inner block ends the picker's life before focus goes back to the name field.
        DialogSelectIcon picker(this, get_properties(), icon_form_name_, mark_.icon);
        const IconId chosen = picker.run();
        // An empty id leaves the mark's icon as it was.
        if (chosen != IconId()) {
            mark_.icon = chosen;
            icon_.set_picture(icon_picture(chosen));
        }
    }
    edit_name_.set_focus();
}

void DialogAddMark::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    if (sender == &btn_icon_) {
        choose_icon();
        return;
    }
    // Clicks on the edits and the check box leave the form open; any other sender closes it.
    if (sender == &edit_name_ || sender == &edit_comment_ || sender == &btn_global_) return;
    Mark edited = mark_;
    edited.name = edit_name_.get_text();
    edited.comment = edit_comment_.get_text();
    edited.global = btn_global_.is_checked();
    // The check runs only for OK and only when one was set; other closing buttons skip it.
    if (sender->get_name() == L"btnOk" && limit_check_) {
        if (const MarksLimit limit = limit_check_(edited); limit != MarksLimit::kNone) {
            skinner::show_notice(this, get_properties(),
                                 translator()(L"MARK_NOT_SAVED_CAPTION", L"MARK_NOT_SAVED_CAPTION"),
                                 translator()(marks_limit_key(limit), marks_limit_key(limit)));
            edit_name_.set_focus();
            return;
        }
    }
    // Each closing sender stores the edited texts and flag in mark_, and its own name in result_.
    mark_ = std::move(edited);
    result_ = sender->get_name();
    close();
}

std::wstring marks_limit_key(MarksLimit limit) {
    switch (limit) {
        case MarksLimit::kCount: return L"MARKS_LIMIT_COUNT_TEXT";
        case MarksLimit::kTexts: return L"MARKS_LIMIT_TEXTS_TEXT";
        case MarksLimit::kText: return L"MARKS_LIMIT_TEXT_TEXT";
        case MarksLimit::kNone: break;
    }
    // kNone, and any value outside the listed ones, answers the empty string.
    return std::wstring();
}

}  // namespace gps::controls
