#pragma once
// The event interface by which a control reports to whatever owns it. Every
// operation does nothing by default; a control passes each one on to its
// owner, a container to its parent listener, until some class overrides it.
#include <string>

#include "base/text.h"

namespace skinner {

using Point = liba::Point;

class Control;
class MenuItem;

// What a button press reports with on_click: the double-click flag and where.
struct ClickInfo {
    bool double_click = false;
    Point point;
};

// What a grid reports with its cell events.
struct CellEvent {
    int column = -1;
    int row = -1;
    Point in_cell;  // position inside the cell
    Point pointer;  // pointer position in form coordinates
    bool flag = false;
};

class Listener {
public:
    virtual ~Listener() = default;
    virtual void on_click(Control* /*sender*/, const ClickInfo& /*info*/) {}
    virtual void on_cell_click(Control* /*sender*/, const CellEvent& /*cell*/) {}
    virtual void on_cell_context(Control* /*sender*/, const CellEvent& /*cell*/) {}
    virtual void on_scroll(Control* /*sender*/) {}
    virtual void on_command(const std::wstring& /*id*/) {}
    virtual void on_progress(Control* /*sender*/, double /*value*/) {}
    virtual void on_pressed_changed(Control* /*sender*/) {}
    virtual void on_text_changed(Control* /*sender*/) {}
    virtual void on_header_click(Control* /*sender*/, const CellEvent& /*cell*/) {}
    virtual void on_header_context(Control* /*sender*/, const CellEvent& /*cell*/) {}
    virtual void on_changed(Control* /*sender*/) {}
    virtual void on_highlight_changed(Control* /*sender*/) {}
    virtual void on_focus_request() {}
    virtual void fill_menu(MenuItem& /*root*/) {}
    virtual void on_dropdown_closed(Control* /*sender*/) {}
};

// Forwards every event operation to another listener (may be null). Used by
// controls (to their owner) and containers (to their parent listener).
class ForwardingListener : public Listener {
public:
    void on_click(Control* s, const ClickInfo& i) override {
        if (auto* t = forward_target()) t->on_click(s, i);
    }
    void on_cell_click(Control* s, const CellEvent& c) override {
        if (auto* t = forward_target()) t->on_cell_click(s, c);
    }
    void on_cell_context(Control* s, const CellEvent& c) override {
        if (auto* t = forward_target()) t->on_cell_context(s, c);
    }
    void on_scroll(Control* s) override {
        if (auto* t = forward_target()) t->on_scroll(s);
    }
    void on_command(const std::wstring& id) override {
        if (auto* t = forward_target()) t->on_command(id);
    }
    void on_progress(Control* s, double v) override {
        if (auto* t = forward_target()) t->on_progress(s, v);
    }
    void on_pressed_changed(Control* s) override {
        if (auto* t = forward_target()) t->on_pressed_changed(s);
    }
    void on_text_changed(Control* s) override {
        if (auto* t = forward_target()) t->on_text_changed(s);
    }
    void on_header_click(Control* s, const CellEvent& c) override {
        if (auto* t = forward_target()) t->on_header_click(s, c);
    }
    void on_header_context(Control* s, const CellEvent& c) override {
        if (auto* t = forward_target()) t->on_header_context(s, c);
    }
    void on_changed(Control* s) override {
        if (auto* t = forward_target()) t->on_changed(s);
    }
    void on_highlight_changed(Control* s) override {
        if (auto* t = forward_target()) t->on_highlight_changed(s);
    }
    void fill_menu(MenuItem& root) override {
        if (auto* t = forward_target()) t->fill_menu(root);
    }
    void on_dropdown_closed(Control* s) override {
        if (auto* t = forward_target()) t->on_dropdown_closed(s);
    }

protected:
    virtual Listener* forward_target() const = 0;
};

}  // namespace skinner
