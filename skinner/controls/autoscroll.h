#pragma once
// A panel with a vertical and a horizontal scroll bar and the geometry of a
// scrolled area: the base of the grid.
#include "skinner/core/control_geometry.h"
#include "skinner/controls/panel.h"
#include "skinner/controls/scrollbar.h"

namespace skinner {

class ControlPanelAutoScroll : public ControlPanel {
public:
    ControlPanelAutoScroll(Container* owner, const std::wstring& name, int mode);
    ~ControlPanelAutoScroll() override;

    void reload_properties() override;

    // Computes the scrolled area for content of the given size, places the
    // content control in it and shows or hides the bars.
    void layout_scroll_area(Control* content, Point content_size);
    // Gives each bar its rectangle beside the scrolled area.
    void place_scroll_bars();

    ControlScrollBar& get_vertical_bar() { return vertical_bar_; }
    ControlScrollBar& get_horizontal_bar() { return horizontal_bar_; }
    const Rect2& get_scroll_area() const { return scroll_area_; }
    const AutoScrollMetrics& get_metrics() const { return metrics_; }

private:
    void load_properties();

    Rect2 scroll_area_;
    AutoScrollMetrics metrics_;

protected:
    ControlScrollBar vertical_bar_;
    ControlScrollBar horizontal_bar_;
};

}  // namespace skinner
