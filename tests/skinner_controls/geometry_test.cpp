// The arithmetic of the control set: progress, scroll bar, auto-scroll area,
// grid columns and rows, clock hands.
#include <gtest/gtest.h>

#include <cmath>

#include "skinner/core/control_geometry.h"

using skinner::Point;

namespace {

TEST(ProgressGeometry, LeftFillAndThumb) {
    // Width 110, thumb 10, value 0.5: 50 px filled from the left, thumb 50..59.
    const auto g = skinner::progress_geometry(3, {0, 0}, {110, 20}, 10, 0.5);
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(g.fill_pos, (Point{0, 0}));
    EXPECT_EQ(g.fill_size, (Point{50, 20}));
    EXPECT_EQ(g.thumb_pos, (Point{50, 0}));
    EXPECT_EQ(g.thumb_size, (Point{10, 20}));
}

TEST(ProgressGeometry, RightFillsFromTheRightEdge) {
    const auto g = skinner::progress_geometry(1, {0, 0}, {110, 20}, 10, 0.5);
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(g.thumb_pos, (Point{50, 0}));
    // The background covers 0..49; the filled look shows from 50 to the edge.
    EXPECT_EQ(g.back_pos, (Point{0, 0}));
    EXPECT_EQ(g.back_size, (Point{50, 20}));
}

TEST(ProgressGeometry, TopAndBottom) {
    auto g = skinner::progress_geometry(0, {5, 10}, {20, 110}, 10, 0.25);
    EXPECT_EQ(g.fill_size, (Point{20, 25}));
    EXPECT_EQ(g.thumb_pos, (Point{5, 35}));
    g = skinner::progress_geometry(2, {5, 10}, {20, 110}, 10, 0.25);
    EXPECT_EQ(g.thumb_pos, (Point{5, 10 + 75}));
    EXPECT_EQ(g.back_size, (Point{20, 75}));
    EXPECT_FALSE(skinner::progress_geometry(7, {0, 0}, {10, 10}, 0, 0.5).valid);
}

TEST(ProgressGeometry, ValueAtPoint) {
    struct Case {
        int orientation;
        Point point;
        double expected;
    } cases[] = {
        {3, {55, 5}, 0.5},                     // thumb centre follows the pointer
        {3, {-40, 5}, 0.0},                    // bounded
        {3, {500, 5}, 1.0}, {1, {5, 5}, 1.0},  // left end of a right-filling bar
        {1, {105, 5}, 0.0},                    // right end (x + w - T2)
        {1, {200, 5}, 0.0}, {0, {5, 55}, 0.5}, {2, {5, 55}, 0.5}, {9, {55, 5}, 0.0},  // unknown orientation
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(skinner::progress_value_at_point(c.orientation, {0, 0}, {110, 110}, 10, c.point), c.expected)
            << c.orientation << " " << c.point.x << "," << c.point.y;
    // A thumb as long as the bar leaves no travel: every point maps to 0.
    EXPECT_EQ(skinner::progress_value_at_point(3, {0, 0}, {110, 20}, 110, {80, 5}), 0.0);
}

TEST(ProgressGeometry, Clamp) {
    EXPECT_EQ(skinner::clamp(1.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(skinner::clamp(-0.2, 0.0, 1.0), 0.0);
    EXPECT_EQ(skinner::clamp(0.3, 0.0, 1.0), 0.3);
}

TEST(ScrollRange, Bounds) {
    skinner::ScrollRange r;  // after construction: 0..0, page 1
    EXPECT_EQ(r.bound(5), 0);
    EXPECT_EQ(r.page, 0);
    r.min = 0;
    r.max = 100;
    r.page = 10;
    EXPECT_EQ(r.bound(95), 90);
    EXPECT_EQ(r.bound(-3), 0);
    r.min = 50;
    r.max = 10;  // max below min is raised to min
    EXPECT_EQ(r.bound(20), 50);
    EXPECT_EQ(r.max, 50);
    EXPECT_EQ(r.page, 0);
}

TEST(ScrollBarLayout, VerticalParts) {
    skinner::ScrollRange r;
    r.max = 100;
    r.page = 10;
    r.position = 0;
    Point min_part{0, 10}, max_part{0, 10};
    skinner::ScrollBarParts parts;
    // Bar 12 x 120 at (100, 20); thumb least length 4: free = 120-10-4-10 = 96.
    ASSERT_TRUE(skinner::layout_scroll_bar(true, {100, 20}, {12, 120}, min_part, max_part, 4, r, parts));
    EXPECT_EQ(min_part, (Point{12, 10}));
    EXPECT_EQ(parts.line_back, (skinner::Rect2{{100, 20}, {12, 10}}));
    EXPECT_EQ(parts.line_on, (skinner::Rect2{{100, 130}, {12, 10}}));
    EXPECT_EQ(parts.page_back.size, (Point{12, 0}));
    // tail = (1 - 0 - 0.1) * 96 = 86.4 -> 86; thumb 30..(130-86)=44: 4 + 9.6.
    EXPECT_EQ(parts.thumb, (skinner::Rect2{{100, 30}, {12, 14}}));
    EXPECT_EQ(parts.page_forward, (skinner::Rect2{{100, 44}, {12, 86}}));
    // At the end of the range the thumb touches the line-on part.
    r.position = 90;
    ASSERT_TRUE(skinner::layout_scroll_bar(true, {100, 20}, {12, 120}, min_part, max_part, 4, r, parts));
    EXPECT_EQ(parts.thumb.pos.y + parts.thumb.size.y, 130);
    EXPECT_EQ(parts.page_forward.size.y, 0);
}

TEST(ScrollBarLayout, HorizontalAndEmpty) {
    skinner::ScrollRange r;
    r.bound(0);
    Point min_part{8, 0}, max_part{8, 0};
    skinner::ScrollBarParts parts;
    ASSERT_TRUE(skinner::layout_scroll_bar(false, {0, 50}, {100, 9}, min_part, max_part, 0, r, parts));
    EXPECT_EQ(parts.line_on.pos, (Point{92, 50}));
    // An empty range: the thumb fills the whole free track.
    EXPECT_EQ(parts.thumb, (skinner::Rect2{{8, 50}, {84, 9}}));
    EXPECT_FALSE(skinner::layout_scroll_bar(false, {0, 50}, {0, 9}, min_part, max_part, 0, r, parts));
}

TEST(ScrollBarLayout, ThumbDrag) {
    skinner::ScrollRange r;
    r.max = 100;
    r.page = 10;
    r.bound(0);
    // free = 120 - 10 - 10 - 4 = 96
    const auto at = [&](int y) {
        return skinner::scroll_position_for_thumb(true, {0, 0}, {12, 120}, {12, 10}, {12, 10}, 4, r, {0, y});
    };
    EXPECT_EQ(at(10 + 48), 50);
    EXPECT_EQ(at(-50), 0);
    EXPECT_EQ(at(500), 100);  // the bar bounds it to max - page afterwards
}

TEST(AutoScroll, BarsAppearInTurn) {
    skinner::AutoScrollMetrics m;
    m.scroll_width = 10;
    m.scroll_height = 10;
    // Taller content exactly as wide as the area: vertical first, then the
    // narrower area also needs the horizontal bar.
    auto l = skinner::layout_auto_scroll(m, {0, 0}, {100, 100}, {100, 300});
    EXPECT_TRUE(l.vertical);
    EXPECT_TRUE(l.horizontal);
    EXPECT_EQ(l.area.size, (Point{90, 90}));
    // Wider only: horizontal, then the vertical is added when the lowered
    // area no longer holds the height.
    l = skinner::layout_auto_scroll(m, {0, 0}, {100, 100}, {300, 95});
    EXPECT_TRUE(l.horizontal);
    EXPECT_TRUE(l.vertical);
    l = skinner::layout_auto_scroll(m, {0, 0}, {100, 100}, {300, 50});
    EXPECT_TRUE(l.horizontal);
    EXPECT_FALSE(l.vertical);
    EXPECT_EQ(l.area.size, (Point{100, 90}));
    l = skinner::layout_auto_scroll(m, {0, 0}, {100, 100}, {100, 100});
    EXPECT_FALSE(l.horizontal || l.vertical);
}

TEST(AutoScroll, MarginsAndBarPlaces) {
    skinner::AutoScrollMetrics m;
    m.scroll_width = 8;
    m.scroll_height = 6;
    m.border_min = {2, 3};
    m.border_max = {4, 5};
    m.scroll_border_min = {1, 1};
    m.scroll_border_max = {1, 2};
    const auto l = skinner::layout_auto_scroll(m, {10, 20}, {100, 100}, {50, 500});
    EXPECT_EQ(l.area.pos, (Point{12, 23}));
    EXPECT_EQ(l.area.size, (Point{94 - 10, 92}));
    skinner::Rect2 v, h;
    skinner::place_auto_scroll_bars(m, l.area, v, h);
    EXPECT_EQ(v.pos, (Point{12 + 84 + 1, 24}));
    EXPECT_EQ(v.size, (Point{8, 92 - 3}));
    EXPECT_EQ(h.pos, (Point{13, 23 + 92 + 1}));
    EXPECT_EQ(h.size, (Point{84 - 2, 6}));
}

TEST(GridColumns, FixedAndShared) {
    EXPECT_EQ(skinner::grid_column_offsets({50, -1, -1}, 250), (std::vector<int>{0, 50, 150, 250}));
    EXPECT_EQ(skinner::grid_column_offsets({-1, -2}, 100), (std::vector<int>{0, 33, 100}));
    EXPECT_EQ(skinner::grid_column_offsets({-1}, 80), (std::vector<int>{0, 80}));
    // Fixed columns wider than the painter leave nothing to share.
    EXPECT_EQ(skinner::grid_column_offsets({100, -1, 30}, 90), (std::vector<int>{0, 100, 100, 130}));
    EXPECT_EQ(skinner::grid_column_offsets({}, 90), (std::vector<int>{0}));
}

TEST(GridColumns, ColumnAt) {
    const std::vector<int> offsets{0, 50, 150, 250};
    int in = -7;
    EXPECT_EQ(skinner::grid_column_at(offsets, 60, in), 1);
    EXPECT_EQ(in, 10);
    EXPECT_EQ(skinner::grid_column_at(offsets, -1, in), -1);
    EXPECT_EQ(skinner::grid_column_at(offsets, 250, in), -1);
}

TEST(GridRows, RowAt) {
    int in = 0;
    // Rows of 20 under a 10-pixel header, first visible row 3, painter 100 high.
    EXPECT_EQ(skinner::grid_row_at(35, 10, 20, 3, 100, 50, in), 4);
    EXPECT_EQ(in, 5);
    EXPECT_EQ(skinner::grid_row_at(5, 10, 20, 3, 100, 50, in), 3);  // in the header: the first visible row
    // Below the painter: limited to the last visible row.
    EXPECT_EQ(skinner::grid_row_at(500, 10, 20, 3, 100, 50, in), 3 + 89 / 20);
    // Past the rows: the row count.
    EXPECT_EQ(skinner::grid_row_at(90, 10, 20, 0, 100, 2, in), 2);
    // A row height of 0 has no rows (no division by zero).
    EXPECT_EQ(skinner::grid_row_at(50, 0, 0, 0, 100, 7, in), 7);
    EXPECT_EQ(skinner::grid_row_at(50, 0, -3, 0, 100, 7, in), 7);
}

TEST(WatchAngles, HandsAtFixedTimes) {
    const double pi = 3.14159265358979323846;
    auto a = skinner::watch_angles(15, 30, 0.5);
    EXPECT_NEAR(a.hour, 3 * pi / 6 + pi / 12, 1e-12);
    EXPECT_NEAR(a.minute, pi, 1e-12);
    EXPECT_NEAR(a.second, 0.5 * pi / 30, 1e-12);
    a = skinner::watch_angles(12, 59, 0);
    EXPECT_NEAR(a.hour, 59.0 / 60.0 * pi / 6, 1e-12);
    for (int h : {0, 12}) {
        a = skinner::watch_angles(h, 0, 0);
        EXPECT_EQ(a.hour, 0.0);
        EXPECT_EQ(a.minute, 0.0);
        EXPECT_EQ(a.second, 0.0);
    }
    // Whole minutes only: 10:20:59.9 has the same minute hand as 10:20:00.
    EXPECT_EQ(skinner::watch_angles(10, 20, 59.9).minute, skinner::watch_angles(10, 20, 0).minute);
}

}  // namespace
