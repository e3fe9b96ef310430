// Track rendering: level choice, quota, box test, damaged files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "storage_test_util.h"

using namespace storage_test;

namespace {

// Keeps every segment in the order render hands it out, so a test can compare the count with
// render's return value and look at each segment's two ends.
struct Collect : gps::Track::LineProcessor {
    std::vector<std::pair<gps::TrackPosition, gps::TrackPosition>> lines;
    void on_line(const gps::TrackPosition& a, const gps::TrackPosition& b) override { lines.emplace_back(a, b); }
};

// A straight walk east along the equator, step metres apart.
void walk(gps::Track& t, int n, double step, double lon0 = 10.0, double lat = 0.0) {
    // Each point is passed through quantised, so the stored record equals the input; the i-th
    // point lies i * step metres east of lon0, and a refused append fails the test at once.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(t.append(quantised(lon0 + i * step * kDegreesPerMetre, lat), false));
}

// Only a centre, a margin and a resolution are set; resolution defaults to 0, which the
// finest-level test shows selects level 1.
gps::Track::RenderRequest view(double lon, double lat, double margin, double resolution = 0.0) {
    return gps::Track::RenderRequest(gps::GPSPoint(lon, lat), margin, resolution);
}

}  // namespace

TEST(TrackRender, NothingForEmptyOneAndNoQuota) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    Collect c;
    // An empty track has no segment to draw.
    EXPECT_EQ(t.render(view(10, 0, 1000), 1000, &c), 0);
    ASSERT_TRUE(t.append(quantised(10, 0), false));
    // A single point cannot make a segment.
    EXPECT_EQ(t.render(view(10, 0, 1000), 1000, &c), 0);
    ASSERT_TRUE(t.append(quantised(10.1, 0), false));
    // With a quota of 0 nothing is drawn, even though a 1e6 m margin covers both points.
    EXPECT_EQ(t.render(view(10, 0, 1e6), 0, &c), 0);
    // Without a processor render also returns 0, and none of these calls reached the collector.
    EXPECT_EQ(t.render(view(10, 0, 1e6), 1000, nullptr), 0);
    EXPECT_TRUE(c.lines.empty());
}

TEST(TrackRender, TwoPointsHalfAMetreApart) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    ASSERT_TRUE(t.append(quantised(10, 0), false));
    ASSERT_TRUE(t.append(quantised(10 + 0.5 * kDegreesPerMetre, 0), false));
    // Level 1 holds only the first point: the second is half a metre away, below the 1 m (4^0)
    // that level 1 needs between the points it takes.
    ASSERT_EQ(t.count(1), 1);
    Collect c;
    EXPECT_EQ(t.render(view(10, 0, 100), 1000, &c), 1);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0].first.index, 0);
    // The newest level-0 point is joined on even though level 1 never took it.
    EXPECT_EQ(c.lines[0].second.index, 1) << "joined to the final position";
    EXPECT_EQ(t.last_render().start_level, 1);
}

TEST(TrackRender, FinestLevelFollowsResolution) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    walk(t, 400, 3.0);
    Collect c;
    t.render(view(10, 0, 50, 0.0), 1000, &c);
    // The same view at resolution 0, 5 and 1e9 reports finest levels 1, 2 and 9; a huge resolution
    // stops at level 9, the top one.
    EXPECT_EQ(t.last_render().finest_level, 1);
    t.render(view(10, 0, 50, 5.0), 1000, &c);
    EXPECT_EQ(t.last_render().finest_level, 2);
    t.render(view(10, 0, 50, 1e9), 1000, &c);
    EXPECT_EQ(t.last_render().finest_level, 9);
}

TEST(TrackRender, NeverMoreThanQuotaAndAlwaysWithPositions) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    // 5000 points 2 m apart: level 1 keeps every point.
    walk(t, 5000, 2.0);
    for (int quota : {1, 7, 100, 1000}) {
        for (double margin : {10.0, 1000.0, 1e7}) {
            Collect c;
            // The centre is 5000 m east of the start, the middle of the 10 km walk; margins of 10
            // m, 1 km and 10,000 km are tried against quotas of 1 to 1000.
            int n = t.render(view(10 + 5000 * kDegreesPerMetre, 0, margin), quota, &c);
            EXPECT_LE(n, quota) << quota << " " << margin;
            EXPECT_EQ(static_cast<int>(c.lines.size()), n);
            for (auto& [a, b] : c.lines) {
                // The walk starts at 10 degrees east, so a real record never has longitude 0; a
                // zero would be a position that was never filled in.
                EXPECT_NE(a.longitude, 0) << "a segment without a position";
                EXPECT_NE(b.longitude, 0);
            }
        }
    }
}

TEST(TrackRender, ZoomedInViewReadsFewRecords) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    walk(t, 40000, 1.5);
    Collect c;
    // 200 m around a point in the middle of a 60 km line.
    int n = t.render(view(10 + 30000 * kDegreesPerMetre, 0, 200), 1000, &c);
    EXPECT_GT(n, 10);
    // Only records near the view are read: fewer than 2000 of the 40000.
    EXPECT_LT(t.last_render().records_read, 2000u);
    EXPECT_EQ(t.last_render().last_level, 1);
    for (auto& [a, b] : c.lines) {
        // The stored integer longitude is converted back to degrees; each segment has to start
        // within 400 m, twice the margin, of the centre.
        double lon = a.longitude * gps::kRecordToAngle;
        EXPECT_NEAR(lon, 10 + 30000 * kDegreesPerMetre, 400 * kDegreesPerMetre);
    }
}

TEST(TrackRender, ViewFarAwayGivesNothing) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    walk(t, 1000, 5.0);
    Collect c;
    // The view is on another continent, and no segment comes within 500 m of it.
    EXPECT_EQ(t.render(view(-120, 45, 500), 1000, &c), 0);
    EXPECT_TRUE(c.lines.empty());
}

TEST(TrackRender, NewestPointHandedOutOnce) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    walk(t, 50, 20.0);
    Collect c;
    int n = t.render(view(10, 0, 1e6), 1000, &c);
    ASSERT_GT(n, 0);
    int ends_at_last = 0;
    // Index 49 is the newest of the 50 points; exactly one segment may end there, and it has to be
    // the last one handed out.
    for (auto& [a, b] : c.lines) ends_at_last += b.index == 49;
    EXPECT_EQ(ends_at_last, 1);
    EXPECT_EQ(c.lines.back().second.index, 49);
}

TEST(TrackRender, BoxTest) {
    gps::TrackPosition centre{0, 0, 0};
    // Half width and half height are in record units, so the box spans x from -100 to 100 and y
    // from -50 to 50 around the centre.
    const std::uint32_t hw = 100, hh = 50;
    struct Case {
        gps::TrackPosition a, b;
        bool near;
    };
    const std::vector<Case> cases = {
        {{-101, 0, 0}, {-200, 0, 0}, false},  // both 1 unit beyond the left edge
        {{-100, 0, 0}, {-200, 0, 0}, true},   // one on the edge
        {{101, 0, 0}, {300, 0, 0}, false},
        {{0, 51, 0}, {0, 900, 0}, false},
        {{0, -51, 0}, {0, -900, 0}, false},
        {{-500, 0, 0}, {500, 0, 0}, true},  // crosses the box
        {{-500, -300, 0}, {500, 300, 0}, true},
        {{0, 0, 0}, {1000, 1000, 0}, true},  // one end inside
        // Wrapping differences: near the antimeridian the box still works.
        {{INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gps::segment_near_box(c.a, c.b, centre, hw, hh), c.near)
            << c.a.longitude << "," << c.a.latitude << " " << c.b.longitude << "," << c.b.latitude;
    // The centre sits 10 units above INT32_MIN, and the segment lies just below INT32_MAX. Wrapped
    // differences put the segment ends 21 and 11 units west of the centre, well inside the
    // 100-unit half width.
    gps::TrackPosition edge{INT32_MIN + 10, 0, 0};
    EXPECT_TRUE(gps::segment_near_box(gps::TrackPosition{INT32_MAX - 10, 0, 0}, gps::TrackPosition{INT32_MAX, 0, 0},
                                      edge, 100, 100));
}

TEST(TrackRender, RangeTest) {
    gps::TrackPosition a{0, 0, 3}, b{0, 0, 7};
    // The segment covers indexes 3 up to but not including 7, and the range is half-open as well.
    // So [5,10) overlaps it, [7,10) and [0,3) only touch it, and [0,4) takes index 3.
    EXPECT_TRUE(gps::segment_in_range(a, b, 5, 10));
    EXPECT_FALSE(gps::segment_in_range(a, b, 7, 10));
    EXPECT_FALSE(gps::segment_in_range(a, b, 0, 3));
    EXPECT_TRUE(gps::segment_in_range(a, b, 0, 4));
}

TEST(TrackRender, NearThePoleNoOverflow) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    // 100 points at 89.9999 degrees north, spread 3 degrees apart from 0 to 297 degrees east.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(t.append(quantised(i * 3.0, 89.9999), false));
    Collect c;
    // cos(90 deg) is ~0: the east-west extent saturates instead of overflowing.
    EXPECT_GT(t.render(view(0, 90.0, 1000), 1000, &c), 0);
    // Around the south pole only a non-negative return is asked for, showing that render comes
    // back normally.
    EXPECT_GT(t.render(view(0, -90.0, 1000), 1000, &c), -1);
}

TEST(TrackRender, DamagedParentIndexIsBoundedAndFast) {
    ScratchDir dir;
    {
        // The recording track closes at the end of this block, before the files are damaged.
        gps::Track t(dir.wfile("~"));
        walk(t, 3000, 30.0);
    }
    // The files agree when the track is opened; then, under the open track,
    // the parent index of every record of every level is pointed near 2^31.
    gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
    ASSERT_TRUE(t.levels_agree());
    for (int l = 2; l < 10; ++l) {
        std::fstream f(dir.file("~." + std::to_string(l)), std::ios::in | std::ios::out | std::ios::binary);
        // Level records are 16 bytes long, so the file size divided by 16 gives the record count.
        auto n = file_size(dir.file("~." + std::to_string(l))) / 16;
        for (std::uintmax_t i = 0; i < n; ++i) {
            // Offset 12 of each record holds the parent index, the position of the matching record
            // one level down.
            f.seekp(static_cast<std::streamoff>(i * 16 + 12));
            const char big[4] = {'\xfe', '\xff', '\xff', '\x7f'};
            f.write(big, 4);
        }
    }
    Collect c;
    auto start = std::chrono::steady_clock::now();
    int n = t.render(view(10, 0, 1e7), 1000, &c);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000);  // generous for loaded machines and sanitizers; records_read is the exact check
    // render notices the impossible parents, flags the result as corrupt, and stops after fewer
    // than 100 reads instead of following them.
    EXPECT_TRUE(t.last_render().corrupt);
    EXPECT_LT(t.last_render().records_read, 100u);
    EXPECT_LE(n, 1000);
}

TEST(TrackRender, LogsItsTimes) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    walk(t, 10, 10.0);
    std::wstring log;
    // The hook is removed before the checks, so it cannot outlive the local string it appends to.
    gps::set_storage_log_hook([&](const std::wstring& l) { log += l; });
    Collect c;
    int n = t.render(view(10, 0, 1e5), 1000, &c);
    gps::set_storage_log_hook(nullptr);
    EXPECT_NE(log.find(L"render: basic time="), std::wstring::npos);
    // The quota line carries the exact return value and ends in a newline.
    EXPECT_NE(log.find(L"render: quota=1000 return=" + std::to_wstring(n) + L"\n"), std::wstring::npos);
}
