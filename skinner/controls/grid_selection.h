#pragma once
// Selection strategies of a grid: which cells are selected and highlighted and
// how keys and taps move the selection. GridSelectionStrategy is a virtual
// base shared by a grid and the strategy mixed into it: the strategy calls the
// grid's side (row and column counts, change notifications, scrolling into
// view) and the grid calls the strategy's side through the same object.
#include "skinner/core/keys.h"
#include "skinner/core/listener.h"

namespace skinner {

class Control;

class GridSelectionStrategy {
public:
    virtual ~GridSelectionStrategy() = default;
    // Grid side.
    virtual int get_row_count() = 0;
    virtual int get_column_count() = 0;
    // Strategy side. point is inside the cell, pointer in form coordinates.
    virtual bool is_selected(int column, int row) = 0;
    virtual void on_press(int column, int row, Point point, Point pointer, Control* painter) = 0;
    virtual void on_drag(int column, int row, Point point, Point pointer, Control* painter) = 0;
    virtual void on_release(int column, int row, Point point, Point pointer, Control* painter) = 0;
    virtual void on_context_press(int column, int row, Control* painter) = 0;
    virtual void on_context_release(int column, int row, Control* painter) = 0;
    // "index" is the row after which rows were inserted or removed.
    virtual void on_rows_inserted(int /*index*/, int /*count*/) {}
    virtual void on_rows_removed(int /*index*/, int /*count*/) {}
    virtual void set_highlight(int column, int row) = 0;
    virtual bool is_highlighted(int column, int row) = 0;
    virtual int get_highlight_column() = 0;
    virtual int get_highlight_row() = 0;
    virtual Point get_selection() = 0;  // (column, row)
    virtual bool on_key(Key key) = 0;
    // Grid side.
    virtual void on_selection_changed() = 0;
    virtual void on_highlight_changed() = 0;
    virtual void ensure_column_visible(int column) = 0;
    virtual void ensure_row_visible(int row) = 0;
};

class GridSelectionStrategyWithHighlight : public virtual GridSelectionStrategy {
public:
    void set_highlight(int column, int row) override;
    int get_highlight_column() override { return highlight_column_; }
    int get_highlight_row() override { return highlight_row_; }

protected:
    int highlight_row_ = -1;
    int highlight_column_ = -1;
};

class GridSelectionStrategySingleRow : public GridSelectionStrategyWithHighlight {
public:
    // Any row value is stored; a change notifies, and a row inside the grid is
    // scrolled into view.
    void set_selected_row(int row);
    int get_selected_row() const { return selected_row_; }

    bool is_selected(int column, int row) override;
    bool is_highlighted(int column, int row) override;
    Point get_selection() override;
    void on_press(int column, int row, Point point, Point pointer, Control* painter) override;
    void on_drag(int column, int row, Point point, Point pointer, Control* painter) override;
    void on_release(int, int, Point, Point, Control*) override {}
    void on_context_press(int column, int row, Control* painter) override;
    void on_context_release(int, int, Control*) override {}
    void on_rows_inserted(int index, int count) override;
    void on_rows_removed(int index, int count) override;
    bool on_key(Key key) override;

protected:
    int selected_row_ = -1;
};

class GridSelectionStrategySingleCell : public GridSelectionStrategyWithHighlight {
public:
    void set_selected_cell(int column, int row);

    bool is_selected(int column, int row) override;
    // The painted highlight follows the selected cell.
    bool is_highlighted(int column, int row) override;
    Point get_selection() override;
    void on_press(int column, int row, Point point, Point pointer, Control* painter) override;
    void on_drag(int column, int row, Point point, Point pointer, Control* painter) override;
    void on_release(int, int, Point, Point, Control*) override {}
    void on_context_press(int column, int row, Control* painter) override;
    void on_context_release(int, int, Control*) override {}
    bool on_key(Key key) override;

protected:
    int selected_column_ = 0;
    int selected_row_ = 0;
};

}  // namespace skinner
