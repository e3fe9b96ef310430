// Listener groups and the position filter.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gps/receiver/control_group.h"
#include "gps/receiver/position_filter.h"

namespace {

struct Probe : gps::Control {
    Probe(gps::ControlGroup* g, std::vector<int>* log, int id) : gps::Control(g), log_(log), id_(id) {}
    void on_position(gps::Driver*, const gps::GPSPoint&, const liba::DateTime&) override { log_->push_back(id_); }
    void on_state(gps::Driver*) override { log_->push_back(10 + id_); }
    void on_sentence(gps::Driver*, const std::wstring&) override { log_->push_back(100 + id_); }
    std::vector<int>* log_;
    int id_;
};

TEST(ControlGroup, FansOutPositionsAndStatesInAttachOrderButNotSentences) {
    std::vector<int> log;
    gps::ControlGroup group;
    {
        Probe a(&group, &log, 1), b(&group, &log, 2);
        Probe lone(nullptr, &log, 3);
        gps::Driver::Listener& l = group;
        l.on_position(nullptr, gps::GPSPoint(), liba::DateTime());
        l.on_state(nullptr);
        l.on_sentence(nullptr, L"$GPTXT");
        EXPECT_EQ(log, (std::vector<int>{1, 2, 11, 12}));
    }
    EXPECT_TRUE(group.listeners().empty());
}

TEST(ControlGroupDeathTest, DestroyingAGroupWithListenersIsFatal) {
    EXPECT_EXIT(
        {
            auto* group = new gps::ControlGroup;
            std::vector<int> log;
            new Probe(group, &log, 1);
            delete group;
        },
        ::testing::ExitedWithCode(70), "ControlGroup is destroyed, but listeners are not empty");
}

// A fix at (lat, lon) t seconds after 2020-03-18 12:00:00.
gps::GPSPoint fix(double t, double lat, double lon, double speed = 1.0, double course = 0.0) {
    gps::GPSPoint p(lon, lat);
    p.n_satellites = 8;
    p.pdop = 1.2;
    p.speed = speed;
    p.course = course;
    p.height = 100;
    EXPECT_TRUE(p.date_time.set_date(2020, 3, 18));
    EXPECT_TRUE(p.date_time.set_time(12, static_cast<int>(t) / 60, std::fmod(t, 60.0)));
    return p;
}

// Metres north as degrees of latitude (about).
constexpr double kDegPerMetre = 1.0 / 111000.0;

std::vector<gps::GPSPoint> run(const std::vector<gps::GPSPoint>& in) {
    gps::PositionFilter f;
    std::vector<gps::GPSPoint> out;
    for (const gps::GPSPoint& p : in) {
        f.push(p);
        gps::GPSPoint q;
        while (f.pop(q)) out.push_back(q);
    }
    return out;
}

TEST(PositionFilter, EachPointIsJudgedWhenItsSuccessorArrives) {
    gps::PositionFilter f;
    gps::GPSPoint out;
    f.push(fix(0, 50, 8));
    EXPECT_FALSE(f.pop(out));
    f.push(fix(1, 50 + kDegPerMetre, 8));
    ASSERT_TRUE(f.pop(out));
    EXPECT_EQ(out, fix(0, 50, 8));
    EXPECT_FALSE(f.pop(out));
}

bool contains_time(const std::vector<gps::GPSPoint>& points, int second) {
    for (const gps::GPSPoint& p : points)
        if (p.date_time.second() == second) return true;
    return false;
}

// Walking north 1 m/s from t = 0 to 6; the point at t = 3 replaced by bad.
std::vector<gps::GPSPoint> walk_with(const gps::GPSPoint& bad) {
    std::vector<gps::GPSPoint> in;
    for (int t = 0; t <= 6; ++t) in.push_back(t == 3 ? bad : fix(t, 50 + t * kDegPerMetre, 8));
    return in;
}

TEST(PositionFilter, ImplausiblePointsAreDroppedWhateverTheirNeighbours) {
    gps::GPSPoint few = fix(3, 50 + 3 * kDegPerMetre, 8), vague = few, fast = few;
    few.n_satellites = 2;
    vague.pdop = 8.5;
    fast.speed = 120;
    gps::PositionFilter f;
    EXPECT_TRUE(f.is_plausible(fix(3, 50, 8)));
    EXPECT_FALSE(f.is_plausible(few));
    EXPECT_FALSE(f.is_plausible(vague));
    EXPECT_FALSE(f.is_plausible(fast));
    EXPECT_FALSE(f.is_plausible(gps::GPSPoint()));
    for (const gps::GPSPoint& bad : {few, vague, fast}) {
        std::vector<gps::GPSPoint> out = run(walk_with(bad));
        EXPECT_FALSE(contains_time(out, 3));
        EXPECT_TRUE(contains_time(out, 0));
        EXPECT_TRUE(contains_time(out, 5));
    }
}

TEST(PositionFilter, OutlierCases) {
    EXPECT_EQ(run(walk_with(fix(3, 50 + 3 * kDegPerMetre, 8))).size(), 6u);  // nothing to drop

    std::vector<gps::GPSPoint> out = run(walk_with(fix(3, 50 + 500 * kDegPerMetre, 8)));  // a spike
    EXPECT_FALSE(contains_time(out, 3));
    EXPECT_TRUE(contains_time(out, 0));
    EXPECT_TRUE(contains_time(out, 5));

    gps::GPSPoint up = fix(3, 50 + 3 * kDegPerMetre, 8);
    up.height = 300;  // 200 m up in one second and down again
    out = run(walk_with(up));
    EXPECT_FALSE(contains_time(out, 3));
    EXPECT_TRUE(contains_time(out, 5));

    // Two fixes with the same time in different places: the older is dropped.
    out = run({fix(0, 50, 8), fix(1, 50, 8), fix(1, 50 + 10 * kDegPerMetre, 8)});
    EXPECT_EQ(out.size(), 1u);
    // A successor more than a minute later, or earlier, accepts the candidate untested.
    EXPECT_EQ(run({fix(0, 50, 8), fix(100, 51, 8)}).size(), 1u);
    EXPECT_EQ(run({fix(10, 50, 8), fix(5, 52, 8)}).size(), 1u);
}

// Driving north at 20 m/s with the course crossing north between two fixes
// one second apart is a small turn: nothing may be dropped.
TEST(PositionFilter, CourseAcrossNorthIsASmallTurn) {
    double step = 20 * kDegPerMetre;
    std::vector<gps::GPSPoint> in = {fix(0, 50, 8, 20, 6.2), fix(1, 50 + step, 8, 20, 0.1),
                                     fix(2, 50 + 2 * step, 8, 20, 6.25), fix(3, 50 + 3 * step, 8, 20, 0.05)};
    EXPECT_EQ(run(in).size(), 3u);
    // A real reversal at speed is still dropped.
    std::vector<gps::GPSPoint> reverse = {fix(0, 50, 8, 20, 0.0), fix(1, 50 + step, 8, 20, 3.1),
                                          fix(2, 50 + 2 * step, 8, 20, 0.0)};
    EXPECT_TRUE(run(reverse).empty());
}

}  // namespace
