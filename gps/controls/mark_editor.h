#pragma once
// The mark editor (name, comment, global flag, icon; the position shown as
// text) and the icon picker it opens: a grid of every mark icon in as many
// columns as fit.
#include <functional>
#include <string>

#include "gps/archive/kml_reader.h"
#include "gps/controls/icons.h"
#include "gps/marks.h"
#include "skinner/controls/button.h"
#include "skinner/controls/edit.h"
#include "skinner/core/form.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/grid.h"
#include "skinner/menus/menu_main.h"

namespace gps::controls {

// The picture of an icon in the icon set (gps/controls/icons.h); the empty picture
// when there is no such icon, or no icon set.
skinner::Picture icon_picture(const IconId& id);

// The language file's key of the sentence that names a limit of a marks file
// ("MARKS_LIMIT_COUNT_TEXT", ...); empty for none.
std::wstring marks_limit_key(MarksLimit limit);

class DialogSelectIcon : public skinner::Form {
public:
    class ControlGridContainers : public skinner::ControlGrid, public skinner::GridSelectionStrategySingleCell {
    public:
        ControlGridContainers(skinner::Container* owner, const std::wstring& name, int mode);
        ~ControlGridContainers() override;

        void paint_cell(int column, int row, skinner::Canvas& canvas, skinner::Point pos, skinner::Point size,
                        bool selected, bool highlighted) override;
        int get_row_height(int) override { return cell_size_; }
        int get_column_width(int) override { return cell_size_; }
        int get_column_count() override;
        int get_row_count() override;

        // The icon of a cell; the empty id beyond the last icon.
        IconId icon_of(int column, int row);
        IconId selected_icon();
        void select_icon(const IconId& id);
        int get_cell_size() const { return cell_size_; }

    private:
        int icon_count_;
        int cell_size_;
    };

    DialogSelectIcon(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                     const IconId& current);
    ~DialogSelectIcon() override;

    IconId run();

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_changed(skinner::Control*) override {}
    void on_resize(skinner::Point origin, skinner::Point size) override;

    ControlGridContainers& grid() { return list_pictures_; }

private:
    ControlGridContainers list_pictures_;
    skinner::ControlMenuMain menu_main_;
    IconId chosen_;
};

class DialogAddMark : public skinner::Form {
public:
    DialogAddMark(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                  const std::wstring& icon_form_name, const IconId& default_icon);
    ~DialogAddMark() override;

    // A new mark at the position, named by the translation of "NEW_PUSHPIN";
    // answers the name of the button that closed the form.
    std::wstring run_new(const GPSPoint& position);
    std::wstring run_edit(const Mark& mark);
    Mark get_mark() const { return mark_; }
    // Asked with the mark as it would be when OK is pressed: a limit it
    // would take its marks file past keeps the dialog open, with a notice
    // that names the limit (the user may shorten a text, or cancel).
    void set_limit_check(std::function<MarksLimit(const Mark&)> check) { limit_check_ = std::move(check); }

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;

    skinner::ControlEdit& name_edit() { return edit_name_; }
    skinner::ControlEdit& comment_edit() { return edit_comment_; }
    skinner::ControlCheckBox& global_box() { return btn_global_; }
    skinner::ControlFrame& longitude_frame() { return frm_long_; }
    skinner::ControlFrame& latitude_frame() { return frm_lat_; }

private:
    void fill();
    void choose_icon();

    std::wstring icon_form_name_;
    IconId default_icon_;
    Mark mark_;
    std::function<MarksLimit(const Mark&)> limit_check_;
    std::wstring result_ = L"btnOk";
    skinner::ControlEdit edit_name_;
    skinner::ControlEdit edit_comment_;
    skinner::ControlButton btn_ok_;
    skinner::ControlButton btn_cancel_;
    skinner::ControlButton btn_icon_;
    skinner::ControlCheckBox btn_global_;
    skinner::ControlPicture icon_;
    skinner::ControlFrame frm_long_;
    skinner::ControlFrame frm_lat_;
    skinner::ControlMenuMain menu_main_;
};

}  // namespace gps::controls
