/*
 * Carries the mark list dialogs. The grid keeps three pieces of state: shown_, the collection
 * indexes that pass the filter; checked_, the checked indexes; and current_, the mark last chosen.
 * Grid rows map to marks through mark_of_row, which shifts by one while the "no mark" row is
 * shown. set_filter rebuilds shown_, puts the selection back on current_ and reports to the owner
 * form, whose on_changed sets the buttons. DialogFindMark feeds the filter edit into the grid and
 * answers the selected mark on OK. DialogMarks edits or removes marks, then refilters the grid or
 * passes it the removed indexes so checks and current_ are moved.
 */
#include "gps/controls/mark_dialogs.h"

#include <algorithm>
#include <functional>

#include "base/path.h"
#include "gps/archive/kml.h"
#include "gps/controls/mark_editor.h"
#include "skinner/core/canvas.h"
#include "skinner/core/keys.h"
#include "skinner/controls/message_form.h"

namespace gps::controls {

using skinner::Point;

// ---- the list of marks ----

DialogFindMark::ControlGridContainers::ControlGridContainers(skinner::Container* owner, const std::wstring& name,
                                                             int mode, Marks* marks, bool check_boxes,
                                                             bool no_mark_allowed)
    : skinner::ControlGrid(owner, name, mode), no_mark_row_(no_mark_allowed), no_mark_allowed_(no_mark_allowed),
      check_boxes_(check_boxes), marks_(marks) {
    // Properties load before refresh so the widths and pictures come from the skin. The empty
    // filter then lists every mark, shows the "no mark" row when it is allowed, and already calls
    // the owner's on_changed.
    reload_properties();
    refresh();
    set_filter(std::wstring());
}

DialogFindMark::ControlGridContainers::~ControlGridContainers() = default;

void DialogFindMark::ControlGridContainers::reload_properties() {
    skinner::ControlGrid::reload_properties();
    icon_checked_ = get_picture_property(L"IconChecked", skinner::Picture());
    icon_normal_ = get_picture_property(L"IconNormal", skinner::Picture());
    item_local_ = get_picture_property(L"ItemLocal", skinner::Picture());
    item_local_selected_ = get_picture_property(L"ItemLocalSelected", skinner::Picture());
    item_invariable_ = get_picture_property(L"ItemInvariable", skinner::Picture());
    item_invariable_selected_ = get_picture_property(L"ItemInvariableSelected", skinner::Picture());
    // The current width is the fallback, so a reload without the property keeps the last value (-1
    // before any).
    checkbox_width_ = get_scaled_int_property(L"CheckboxWidth", checkbox_width_);
    icon_width_ = get_scaled_int_property(L"IconWidth", icon_width_);
}

int DialogFindMark::ControlGridContainers::get_row_count() {
    // For example, the "no mark" row plus three shown marks gives four rows.
    return (no_mark_row_ ? 1 : 0) + static_cast<int>(shown_.size());
}

int DialogFindMark::ControlGridContainers::get_column_width(int column) {
    // Without check boxes column 0 is zero wide; any column past the icon answers -1.
    if (column == 0) return check_boxes_ ? checkbox_width_ : 0;
    if (column == 1) return icon_width_;
    return -1;
}

int DialogFindMark::ControlGridContainers::mark_of_row(int row) const {
    if (no_mark_row_ && row == 0) return kNoMark;
    // With the "no mark" row, row 3 maps to shown_[2]. Row -1 (no selection) or a row past the end
    // gives -2.
    const int at = row - (no_mark_row_ ? 1 : 0);
    if (at < 0 || at >= static_cast<int>(shown_.size())) return kNothingChosen;
    return shown_[static_cast<size_t>(at)];
}

int DialogFindMark::ControlGridContainers::get_selected_mark() {
    const int selected = mark_of_row(get_selected_row());
    // A filter that leaves one mark makes it the answer without a selection;
    // the "no mark" row, shown while the filter is empty, stays a choice of
    // its own even when the list holds one mark.
    if (selected == kNoMark) return kNoMark;
    if (shown_.size() == 1) return shown_[0];
    return selected;
}

void DialogFindMark::ControlGridContainers::changed() {
    // The owner is told first so its buttons follow, then the grid repaints.
    if (auto* owner = get_owner()) owner->on_changed(this);
    invalidate();
}

void DialogFindMark::ControlGridContainers::toggle(int mark) {
    // erase returns 0 for an unchecked mark, which is then checked.
    if (!checked_.erase(mark)) checked_.insert(mark);
}

void DialogFindMark::ControlGridContainers::set_filter(const std::wstring& text) {
    filter_ = text;
    // Matching is a case-insensitive substring test on the comment or the name; shown_ keeps
    // collection order.
    const std::wstring f = liba::to_lower_copy(text);
    shown_.clear();
    // With no collection the list is empty.
    const int n = marks_ ? marks_->count() : 0;
    shown_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Mark& m = marks_->marks[static_cast<size_t>(i)];
        if (f.empty() || liba::to_lower_copy(m.comment.wide()).find(f) != std::wstring::npos ||
            liba::to_lower_copy(m.name.wide()).find(f) != std::wstring::npos)
            shown_.push_back(i);
    }
    // Any typed filter hides the "no mark" row, which shifts every mark up one row.
    if (no_mark_allowed_) no_mark_row_ = text.empty();
    // The selection follows current_, not the old row. For example, current_ 5 at shown position 1
    // with the "no mark" row becomes row 2. A filtered-out current_ leaves row -1, no selection.
    int row = -1;
    const auto it = std::find(shown_.begin(), shown_.end(), current_);
    if (it != shown_.end())
        row = static_cast<int>(it - shown_.begin()) + (no_mark_row_ ? 1 : 0);
    else if (no_mark_row_ && current_ == kNoMark)
        row = 0;
    set_selected_row(row);
    if (auto* owner = get_owner()) owner->on_changed(this);
    refresh();
}

void DialogFindMark::ControlGridContainers::select_all(bool on) {
    for (int i : shown_) {
        if (on)
            checked_.insert(i);
        else
            checked_.erase(i);
    }
    invalidate();
}

void DialogFindMark::ControlGridContainers::marks_removed(std::vector<int> removed) {
    // lower_bound needs the sorted order. For example, with removed {1,3}, index 0 stays 0, 3
    // gives -2 and 4 becomes 2.
    std::sort(removed.begin(), removed.end());
    // The new index of an old one: minus the removed marks before it; -2 when removed.
    auto moved = [&removed](int index) {
        // -1 and -2 are not collection indexes and pass through unchanged.
        if (index < 0) return index;
        const auto it = std::lower_bound(removed.begin(), removed.end(), index);
        if (it != removed.end() && *it == index) return kNothingChosen;
        return index - static_cast<int>(it - removed.begin());
    };
    std::set<int> kept;
    for (int i : checked_) {
        const int j = moved(i);
        // Checks on removed marks are dropped.
        if (j >= 0) kept.insert(j);
    }
    checked_.swap(kept);
    // current_ becomes -2 when its own mark was removed.
    current_ = moved(current_);
    // Reapplying the stored filter rebuilds shown_ from the shortened collection and reselects
    // current_.
    set_filter(filter_);
}

void DialogFindMark::ControlGridContainers::cell_click(const skinner::CellEvent& e) {
    // Clicks outside the rows are ignored.
    if (e.row < 0 || e.row >= get_row_count()) return;
    const int mark = mark_of_row(e.row);
    // A click in column 0 on a real mark only toggles its check and leaves current_ as it was. Any
    // other cell, or the "no mark" row, makes that row's mark current.
    if (e.column == 0 && mark >= 0)
        toggle(mark);
    else
        current_ = mark;
    changed();
}

bool DialogFindMark::ControlGridContainers::on_key_down(skinner::Key key) {
    // The default key chooses the "no mark" row, or toggles a mark and makes it current. Otherwise
    // the key goes to the grid.
    if (key == skinner::default_key()) {
        const int mark = mark_of_row(get_selected_row());
        if (mark == kNoMark) {
            current_ = kNoMark;
            changed();
            return true;
        }
        if (mark >= 0) {
            toggle(mark);
            current_ = mark;
            changed();
            return true;
        }
    }
    // false means the base grid did not use the key. Otherwise current_ follows the row it
    // selected; losing the selection (-2) keeps the old current_.
    if (!skinner::ControlGrid::on_key_down(key)) return false;
    const int mark = mark_of_row(get_selected_row());
    if (mark != kNothingChosen && mark != current_) {
        current_ = mark;
        changed();
    }
    return true;
}

void DialogFindMark::ControlGridContainers::paint_cell(int column, int row, skinner::Canvas& canvas, Point pos,
                                                       Point size, bool selected, bool highlighted) {
    // The style's picture is the background for rows that are not local or invariable marks.
    const skinner::ButtonStyle& style = get_item_style(selected, highlighted);
    auto draw_name = [&](const std::wstring& text) {
        const Point bmin = get_border_min(), bmax = get_border_max();
        const Point at{pos.x + bmin.x, pos.y + bmin.y};
        const Point inner{size.x - bmin.x - bmax.x, size.y - bmin.y - bmax.y};
        if (inner.x > 0 && inner.y > 0) style.font.draw_text_ellipsis(canvas, style.colour, text, at, inner, 0, 1);
    };
    auto draw_centred = [&](const skinner::Picture& p) {
        const Point ps = p.get_size();
        p.draw(canvas, Point{pos.x + (size.x - ps.x) / 2, pos.y + (size.y - ps.y) / 2}, ps);
    };
    const int mark = mark_of_row(row);
    // Rows without a mark, or whose index lies past the collection, get only the background.
    if (mark == kNothingChosen || !marks_ || mark >= marks_->count()) {
        style.picture.draw(canvas, pos, size);
        return;
    }
    if (mark == kNoMark) {
        style.picture.draw(canvas, pos, size);
        if (column == 2) draw_name(translate(L"NoItem"));
        return;
    }
    const Mark& m = marks_->marks[static_cast<size_t>(mark)];
    // Invariable wins over local; a global mark that is not invariable keeps the style background.
    const skinner::Picture* back = &style.picture;
    if (m.invariable)
        back = selected ? &item_invariable_selected_ : &item_invariable_;
    else if (!m.global)
        back = selected ? &item_local_selected_ : &item_local_;
    back->draw(canvas, pos, size);
    // With check boxes off, column 0 draws only its background.
    if (column == 0 && check_boxes_)
        draw_centred(checked_.count(mark) ? icon_checked_ : icon_normal_);
    else if (column == 1)
        draw_centred(icon_picture(m.icon));
    else if (column == 2)
        draw_name(m.name.shown());
}

// ---- the find dialog ----

DialogFindMark::DialogFindMark(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                               Marks* marks, const std::wstring& caption, bool check_boxes, bool no_mark_allowed)
    : skinner::Form(parent, properties, form_name, parent), menu_main_(this, L"menuMain", skinner::kModeNormal),
      frm_caption_(this, L"frmCaption", skinner::kModeNormal), edit_filter_(this, L"editFilter", skinner::kModeNormal),
      btn_ok_(this, L"btnOk", skinner::kModeNormal), btn_cancel_(this, L"btnCancel", skinner::kModeNormal),
      grid_(this, L"gridMarks", skinner::kModeNormal, marks, check_boxes, no_mark_allowed) {
    frm_caption_.set_text(caption);
    edit_filter_.set_focus();
    // "No mark" (-1) also counts as a choice here.
    btn_ok_.set_enabled(grid_.get_selected_mark() != kNothingChosen);
}

DialogFindMark::~DialogFindMark() = default;

int DialogFindMark::run() {
    // do_modal returns after close(); result_ stays -2 unless OK set it.
    skinner::Form::do_modal(this);
    return result_;
}

void DialogFindMark::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
    if (sender == &btn_ok_) {
        // Taken from get_selected_mark, so a lone shown mark is returned even without a selected
        // row.
        result_ = grid_.get_selected_mark();
        close();
    } else if (sender == &btn_cancel_) {
        close();
    } else if (auto* l = get_parent_listener()) {
        l->on_click(sender, info);
    }
}

void DialogFindMark::on_text_changed(skinner::Control* sender) {
    if (sender == &edit_filter_) grid_.set_filter(edit_filter_.get_text());
}

void DialogFindMark::on_changed(skinner::Control* sender) {
    // Called from the grid's constructor too, before the grid is whole.
    if (sender == &grid_) btn_ok_.set_enabled(grid_.get_selected_mark() != kNothingChosen);
}

// ---- the marks manager ----

DialogMarks::DialogMarks(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                         const std::wstring& editor_form_name, const std::wstring& icon_form_name, Marks* marks,
                         const std::wstring& caption)
    : DialogFindMark(parent, properties, form_name, marks, caption, true, false),
      btn_edit_(this, L"btnEdit", skinner::kModeNormal), btn_remove_(this, L"btnRemove", skinner::kModeNormal),
      editor_form_name_(editor_form_name), icon_form_name_(icon_form_name), marks_(marks) {
    // Edit and Delete work on the mark the list answers: none until a row is
    // chosen, unless the list shows one mark only (it is the answer then, and
    // drawn as chosen).
    update_buttons();
    // DialogMarks::on_changed never sets OK, so it stays enabled from here on.
    btn_ok_.set_enabled(true);
}

DialogMarks::~DialogMarks() = default;

void DialogMarks::update_buttons() {
    // Only a real mark enables them; the manager is built without the "no mark" row.
    const bool on = grid_.get_selected_mark() >= 0;
    btn_edit_.set_enabled(on);
    btn_remove_.set_enabled(on);
}

void DialogMarks::on_changed(skinner::Control*) {
    // The base's constructor reports the grid before these buttons exist.
    if (marks_) update_buttons();
}

void DialogMarks::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
    // The select and deselect buttons are not members and are recognised by name.
    const std::wstring& name = sender->get_name();
    if (sender == &btn_edit_)
        edit_selected();
    else if (sender == &btn_remove_)
        remove_selected();
    else if (name == L"btnSelect")
        select_all(true);
    else if (name == L"btnDeselect")
        select_all(false);
    else
        DialogFindMark::on_click(sender, info);
}

void DialogMarks::edit_selected() {
    const int index = grid_.get_selected_mark();
    // The index is checked against the current count before it is used.
    if (index < 0 || index >= marks_->count()) return;
    DialogAddMark editor(this, get_properties(), editor_form_name_, icon_form_name_, IconId());
    // The check gets the whole list and the edited mark's own index.
    editor.set_limit_check([this, index](const Mark& edited) { return limit_passed_by(marks_->marks, edited, index); });
    // Only an OK close stores the edited mark.
    if (editor.run_edit(marks_->marks[static_cast<size_t>(index)]) == L"btnOk") {
        marks_->set_mark(index, editor.get_mark());
        // The new name may no longer pass the filter.
        grid_.set_filter(grid_.get_filter());
    }
    update_buttons();
}

void DialogMarks::remove_selected() {
    const int index = grid_.get_selected_mark();
    if (index < 0 || index >= marks_->count()) return;
    // A copy, because marks_removed rewrites the grid's set afterwards.
    const std::set<int> checked = grid_.get_checked();
    std::wstring caption, before, name, after;
    // When any mark is checked, every checked mark is deleted and the selected one is only the
    // gate. The selected mark is removed on its own only when nothing is checked.
    if (!checked.empty()) {
        caption = translator()(L"DELETE_LABELS_CAPTION", L"DELETE_LABELS_CAPTION");
        before = translator()(L"DELETE_LABELS_TEXT", L"DELETE_LABELS_TEXT");
    } else {
        caption = translator()(L"DELETE_LABEL_CAPTION", L"DELETE_LABEL_CAPTION");
        before = translator()(L"DELETE_LABEL_TEXT", L"DELETE_LABEL_TEXT") + L" \"";
        name = marks_->marks[static_cast<size_t>(index)].name.shown();
        after = L"\" ?";
    }
    skinner::FormMessage message(this, get_properties(), caption, before, name, after,
                                 skinner::FormMessage::Shorten::kEnd, L"MessageYesNo");
    if (skinner::run_message_form(&message) != L"btnYes") return;
    std::vector<int> removed;
    if (!checked.empty()) {
        // Highest first, so the indexes still to remove stay valid.
        for (auto it = checked.rbegin(); it != checked.rend(); ++it)
            if (*it < marks_->count()) {
                marks_->remove_mark(*it);
                removed.push_back(*it);
            }
    } else {
        marks_->remove_mark(index);
        removed.push_back(index);
    }
    // removed is highest first here; marks_removed sorts its own copy.
    grid_.marks_removed(removed);
    update_buttons();
}

}  // namespace gps::controls
