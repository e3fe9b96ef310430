/*
 * Pure geometry for the skinned widgets: progress bar rectangles and the inverse mapping from a
 * point to a value, scroll-bar part layout and the drag inverse, auto-scroll area and bar
 * placement, grid column offsets and cell hit tests, and clock hand angles. Results depend only on
 * the arguments. ScrollRange::bound also normalizes its range in place, and layout_scroll_bar
 * overwrites the breadth of the two end parts it is given.
 */
#include "skinner/core/control_geometry.h"

#include <algorithm>

namespace skinner {

// Returns low whenever v < low, even if low exceeds high.
double clamp(double v, double low, double high) {
    if (v < low) return low;
    if (v > high) return high;
    return v;
}

// value is a fraction from 0 to 1, and the thumb travels over the length minus track_size.
// Example, kProgressTop with pos (0,0), size (20,100), t 10, v 0.5: along is 45, so the fill is
// (0,0) 20x45 and the thumb is (0,45) 20x10. An unknown orientation returns g with valid left
// false.
ProgressGeometry progress_geometry(int orientation, Point pos, Point size, int track_size, double value) {
    ProgressGeometry g;
    const int x = pos.x, y = pos.y, w = size.x, h = size.y, t = track_size;
    const double v = value;
    switch (orientation) {
        case kProgressTop: {
            const int along = static_cast<int>((h - t) * v);
            g.fill_pos = {x, y};
            g.fill_size = {w, along};
            g.thumb_pos = {x, y + along};
            g.thumb_size = {w, t};
            break;
        }
        case kProgressLeft: {
            const int along = static_cast<int>((w - t) * v);
            g.fill_pos = {x, y};
            g.fill_size = {along, h};
            g.thumb_pos = {x + along, y};
            g.thumb_size = {t, h};
            break;
        }
        case kProgressBottom: {
            // Bottom and Right grow from the far end: rest is the unfilled gap at the near edge,
            // which becomes the back rectangle, and the thumb sits at the boundary.
            const int rest = static_cast<int>((h - t) * (1 - v));
            g.fill_pos = {x, y + rest};
            g.fill_size = {w, static_cast<int>((h - t) * v)};
            g.back_pos = {x, y};
            g.back_size = {w, rest};
            g.thumb_pos = {x, y + rest};
            g.thumb_size = {w, t};
            break;
        }
        case kProgressRight: {
            const int rest = static_cast<int>((w - t) * (1 - v));
            g.fill_pos = {x + rest, y};
            g.fill_size = {static_cast<int>((w - t) * v), h};
            g.back_pos = {x, y};
            g.back_size = {rest, h};
            g.thumb_pos = {x + rest, y};
            g.thumb_size = {t, h};
            break;
        }
        default: return g;
    }
    g.valid = true;
    return g;
}

double progress_value_at_point(int orientation, Point pos, Point size, int track_size, Point point) {
    // Inverse of progress_geometry, measured from the thumb's centre. Example, kProgressLeft with
    // pos.x 0, width 100, track 10: x 50 gives (50-5)/90 = 0.5. A track filling the whole length,
    // or an unknown orientation, gives 0.
    const int t2 = track_size / 2;
    double numerator = 0, denominator = 0;
    switch (orientation) {
        case kProgressTop:
            numerator = point.y - t2 - pos.y;
            denominator = size.y - track_size;
            break;
        case kProgressRight:
            numerator = pos.x + size.x - t2 - point.x;
            denominator = size.x - track_size;
            break;
        case kProgressBottom:
            numerator = pos.y + size.y - t2 - point.y;
            denominator = size.y - track_size;
            break;
        case kProgressLeft:
            numerator = point.x - t2 - pos.x;
            denominator = size.x - track_size;
            break;
        default: return 0.0;
    }
    if (denominator == 0) return 0.0;
    return clamp(numerator / denominator, 0.0, 1.0);
}

int ScrollRange::bound(int p) {
    // The range is repaired before clamping: max is raised to min and page is cut to 0..max-min.
    // The position is then clamped to min..max-page and stored. Example: min 0, max 100, page 20,
    // p 95 gives 80.
    if (max < min) max = min;
    page = std::min(page, max - min);
    if (page < 0) page = 0;
    position = std::min(std::max(p, min), max - page);
    return position;
}

namespace {
// Axis helpers: a is the axis component, b across it.
int& along(Point& p, bool vertical) { return vertical ? p.y : p.x; }
int& across(Point& p, bool vertical) { return vertical ? p.x : p.y; }
Point make(bool vertical, int a, int b) { return vertical ? Point{b, a} : Point{a, b}; }
}  // namespace

bool layout_scroll_bar(bool vertical, Point pos, Point size, Point& min_part, Point& max_part, int thumb_min,
                       const ScrollRange& r, ScrollBarParts& parts) {
    const int length = along(size, vertical);
    const int breadth = vertical ? size.x : size.y;
    if (length <= 0) return false;
    // v and f are the position and page as fractions of the range; an empty range gives a thumb
    // covering the whole free track.
    double v = 0.0, f = 1.0;
    if (r.max != r.min) {
        v = static_cast<double>(r.position - r.min) / (r.max - r.min);
        f = static_cast<double>(r.page) / (r.max - r.min);
    }
    across(min_part, vertical) = breadth;
    across(max_part, vertical) = breadth;
    const int start = along(pos, vertical);
    const int across_pos = vertical ? pos.x : pos.y;
    const int min_len = along(min_part, vertical);
    const int max_len = along(max_part, vertical);
    const int end = start + length - max_len;  // E
    // Example: vertical, length 100, end parts 10 each, thumb_min 10, so free is 70. With range
    // 0..100, page 20 and position 40, v is 0.4 and f is 0.2, so the thumb starts 38 past start,
    // tail is 28 and the thumb is 24 long (thumb_min + free*f).
    const int free = std::max(0, length - max_len - thumb_min - min_len);
    const int thumb_start = static_cast<int>(free * v + (min_len + start));
    const int tail = static_cast<int>(((1.0 - v) - f) * free);
    parts.line_back = {make(vertical, start, across_pos), min_part};
    parts.line_on = {make(vertical, end, across_pos), max_part};
    parts.page_back = {make(vertical, start + min_len, across_pos),
                       make(vertical, thumb_start - start - min_len, breadth)};
    parts.page_forward = {make(vertical, end - tail, across_pos), make(vertical, tail, breadth)};
    parts.thumb = {make(vertical, thumb_start, across_pos), make(vertical, end - tail - thumb_start, breadth)};
    return true;
}

int scroll_position_for_thumb(bool vertical, Point bar_pos, Point bar_size, Point min_part, Point max_part,
                              int thumb_min, const ScrollRange& r, Point point) {
    // The pointer is mapped to a fraction of the free track after the min part, clamped to 0..1,
    // and then scaled to the range. Page is not subtracted, so the result can exceed max - page.
    const int free = along(bar_size, vertical) - along(min_part, vertical) - along(max_part, vertical) - thumb_min;
    double fraction = 0.0;
    if (free != 0)
        fraction =
            static_cast<double>(along(point, vertical) - along(min_part, vertical) - along(bar_pos, vertical)) / free;
    fraction = std::min(fraction, 1.0);
    fraction = std::max(fraction, 0.0);
    return r.min + static_cast<int>((r.max - r.min) * fraction);
}

AutoScrollLayout layout_auto_scroll(const AutoScrollMetrics& m, Point pos, Point size, Point content) {
    AutoScrollLayout l;
    l.area.pos = {pos.x + m.border_min.x, pos.y + m.border_min.y};
    l.area.size = {size.x - m.border_min.x - m.border_max.x, size.y - m.border_min.y - m.border_max.y};
    const int shrink_w = m.scroll_border_min.x + m.scroll_border_max.x + m.scroll_width;
    const int shrink_h = m.scroll_border_min.y + m.scroll_border_max.y + m.scroll_height;
    // A vertical bar narrows the area, which can require a horizontal bar, and that shortens the
    // area, so the vertical check runs once more. Example: a 100x100 area with 100x120 content
    // needs a vertical bar; with shrink_w 10 the width drops to 90 < 100, so the horizontal bar is
    // needed too.
    if (l.area.size.y < content.y) {
        l.vertical = true;
        l.area.size.x -= shrink_w;
    }
    if (l.area.size.x < content.x) {
        l.horizontal = true;
        l.area.size.y -= shrink_h;
    }
    if (!l.vertical && l.area.size.y < content.y) {
        l.vertical = true;
        l.area.size.x -= shrink_w;
    }
    return l;
}

void place_auto_scroll_bars(const AutoScrollMetrics& m, const Rect2& a, Rect2& vertical, Rect2& horizontal) {
    // The bars sit just outside the shrunken area, the vertical one to its right and the
    // horizontal one below it, each inset by the scroll borders.
    vertical.pos = {a.pos.x + a.size.x + m.scroll_border_min.x, a.pos.y + m.scroll_border_min.y};
    vertical.size = {m.scroll_width, a.size.y - m.scroll_border_min.y - m.scroll_border_max.y};
    horizontal.pos = {a.pos.x + m.scroll_border_min.x, a.pos.y + a.size.y + m.scroll_border_min.y};
    horizontal.size = {a.size.x - m.scroll_border_min.x - m.scroll_border_max.x, m.scroll_height};
}

int grid_fixed_width(const std::vector<int>& widths) {
    int fixed = 0;
    // Negative widths are shared weights and are not counted here.
    for (int w : widths)
        if (w >= 0) fixed += w;
    return fixed;
}

// Negative widths share the space left after fixed columns, in proportion to their magnitude. The
// last shared column takes the remainder, so truncation loses no pixels. Example: widths
// {50,-1,-2} with painter 200 gives free 150 and offsets {0,50,100,200}. With no shared columns
// the division is never reached.
std::vector<int> grid_column_offsets(const std::vector<int>& widths, int painter_width) {
    long long weights = 0;
    int last_shared = -1;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] < 0) {
            weights += -static_cast<long long>(widths[i]);
            last_shared = static_cast<int>(i);
        }
    const int free = std::max(painter_width - grid_fixed_width(widths), 0);
    std::vector<int> offsets(widths.size() + 1, 0);
    int used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        int add;
        if (widths[i] >= 0) {
            add = widths[i];
        } else if (static_cast<int>(i) == last_shared) {
            add = free - used;
        } else {
            add = static_cast<int>(free * -static_cast<long long>(widths[i]) / weights);
            used += add;
        }
        offsets[i + 1] = offsets[i] + add;
    }
    return offsets;
}

int grid_column_at(const std::vector<int>& offsets, int x, int& in_cell) {
    // A column covers [offsets[i], offsets[i+1]), so a zero-width column never matches. in_cell is
    // set only on a hit.
    if (x < 0) return -1;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i)
        if (offsets[i] <= x && x < offsets[i + 1]) {
            in_cell = x - offsets[i];
            return static_cast<int>(i);
        }
    return -1;
}

int grid_row_at(int y, int header, int row_height, int first_visible, int painter_height, int row_count, int& in_cell) {
    // row_count means no row, including when row_height is not positive. A y above the header maps
    // to first_visible, and a y past the painter is clamped to the last visible row. Example:
    // header 20, row_height 10, first_visible 5, y 47 gives row 7 and in_cell 7.
    if (row_height <= 0) return row_count;
    const int f = (y - header) / row_height;
    const int last = std::max(first_visible + (painter_height - header - 1) / row_height, 0);
    const int candidate = y < header ? first_visible : first_visible + f;
    const int row = std::min(last, candidate);
    if (row < 0 || row >= row_count) return row_count;
    in_cell = y - row_height * (row - first_visible) - header;
    return row;
}

WatchAngles watch_angles(int hour, int minute, double seconds) {
    // Angles are in radians from twelve: pi/30 per second or minute, and pi/6 per hour plus a
    // twelfth of the minute angle. Example: 3:30 gives an hour angle of pi/2 + pi/12. The minute
    // hand does not advance with the seconds.
    const double pi_30 = 0.10471975511965977;
    const double pi_6 = 0.5235987755982988;
    const double twelfth = 0.08333333333333333;
    WatchAngles a;
    a.second = seconds * pi_30;
    a.minute = minute * pi_30;
    a.hour = (hour % 12) * pi_6 + a.minute * twelfth;
    return a;
}

}  // namespace skinner
