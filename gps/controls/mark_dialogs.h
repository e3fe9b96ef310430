#pragma once
// The mark list dialogs: DialogFindMark lets the user pick one mark (or "no
// mark") from a filtered list; DialogMarks is the marks manager on the same
// list, with check boxes, select/deselect all, editing and removal.
// Mark indexes: 0 or more a mark, -1 the "no mark" row, -2 nothing chosen.
#include <set>
#include <string>
#include <vector>

#include "gps/marks.h"
#include "skinner/controls/button.h"
#include "skinner/controls/edit.h"
#include "skinner/core/form.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/grid.h"
#include "skinner/menus/menu_main.h"

namespace gps::controls {

constexpr int kNoMark = -1;
constexpr int kNothingChosen = -2;

class DialogFindMark : public skinner::Form {
public:
    // The list of marks: column 0 a check box, 1 the icon, 2 the name; an
    // optional first row for "no mark" while the filter is empty.
    class ControlGridContainers : public skinner::ControlGrid, public skinner::GridSelectionStrategySingleRow {
    public:
        ControlGridContainers(skinner::Container* owner, const std::wstring& name, int mode, Marks* marks,
                              bool check_boxes, bool no_mark_allowed);
        ~ControlGridContainers() override;

        bool on_key_down(skinner::Key key) override;
        void reload_properties() override;
        void paint_cell(int column, int row, skinner::Canvas& canvas, skinner::Point pos, skinner::Point size,
                        bool selected, bool highlighted) override;
        void cell_click(const skinner::CellEvent& e) override;
        int get_column_width(int column) override;
        int get_row_count() override;
        int get_column_count() override { return 3; }

        // The mark of the selected row (-1 the "no mark" row, -2 none); with
        // one mark shown and the "no mark" row not selected, that mark.
        int get_selected_mark();
        void set_filter(const std::wstring& text);
        // Checks (or unchecks) every mark shown; hidden marks keep their state.
        void select_all(bool on);
        // Brings the list up to date after the marks at these indexes were
        // removed from the collection: checked and current marks move with
        // their marks, the removed ones are dropped, the filter is applied again.
        void marks_removed(std::vector<int> removed);

        const std::vector<int>& get_shown() const { return shown_; }
        const std::set<int>& get_checked() const { return checked_; }
        int get_current() const { return current_; }
        bool has_no_mark_row() const { return no_mark_row_; }
        const std::wstring& get_filter() const { return filter_; }

    private:
        int mark_of_row(int row) const;  // -1 no-mark row, -2 none
        void toggle(int mark);
        void changed();

        std::vector<int> shown_;
        std::set<int> checked_;
        bool no_mark_row_;
        bool no_mark_allowed_;
        bool check_boxes_;
        int checkbox_width_ = -1;
        int icon_width_ = -1;
        int current_ = kNothingChosen;
        Marks* marks_;
        std::wstring filter_;
        skinner::Picture icon_checked_, icon_normal_, item_local_, item_local_selected_, item_invariable_,
            item_invariable_selected_;
    };

    DialogFindMark(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name, Marks* marks,
                   const std::wstring& caption, bool check_boxes, bool no_mark_allowed);
    ~DialogFindMark() override;

    // Runs the form; the chosen mark index, -1 for "no mark", -2 when
    // cancelled or nothing valid was chosen.
    int run();

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_text_changed(skinner::Control* sender) override;
    void on_changed(skinner::Control* sender) override;

    ControlGridContainers& grid() { return grid_; }
    skinner::ControlEdit& filter_edit() { return edit_filter_; }
    skinner::ControlButton& ok_button() { return btn_ok_; }
    skinner::ControlButton& cancel_button() { return btn_cancel_; }

protected:
    skinner::ControlMenuMain menu_main_;
    skinner::ControlFrame frm_caption_;
    skinner::ControlEdit edit_filter_;
    skinner::ControlButton btn_ok_;
    skinner::ControlButton btn_cancel_;
    ControlGridContainers grid_;
    int result_ = kNothingChosen;
};

class DialogMarks : public DialogFindMark {
public:
    DialogMarks(skinner::Form* parent, skinner::Properties* properties, const std::wstring& form_name,
                const std::wstring& editor_form_name, const std::wstring& icon_form_name, Marks* marks,
                const std::wstring& caption);
    ~DialogMarks() override;

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_changed(skinner::Control* sender) override;

    void update_buttons();
    void select_all(bool on) { grid_.select_all(on); }

    skinner::ControlButton& edit_button() { return btn_edit_; }
    skinner::ControlButton& remove_button() { return btn_remove_; }

private:
    void edit_selected();
    void remove_selected();

    skinner::ControlButton btn_edit_;
    skinner::ControlButton btn_remove_;
    std::wstring editor_form_name_;
    std::wstring icon_form_name_;
    Marks* marks_;
};

}  // namespace gps::controls
