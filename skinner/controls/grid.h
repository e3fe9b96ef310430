#pragma once
// The table control: rows of one height, columns of fixed or shared widths,
// scrolled by the bars of the auto-scroll panel, painted cell by cell by the
// concrete grid, with the selection decided by a strategy mixed in beside it
// (grid_selection.h). Pointer input on the cells goes to an inner painter
// control that turns points into cells; taps and context gestures reach the
// owner as Listener cell and header events.
#include <vector>

#include "skinner/controls/autoscroll.h"
#include "skinner/controls/button.h"
#include "skinner/controls/grid_selection.h"

namespace skinner {

class ControlGrid : public ControlPanelAutoScroll, public virtual GridSelectionStrategy {
public:
    class Painter : public Control {
    public:
        Painter(ControlGrid* grid, Container* owner);
        void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
        void on_mouse_move(Point p) override;
        void on_mouse_leave(Control* next) override;
        void on_button_down(Point p, bool flag) override;
        void on_button_up(Point p, bool flag) override;
        void on_context_down(Point p, bool flag) override;
        void on_context_up(Point p, bool flag) override;
        void on_pointer_other(Point p, int amount) override;

        // 0 header, 1 cells, 2 outside (by y).
        int zone(Point p) const;
        // The cell under a point, with the point inside it.
        void cell_at(Point p, int& column, int& row, Point& in_cell) const;

    private:
        void hover(Point p);

        ControlGrid* grid_;
        int press_zone_ = 2;
        bool context_pressed_ = false;
    };

    ControlGrid(Container* owner, const std::wstring& name, int mode);
    ~ControlGrid() override;

    void on_scroll(Control* sender) override;
    void on_kill_focus(Control* next) override;
    void set_gestures(bool on) override;
    void paint(Canvas& canvas, Point dirty_pos, Point dirty_size) override;
    bool hit_test(Point p) override;
    void on_mouse_enter() override;
    void on_mouse_leave(Control* next) override;
    bool on_key_down(Key key) override;
    bool on_key_up(Key key) override;
    void on_timer() override;
    void set_rect(Point pos, Point size) override;
    void reload_properties() override;

    virtual void paint_cell(int column, int row, Canvas& canvas, Point pos, Point size, bool selected,
                            bool highlighted) = 0;
    virtual void paint_header(int /*column*/, Canvas& /*canvas*/, Point /*pos*/, Point /*size*/) {}
    virtual void cell_click(const CellEvent& e);
    virtual void cell_context(const CellEvent& e);
    virtual void header_click(const CellEvent& e);
    virtual void header_context(const CellEvent& e);
    virtual int get_row_height(int /*row*/) { return item_height_; }
    virtual int get_header_height() { return 0; }
    virtual int get_column_width(int /*column*/) { return -1; }
    virtual const ButtonStyle& get_item_style(bool selected, bool highlighted) const;

    // Grid side of the selection strategy.
    void on_selection_changed() override;
    void on_highlight_changed() override;
    using ControlPanelAutoScroll::on_highlight_changed;
    void ensure_column_visible(int column) override;
    void ensure_row_visible(int row) override;

    // Lays rows, columns and bars out again after the items changed.
    void refresh();
    Point get_cell_position(int column, int row);
    Point get_cell_size(int column, int row);
    // The context event of the selected cell (Enter held, ContextMenu key).
    void context_selected_cell();

    int first_visible_row() { return vertical_bar_.get_position(); }
    int horizontal_offset() { return horizontal_bar_.get_position(); }
    const std::vector<int>& column_offsets() const { return column_offsets_; }
    Painter& get_painter() { return painter_; }
    Point get_border_min() const { return border_min_; }
    Point get_border_max() const { return border_max_; }
    int get_item_height() const { return item_height_; }

private:
    void load_properties();
    const Picture& state_picture() const;

    Picture normal_picture_, highlighted_picture_, disabled_picture_;
    int item_height_ = 40;
    std::vector<int> column_offsets_;
    bool hold_running_ = false;
    ButtonStyle item_normal_, item_selection_, item_highlight_, item_selection_highlight_, header_normal_;
    Painter painter_;
    Point border_min_{0, 0}, border_max_{0, 0};
};

}  // namespace skinner
