#pragma once
// The arithmetic of the control set, apart from the controls so it can be
// checked on its own: the progress bar, scroll-bar position bounds and part
// layout, the auto-scroll area with its bars, grid column offsets and the
// cell under a point, the clock's hand angles.
#include <vector>

#include "base/text.h"

namespace skinner {

using liba::Point;

// low when v < low, high when v > high, v otherwise.
double clamp(double v, double low, double high);

// Orientation: the edge the bar fills from.
enum ProgressOrientation { kProgressTop = 0, kProgressRight = 1, kProgressBottom = 2, kProgressLeft = 3 };

// The geometry of a bar at (pos, size) for a value (pure, for paint and tests).
struct ProgressGeometry {
    bool valid = false;           // false for an orientation outside 0..3
    Point fill_pos, fill_size;    // the filled part
    Point back_pos, back_size;    // orientations 1 and 2: where the background covers the rest
    Point thumb_pos, thumb_size;  // the thumb, track_size long along the bar
};
ProgressGeometry progress_geometry(int orientation, Point pos, Point size, int track_size, double value);
// The value whose thumb centre lies under the point, bounded to 0..1; 0 for
// a bar with no travel or an orientation outside 0..3.
double progress_value_at_point(int orientation, Point pos, Point size, int track_size, Point point);

struct Rect2 {
    Point pos{0, 0};
    Point size{0, 0};
    bool operator==(const Rect2&) const = default;
};

// A scroll bar's range, page and position with the bounds applied: max at
// least min, page within 0..max-min, position within min..max-page.
struct ScrollRange {
    int min = 0;
    int max = 0;
    int page = 1;
    int position = 0;
    // Applies the bounds, with p as the wanted position; returns the new position.
    int bound(int p);
};

// The five parts of a bar at (pos, size) (x/y swapped for a horizontal bar).
struct ScrollBarParts {
    Rect2 line_back, line_on, page_back, page_forward, thumb;
};
// min_part / max_part: the end parts' sizes (the component across the axis
// is replaced by the bar's breadth); thumb_min: the thumb's least length.
// Leaves the parts untouched (returns false) for a bar of no length.
bool layout_scroll_bar(bool vertical, Point pos, Point size, Point& min_part, Point& max_part, int thumb_min,
                       const ScrollRange& range, ScrollBarParts& parts);
// The position for a thumb dragged so that its top-left would be at point.
int scroll_position_for_thumb(bool vertical, Point bar_pos, Point bar_size, Point min_part, Point max_part,
                              int thumb_min, const ScrollRange& range, Point point);

// The scrolled area of an auto-scroll panel and whether each bar shows.
struct AutoScrollMetrics {
    int scroll_width = 0;
    int scroll_height = 0;
    Point border_min{0, 0}, border_max{0, 0};
    Point scroll_border_min{0, 0}, scroll_border_max{0, 0};
};
struct AutoScrollLayout {
    Rect2 area;
    bool vertical = false;
    bool horizontal = false;
};
AutoScrollLayout layout_auto_scroll(const AutoScrollMetrics& m, Point pos, Point size, Point content);
// The bars' rectangles beside the area.
void place_auto_scroll_bars(const AutoScrollMetrics& m, const Rect2& area, Rect2& vertical, Rect2& horizontal);

// Column offsets (columns + 1 entries, the first 0) for widths where a
// negative width is a share weight of the width left by the fixed columns.
std::vector<int> grid_column_offsets(const std::vector<int>& widths, int painter_width);
// The total of the fixed (non-negative) widths.
int grid_fixed_width(const std::vector<int>& widths);
// The column under x (content pixels); -1 when none. in_cell: x inside it.
int grid_column_at(const std::vector<int>& offsets, int x, int& in_cell);
// The row under y (painter pixels); row_count when there is none. in_cell:
// y inside it. A row height of 0 or less has no rows under any point.
int grid_row_at(int y, int header, int row_height, int first_visible, int painter_height, int row_count, int& in_cell);

// The hand angles (radians, clockwise from twelve) of a clock at a time of
// day: the minute hand moves by whole minutes, the hour hand with them.
struct WatchAngles {
    double hour = 0, minute = 0, second = 0;
};
WatchAngles watch_angles(int hour, int minute, double seconds);

}  // namespace skinner
