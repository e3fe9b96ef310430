#pragma once
// The combo box: shows the selected entry of a list of wide strings and, on
// a tap on its drop button, opens a drop-down form below or above itself
// with a List of the entries, running its own nested loop until the
// drop-down closes (a tap on an entry, Esc or Enter, or the capture leaving
// it). The owner then hears on_dropdown_closed and, once, on_changed when the
// selection differs from the one at opening.
#include <memory>
#include <string>
#include <vector>

#include "skinner/controls/button.h"
#include "skinner/controls/form_combo.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/lists.h"
#include "skinner/controls/panel.h"

namespace skinner {

class ControlComboBox : public ControlPanel {
public:
    // The drop-down form: Esc or Enter that nothing else wanted closes it.
    class CBForm : public FormCombo {
    public:
        using FormCombo::FormCombo;
        bool on_key_down(Key key) override;
    };

    ControlComboBox(Container* owner, const std::wstring& name, int mode);
    ~ControlComboBox() override;

    void on_click(Control* sender, const ClickInfo& info) override;
    void on_focus_request() override {}
    void on_focus() override { invalidate(); }
    bool on_key_down(Key key) override;
    void set_rect(Point pos, Point size) override;
    void reload_properties() override;

    virtual Control* get_text_control() = 0;
    virtual Form* create_dropdown(Point position, Point size);

    void open_dropdown();
    void close_dropdown();
    bool is_dropped_down() const { return dropdown_form_ != nullptr; }
    Form* get_dropdown_form() const { return dropdown_form_.get(); }
    ControlButton& get_button() { return button_; }
    // Where the drop-down of a combo box at (pos, size) in a form height
    // high opens: below when it fits or when above would leave the form's top.
    static Point dropdown_position(Point pos, Point size, int dropdown_height, int form_height);

private:
    void load_properties();

    int button_width_ = 0;
    std::unique_ptr<Form> dropdown_form_;
    Point dropdown_size_{0, 0};
    std::wstring dropdown_form_name_;
    ControlButton button_;
};

class ControlComboBoxGenericBase : public ControlComboBox, public ControlComboBoxGenericInterface {
public:
    ControlComboBoxGenericBase(Container* owner, const std::wstring& name, int mode);
    ~ControlComboBoxGenericBase() override;

    void on_cell_click(Control* sender, const CellEvent& cell) override;
    void on_changed(Control* sender) override;
    void on_dropdown_closed(Control* sender) override;
    Form* create_dropdown(Point position, Point size) override;

    int get_item_count() override { return static_cast<int>(items.size()); }
    int get_column_count() override { return 1; }
    int get_selected_index() override { return selected_index_; }
    void set_selected_index(int index) override;
    int get_column_width(int) override { return -1; }

    List* get_open_list() const { return open_list_.get(); }

    // The entries; owners change them and call update_text.
    std::vector<std::wstring> items;

protected:
    std::unique_ptr<List> open_list_;
    int selected_index_ = -1;
    int index_at_open_ = -1;
};

class ControlComboBoxGenericReadonly : public ControlComboBoxGenericBase {
public:
    ControlComboBoxGenericReadonly(Container* owner, const std::wstring& name, int mode);
    ~ControlComboBoxGenericReadonly() override;

    Control* get_text_control() override { return &text_frame_; }
    // Shows the selected entry (after the owner changed the entries).
    void update_text();
    const std::wstring& get_shown_text() const { return text_frame_.get_text(); }

protected:
    ControlFrame text_frame_;
};

class ControlComboBoxStringReadonly : public ControlComboBoxGenericReadonly {
public:
    ControlComboBoxStringReadonly(Container* owner, const std::wstring& name, int mode);

    void on_changed(Control* sender) override;
    void paint_item(int column, int row, Canvas& canvas, Point pos, Point size, bool selected,
                    bool highlighted) override;
};

}  // namespace skinner
