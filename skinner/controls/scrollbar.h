#pragma once
// A skinned scroll bar of five skinned parts: a line-back and a line-on part
// at the ends, two page parts on either side of the thumb, and the thumb. It
// keeps an integer range, page and position, repeats a step while a part is
// held, lets the thumb be dragged, and reports each change of position to its
// owner as Listener::on_scroll.
#include "skinner/controls/button.h"
#include "skinner/core/control_geometry.h"
#include "skinner/controls/panel.h"

namespace skinner {

class ControlScrollBar : public ControlPanel {
public:
    // One part of the bar: a button that steps the bar instead of clicking.
    class Button : public ControlButton {
    public:
        Button(Container* owner, const std::wstring& section, ControlScrollBar* bar, double repeat_period);
        void on_mouse_move(Point p) override;
        void on_button_down(Point p, bool double_click) override;
        void on_button_up(Point p, bool double_click) override;
        void on_timer() override;
        void click(const ClickInfo&) override {}

    private:
        ControlScrollBar* bar_;
        Point grab_offset_{0, 0};
        double repeat_period_;
        int repeat_countdown_ = 0;
    };

    ControlScrollBar(Container* owner, const std::wstring& name, int mode);
    ~ControlScrollBar() override;

    void set_rect(Point pos, Point size) override;
    void reload_properties() override;
    virtual void notify_scrolled();

    void set_range(int min, int max);
    void set_page(int page);
    // Bounds the position to min..max-page; a change notifies (before the
    // parts move); force lays the parts out even when nothing changed.
    void set_position(int position, bool force = false);
    int get_position() const { return position_; }
    int get_page() const { return page_; }
    int get_min() const { return min_; }
    int get_max() const { return max_; }
    bool is_vertical() const { return vertical_; }
    void step_part(Button* part);
    void drag_thumb(Button* part, Point point);
    Point get_free_track();
    int thumb_min_length();

    Button& line_back_part() { return min_part_; }
    Button& line_on_part() { return max_part_; }
    Button& page_back_part() { return page_back_part_; }
    Button& page_forward_part() { return page_forward_part_; }
    Button& thumb_part() { return thumb_; }

private:
    void load_properties();

    Point min_part_size_{0, 0};
    Point max_part_size_{0, 0};
    Point thumb_size_{0, 0};
    Button min_part_;
    Button max_part_;
    Button page_back_part_;
    Button page_forward_part_;
    Button thumb_;
    int min_ = 0;
    int max_ = 0;
    int page_ = 1;
    int line_ = 1;
    int position_ = 0;
    bool vertical_ = false;
};

}  // namespace skinner
