#pragma once
// One-column lists: ControlListString holds wide strings and paints each as
// a line of text, or, with the skin key "Wrap" set, broken at blanks into as
// many lines as its row holds (a text longer than that ends with an
// ellipsis); ControlListStringSelectionStrategySingleRow adds the
// single-row selection and is what forms place. List is the drop-down list of
// a combo box: it asks the combo box for its rows and their painting.
#include <string>
#include <vector>

#include "skinner/controls/grid.h"

namespace skinner {

class ControlComboBoxGenericInterface;

class ControlListGeneric : public ControlGrid {
public:
    ControlListGeneric(Container* owner, const std::wstring& name, int mode);
    ~ControlListGeneric() override;

    int get_row_count() override { return static_cast<int>(items.size()); }
    int get_column_count() override { return 1; }

    // The rows; owners change them and call refresh.
    std::vector<std::wstring> items;
};

class ControlListString : public ControlListGeneric {
public:
    ControlListString(Container* owner, const std::wstring& name, int mode);
    ~ControlListString() override;

    void reload_properties() override;
    void paint_cell(int column, int row, Canvas& canvas, Point pos, Point size, bool selected,
                    bool highlighted) override;
    int get_indent() const { return indent_; }
    bool wraps() const { return wrap_; }
    // The lines the item of a row is laid out in, in a cell of cell_width
    // with the font: the whole text on one line, or, when the list wraps,
    // broken at blanks so that no line is wider than the cell less the
    // indent unless one word is. Painting shows as many of them as the row
    // height holds.
    std::vector<std::wstring> item_lines(int row, const Font& font, int cell_width) const;

private:
    int indent_ = 0;
    bool wrap_ = false;
};

class ControlListStringSelectionStrategySingleRow : public ControlListString, public GridSelectionStrategySingleRow {
public:
    ControlListStringSelectionStrategySingleRow(Container* owner, const std::wstring& name, int mode);
    ~ControlListStringSelectionStrategySingleRow() override;
};

class List : public ControlGrid, public GridSelectionStrategySingleRow {
public:
    List(Container* owner, const std::wstring& name, int mode, ControlComboBoxGenericInterface* source);
    ~List() override;

    void reload_properties() override;
    void paint_cell(int column, int row, Canvas& canvas, Point pos, Point size, bool selected,
                    bool highlighted) override;
    int get_column_width(int column) override;
    int get_row_count() override;
    int get_column_count() override;
    void on_selection_changed() override;
    int get_indent() const { return indent_; }

private:
    ControlComboBoxGenericInterface* source_;
    int indent_ = 0;
};

// The item adapter a drop-down list talks to (implemented by the combo box).
class ControlComboBoxGenericInterface {
public:
    virtual ~ControlComboBoxGenericInterface() = default;
    virtual void paint_item(int column, int row, Canvas& canvas, Point pos, Point size, bool selected,
                            bool highlighted) = 0;
    virtual int get_item_count() = 0;
    virtual int get_column_count() = 0;
    virtual int get_selected_index() = 0;
    virtual void set_selected_index(int index) = 0;
    virtual int get_column_width(int column) = 0;
};

}  // namespace skinner
