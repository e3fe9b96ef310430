// The GPS display controls in a bare container: what they compute from the
// driver and from the values the application feeds them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "gps/controls/gauges.h"
#include "gps/controls/state_controls.h"
#include "skinner/core/container.h"

using namespace gps::controls;
using skinner::Point;

namespace {

// Tests check what the GPS display controls compute when they sit in a bare 240x320 container with
// no skin. Owner supplies that container. Identity maps degrees straight to pixels, so the
// expected screen points can be read off the inputs. FakeDriver hands out a settable state and
// satellite list. Each control takes data either from a driver given to on_state or from values
// fed through update, set_range, set_value and set_skin_rect. The tests then read back the
// control's state, angle, position, picture index, label or bar length.
struct Owner {
    skinner::Listener listener;
    skinner::Container container{nullptr, nullptr, L"", skinner::kModeNoSkin, &listener};
    // The container gets its 240x320 area before any control is built inside it.
    Owner() { container.on_resize(Point{0, 0}, Point{240, 320}); }
};

// A transformation that maps degrees straight to pixels.
class Identity : public gps::Transformation {
public:
    // set_angle stores this value and angle() returns it; the compass test sets it directly.
    double rotation = 0.0;
    // Every point converts successfully, and x, y equal lon, lat, so the direction cases'
    // coordinates are pixels.
    int convert_to_screen(double lon, double lat, double* x, double* y) override {
        *x = lon;
        *y = lat;
        return 1;
    }
    int convert_from_screen(double x, double y, double* lon, double* lat) override {
        *lon = x;
        *lat = y;
        return 1;
    }
    void set_scale(double) override {}
    void set_position(double, double) override {}
    void set_angle(double a) override { rotation = a; }
    double angle() const override { return rotation; }
    double longitude() const override { return 0.0; }
    double latitude() const override { return 0.0; }
    double get_extent() const override { return 0.0; }
};

class FakeDriver : public gps::Driver {
public:
    // A non-zero state that the control must copy through; a null driver must give 0 instead.
    gps::DriverState state = gps::DriverState(3);
    std::vector<gps::Satellite> sats;
    gps::DriverState get_state() const override { return state; }
    uint64_t get_flags() const override { return 0; }
    gps::GPSPoint get_position() const override { return gps::GPSPoint(); }
    const std::vector<gps::Satellite>& get_satellites() const override { return sats; }
};

TEST(GPSState, FollowsTheDriverAndANullDriverIsUnknown) {
    Owner o;
    gps::ControlGroup group;
    {
        ControlGPSState state(&group, &o.container, L"stateGPS", skinner::kModeNoSkin);
        FakeDriver d;
        // The notification goes through the group, not straight to the control, so the control
        // must have joined the group's listeners when it was built.
        group.on_state(&d);
        EXPECT_EQ(state.get_state(), 3);
        group.on_state(nullptr);
        EXPECT_EQ(state.get_state(), 0);
    }
    // The inner scope has ended and destroyed the control, so its listener entry must be gone.
    EXPECT_TRUE(group.listeners().empty()) << "the control detaches itself";
}

TEST(SkyView, PictureIndexAndPlacement) {
    // SNR falls in buckets of ten: -1 and 5 give 0, 10 and 19 give 1, and 95 and 120 both cap at
    // 9. A used satellite gets 9 whatever its SNR.
    const struct {
        int snr;
        bool used;
        int index;
    } cases[] = {
        {-1, false, 0}, {5, false, 0}, {10, false, 1}, {19, false, 1}, {95, false, 9}, {120, false, 9}, {5, true, 9},
    };
    for (const auto& c : cases) {
        gps::Satellite s;
        s.snr = c.snr;
        s.used = c.used;
        EXPECT_EQ(ControlSkyView::picture_index(s), c.index) << c.snr;
    }
    gps::Satellite zenith;
    zenith.elevation = 90;
    // With size 100, elevation 0 lies 40 px from the centre and elevation 90 lies on it. Azimuth
    // 90 points along positive screen y.
    EXPECT_EQ(ControlSkyView::offset_from_centre(zenith, 100), (Point{0, 0}));
    gps::Satellite horizon;  // azimuth 0 lies to the right
    EXPECT_EQ(ControlSkyView::offset_from_centre(horizon, 100), (Point{40, 0}));
    gps::Satellite east;
    east.azimuth = 90;
    EXPECT_EQ(ControlSkyView::offset_from_centre(east, 100), (Point{0, 40}));

    Owner o;
    ControlSkyView sky(nullptr, &o.container, L"sky", skinner::kModeNoSkin);
    FakeDriver d;
    d.sats.resize(3);
    // The three satellites are copied in, and a null driver clears them.
    sky.on_state(&d);
    EXPECT_EQ(sky.satellites().size(), 3u);
    sky.on_state(nullptr);
    EXPECT_TRUE(sky.satellites().empty());
}

TEST(Compass, TransformationRotationWinsOverCourse) {
    Owner o;
    ControlCompass compass(&o.container, L"compass", skinner::kModeNoSkin);
    gps::GPSPoint p(10, 20);
    p.course = 1.0;
    Identity t;
    t.rotation = 0.3;
    // With a transformation, its rotation of 0.3 wins and the course of 1.0 is ignored. Without
    // one, the angle is the negated course, -1.0.
    compass.update(p, &t);
    EXPECT_DOUBLE_EQ(compass.get_angle(), 0.3);
    compass.update(p, nullptr);
    EXPECT_DOUBLE_EQ(compass.get_angle(), -1.0);
}

TEST(Speedometer, NoFullScaleRestsOnTheStopAngle) {
    Owner o;
    ControlSpeedometer speed(&o.container, L"speed", skinner::kModeNoSkin);
    // A range with no span, or a reversed one, must still give a finite angle equal to stop_angle.
    speed.set_range(0, 0);
    speed.set_value(10);
    EXPECT_TRUE(std::isfinite(speed.get_angle()));
    EXPECT_DOUBLE_EQ(speed.get_angle(), speed.stop_angle());
    speed.set_range(0, -5);
    EXPECT_DOUBLE_EQ(speed.get_angle(), speed.stop_angle());
}

struct DirectionCase {
    double lon, lat;  // the destination's screen point through Identity
    bool border;
    Point position;  // canvas coordinates (the control sits at 0, 0)
    double angle;
};

TEST(Direction, ArrowOnTheBorderOrMarkInView) {
    Owner o;
    ControlDirection dir(&o.container, L"direction", skinner::kModeNoSkin);
    dir.set_skin_rect(Point{0, 0}, Point{100, 100});
    Identity t;
    const double pi = std::acos(-1.0);
    // Outside points are clamped to the 100x100 rect. The arrow angle is measured clockwise from
    // up, seen from the centre at 50,50: up is 0, right is pi/2, down is -pi and the top-left
    // diagonal is -pi/4. y = 0 counts as inside but y = 100 as border. The huge coordinates must
    // not overflow.
    const DirectionCase cases[] = {
        {50, -500, true, {50, 0}, 0.0},
        {1000, 50, true, {100, 50}, pi / 2},
        {60, 70, false, {60, 70}, 0.0},
        {50, 0, false, {50, 0}, 0.0},     // on the top line: inside
        {50, 100, true, {50, 100}, -pi},  // on the bottom line: border
        // Far away at extreme zoom: no overflow, still toward the right side.
        {1e12, 50.0, true, {100, 50}, pi / 2},
        {-3e9, -3e9, true, {0, 0}, -pi / 4},
    };
    for (const DirectionCase& c : cases) {
        gps::GPSPoint dest(c.lon, c.lat);
        dir.update(Point{50, 50}, dest, t);
        SCOPED_TRACE(testing::Message() << c.lon << "," << c.lat);
        EXPECT_TRUE(dir.own_visible());
        EXPECT_EQ(dir.on_border(), c.border);
        EXPECT_EQ(dir.position(), c.position);
        // Only an arrow on the border has a direction worth checking.
        if (c.border) {
            EXPECT_NEAR(dir.angle(), c.angle, 1e-9);
        }
    }
    // A default GPSPoint hides the control, and a real destination shows it again.
    dir.update(Point{50, 50}, gps::GPSPoint(), t);
    EXPECT_FALSE(dir.own_visible());
    EXPECT_FALSE(dir.on_border());
    dir.update(Point{50, 50}, gps::GPSPoint(60, 70), t);
    EXPECT_TRUE(dir.own_visible());
}

// The control placed away from the form's corner: a destination inside the
// border is drawn on its point, the control's position added like on the
// border.
TEST(Direction, PlacedControlKeepsTheMarkOnItsPoint) {
    Owner o;
    ControlDirection dir(&o.container, L"direction", skinner::kModeNoSkin);
    // The inside point 60,70 plus the offset 30,40 gives 90,110. The clamped border point 100,50
    // plus the same offset gives 130,90.
    dir.set_skin_rect(Point{30, 40}, Point{100, 100});
    Identity t;
    dir.update(Point{50, 50}, gps::GPSPoint(60, 70), t);
    EXPECT_FALSE(dir.on_border());
    EXPECT_EQ(dir.position(), (Point{90, 110}));
    dir.update(Point{50, 50}, gps::GPSPoint(1000, 50), t);
    EXPECT_TRUE(dir.on_border());
    EXPECT_EQ(dir.position(), (Point{130, 90}));
}

TEST(MapScale, GoodLengths) {
    Owner o;
    ControlMapScale scale(&o.container, L"scale", skinner::kModeNoSkin);
    scale.set_skin_rect(Point{0, 0}, Point{100, 10});
    // Without a skin MinSize is 0, so any good length up to the width fits.
    EXPECT_EQ(scale.get_nearest_good_length(10.0), 100);  // 1 km over 100 px
    EXPECT_EQ(scale.label().substr(0, 3), L"1.0");
    // 250 / 3 = 83.33, plus 0.9 and truncated, gives 84.
    EXPECT_EQ(scale.get_nearest_good_length(3.0), 84);  // 250 m: 83.33 + 0.9
    EXPECT_EQ(scale.label().substr(0, 5), L"250.0");
    const std::wstring before = scale.label();
    scale.set_skin_rect(Point{0, 0}, Point{10, 10});
    // At 0.01 per pixel over 10 px, no good length fits. The bar fills the width and the previous
    // label stays.
    EXPECT_EQ(scale.get_nearest_good_length(0.01), 10) << "no good length fits: the bar fills the width";
    EXPECT_EQ(scale.label(), before);
    scale.set_measure(7);  // no such system: no bar
    EXPECT_EQ(scale.bar_length(), 0);
    scale.set_measure(0);
    // A zero resolution must still never give a negative length.
    scale.set_resolution(0.0);
    EXPECT_GE(scale.bar_length(), 0);
}

}  // namespace
