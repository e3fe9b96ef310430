// The marks on the map control: which mark lies under the stylus, the menu of
// a mark after a tap-and-hold (destination, edit, remove, new mark) and the
// new-mark dialog.
#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/map/control_map.h"
#include "app/map/plugin_library.h"
#include "gps/archive/kml.h"
#include "gps/marks.h"
#include "gps/controls/mark_editor.h"
#include "platform/shell/menu.h"
#include "skinner/controls/message_form.h"
#include "skinner/menus/popup_menu.h"

namespace map {

namespace {

bool same_mark(const gps::Mark& a, const gps::Mark& b) {
    return a == b && a.global == b.global && a.invariable == b.invariable;
}

// Where the mark is in the list now (at its old index when it is still
// there); -1 when it is gone. The list may change while a menu or a dialog
// runs, so the index found before is checked against the mark's value.
int index_of(const gps::Marks& marks, const gps::Mark& mark, int old_index) {
    if (old_index >= 0 && old_index < marks.count() &&
        same_mark(marks.marks[static_cast<std::size_t>(old_index)], mark))
        return old_index;
    for (int i = 0; i < marks.count(); ++i)
        if (same_mark(marks.marks[static_cast<std::size_t>(i)], mark)) return i;
    return -1;
}

// The icon a new mark starts with: the last one chosen for a mark, or, while
// that names no icon of the mark icon table (the settings' default is no
// icon), the pushpin. A mark without an icon is never drawn on the map and
// counts as no destination.
gps::IconId new_mark_icon(const gps::IconId& last) {
    if (last.type == 1 && gps::IconTable::find_by_name(last.name.wide()) == last) return last;
    return gps::IconTable::pushpin();
}

}  // namespace

int ControlMap::find_mark_at(int x, int y) {
    PluginLibrary* p = plugin();
    gps::Marks* marks = document_.get_marks();
    if (!p || !marks) return -1;
    for (int i = 0; i < marks->count(); ++i) {
        const gps::GPSPoint& at = marks->marks[static_cast<std::size_t>(i)].position;
        double sx = 0.0, sy = 0.0;
        if (!p->transformation.convert_to_screen(at.longitude, at.latitude, &sx, &sy)) continue;
        if (sx - kMarkHitHalfSize < x && x < sx + kMarkHitHalfSize && sy - kMarkHitHalfSize < y &&
            y < sy + kMarkHitHalfSize)
            return i;
    }
    return -1;
}

void ControlMap::on_context_up(skinner::Point p, bool) {
    const skinner::Point pos = get_position();
    const skinner::Point point{p.x - pos.x, p.y - pos.y};
    const int m = find_mark_at(point.x, point.y);
    if (m < 0)
        add_mark(false, point.x, point.y);
    else
        show_mark_menu(m, p, point);
}

void ControlMap::show_mark_menu(int index, skinner::Point form_point, skinner::Point point) {
    gps::Marks* marks = document_.get_marks();
    if (!marks || index >= marks->count()) return;
    const gps::Mark mark = marks->marks[static_cast<std::size_t>(index)];
    skinner::MenuItem root(L"menuPopup", L"menuPopup");
    // A long name is shortened so the menu stays on the screen.
    skinner::MenuItem title(L"mitNone", plat::fit_menu_caption(mark.name.shown()));
    title.enabled = false;
    title.separator_after = true;
    root.append(title);
    root.append(skinner::MenuItem(L"mitMarkDirection", translate(L"mitMarkDirection")));
    root.append(skinner::MenuItem(L"mitMarkInfo", translate(L"mitMarkInfo")));
    skinner::MenuItem remove(L"mitMarkRemove", translate(L"mitMarkRemove"));
    remove.separator_after = true;
    root.append(remove);
    root.append(skinner::MenuItem(L"mitMarkCreateNew", translate(L"mitMarkCreateNew")));
    const std::wstring chosen =
        skinner::show_popup_menu(get_form(), root, form_point, skinner::HCENTER, skinner::BOTTOM);
    if (chosen == L"mitMarkDirection") {
        document_.settings().set_direction(mark);
    } else if (chosen == L"mitMarkInfo") {
        edit_mark(index, mark);
    } else if (chosen == L"mitMarkRemove") {
        remove_mark(index, mark);
    } else if (chosen == L"mitMarkCreateNew") {
        add_mark(false, point.x, point.y);
    }
}

void ControlMap::edit_mark(int old_index, const gps::Mark& mark) {
    gps::controls::DialogAddMark dialog(get_form(), get_properties(), L"DialogAddMark", L"DialogSelectIcon",
                                        gps::IconId());
    // The mark in its place: its file must still read back with the change.
    dialog.set_limit_check([this, &mark, old_index](const gps::Mark& edited) {
        const gps::Marks* marks = document_.get_marks();
        return marks ? gps::limit_passed_by(marks->marks, edited, index_of(*marks, mark, old_index))
                     : gps::MarksLimit::kNone;
    });
    if (dialog.run_edit(mark) != L"btnOk") return;
    gps::Marks* marks = document_.get_marks();
    const int index = marks ? index_of(*marks, mark, old_index) : -1;
    if (index < 0) return;
    marks->set_mark(index, dialog.get_mark());
    document_.notify_views(Hint::of(Hint::kMarks));
}

void ControlMap::remove_mark(int old_index, const gps::Mark& mark) {
    skinner::FormMessage message(get_form(), get_properties(), translate(L"DELETE_LABEL_CAPTION"),
                                 translate(L"DELETE_LABEL_TEXT") + L" \"", mark.name.shown(), L"\" ?",
                                 skinner::FormMessage::Shorten::kEnd, L"MessageYesNo");
    if (skinner::run_message_form(&message) != L"btnYes") return;
    gps::Marks* marks = document_.get_marks();
    const int index = marks ? index_of(*marks, mark, old_index) : -1;
    if (index < 0) return;
    marks->remove_mark(index);
    document_.notify_views(Hint::of(Hint::kMarks));
}

void ControlMap::add_mark(bool at_centre, int x, int y) {
    PluginLibrary* p = plugin();
    gps::Marks* marks = document_.get_marks();
    if (!p || !marks) return;
    Transformation& t = p->transformation;
    gps::GPSPoint point(t.longitude(), t.latitude());
    // A point the plug-in cannot place gets no mark (it would land at the
    // view centre instead of under the stylus).
    if (!at_centre && !t.convert_from_screen(x, y, &point.longitude, &point.latitude)) return;
    // Made where its file keeps it, so that two marks made a hair apart do
    // not become one when the file is read again.
    point = gps::stored_mark_position(point.longitude, point.latitude);
    const gps::IconId start = new_mark_icon(document_.settings().last_icon);
    gps::controls::DialogAddMark dialog(get_form(), get_properties(), L"DialogAddMark", L"DialogSelectIcon", start);
    // A mark its file could not carry (and read back) is not made.
    dialog.set_limit_check([this](const gps::Mark& made) {
        const gps::Marks* marks = document_.get_marks();
        return marks ? gps::limit_passed_by(marks->marks, made) : gps::MarksLimit::kNone;
    });
    if (dialog.run_new(point) != L"btnOk") return;
    const gps::Mark mark = dialog.get_mark();
    marks->add_mark(mark);
    // The icon chosen now is the one the next new mark starts with.
    if (mark.icon != start) document_.settings().set_last_icon(mark.icon);
    document_.notify_views(Hint::of(Hint::kMarks));
}

}  // namespace map
