// The gadgets on the dashboard: the way to the destination (when there is
// one, its bearing and distance), the speedometer's scale, limit commands and
// needle (probed on the screen), the compass and the sky view fed by the
// Document's GPS group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/gadgets/compass.h"
#include "app/dashboard/gadgets/direction.h"
#include "app/dashboard/gadgets/sky.h"
#include "app/dashboard/gadgets/speedometer.h"
#include "gps/controls/gauges.h"
#include "gps/controls/state_controls.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/frame.h"
#include "tests/app_dashboard/dashboard_fixture.h"
#include "tests/support/nmea_sentence.h"
#include "tests/support/run_command.h"
#include "tests/support/still_driver.h"

namespace {

using wrtest::DashboardTest;

constexpr double kPi = 3.14159265358979323846;

// Hands a fix to every listener of the Document's group, past the filter.
void hear(Document& document, const gps::GPSPoint& fix) {
    wrtest::StillDriver receiver;
    // The qualified call runs ControlGroup's own on_position on the group, with a still driver as
    // the source and a default time.
    document.group().gps::ControlGroup::on_position(&receiver, fix, liba::DateTime());
}

gps::GPSPoint fix_at(double lat, double lon, double course = 0.0) {
    // fix_at takes latitude first, but GPSPoint takes longitude first, so fix_at(50, 4) is 4 E, 50
    // N. The course is in radians.
    gps::GPSPoint p(lon, lat);
    p.course = course;
    return p;
}

// Two direction gadgets, one in Up and one in DownLeft, and a compass in DownRight.
const std::string kDirectionSlots =
    "<?xml version=\"1.0\"?>\n<Settings><Dashboard><Tool id='Up' panel='direction'/>"
    "<Tool id='DownLeft' panel='direction'/><Tool id='DownRight' panel='compass'/></Dashboard></Settings>\n";

TEST_F(DashboardTest, DirectionGadgetTable) {
    open("pocketpc:240x320@96", kDirectionSlots);
    // The arrow's angle is the bearing to the destination less the course: due north with course
    // east gives 0 - pi/2. A degree of longitude at 60 N is half a degree of latitude, so 1 east
    // and 0.5 north give equal parts and pi/4. The antipode's angle is atan2 of the east part,
    // -180 degrees scaled by cos 40, and the north part, -80.
    const struct {
        const char* what;
        gps::Mark destination;
        gps::GPSPoint last;
        int measure;
        bool shown;
        double angle;  // radians, when shown
        const wchar_t* distance;
    } cases[] = {
        {"no destination", gps::Mark(), fix_at(50, 4), 0, false, 0, L""},
        {"the default icon still marks a destination",
         gps::Mark(gps::GPSPoint(4, 50.01), L"Home", L"", true, false, gps::IconId()), fix_at(50, 4), 0, true, 0.0,
         L"1.1 km"},
        {"no fix stored yet", gps::Mark(gps::GPSPoint(4, 51), L"Home", L"", true, false, gps::IconId(1, L"home")),
         gps::GPSPoint(), 0, false, 0, L""},
        {"due north, course 0", gps::Mark(gps::GPSPoint(4, 50.5), L"N", L"", true, false, gps::IconId(1, L"home")),
         fix_at(50, 4), 0, true, 0.0, L"55.6 km"},
        {"due north, course east", gps::Mark(gps::GPSPoint(4, 50.5), L"N", L"", true, false, gps::IconId(1, L"home")),
         fix_at(50, 4, kPi / 2), 0, true, -kPi / 2, L"55.6 km"},
        {"due east at 60 degrees", gps::Mark(gps::GPSPoint(11, 60), L"E", L"", true, false, gps::IconId(1, L"home")),
         fix_at(60, 10), 0, true, kPi / 2, L"55.5 km"},
        {"1 east and 0.5 north at 60 degrees points 45",
         gps::Mark(gps::GPSPoint(11, 60.5), L"NE", L"", true, false, gps::IconId(1, L"home")), fix_at(60, 10), 0, true,
         kPi / 4, L"78.2 km"},
        {"far: across the date line the short way, east",
         gps::Mark(gps::GPSPoint(-179.5, 10), L"Far", L"", true, false, gps::IconId(1, L"home")), fix_at(10, 179.5), 2,
         true, kPi / 2, L"59.2 nmi"},
        {"far: half the globe away",
         gps::Mark(gps::GPSPoint(-170, -40), L"Antipode", L"", true, false, gps::IconId(1, L"home")), fix_at(40, 10), 1,
         true, std::atan2(-180 * std::cos(40 * kPi / 180), -80.0), L"7915.6 mi"},
    };
    auto& top = static_cast<GadgetDirection&>(*dashboard->tool_up().shell().get_gadget());
    auto& small = static_cast<GadgetDirection&>(*dashboard->tool_down_left().shell().get_gadget());
    // A receiver is heard: the course of the last fix turns the arrow.
    hear(*document, fix_at(50, 4));
    // Each case sets the measurement system, the destination and the stored position, so nothing
    // carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings& settings = document->settings();
        settings.set_measure(c.measure);
        settings.set_direction(c.destination);
        settings.set_last_position(c.last);
        // The gadget in Up and the one in DownLeft must show the same thing for every case.
        for (GadgetDirection* g : {&top, &small}) {
            auto* arrow = static_cast<skinner::ControlArrow*>(g->find_child(L"frmDirection"));
            auto* distance = static_cast<skinner::ControlFrame*>(g->find_child(L"frmDistance"));
            auto* name = static_cast<skinner::ControlFrame*>(g->find_child(L"frmName"));
            auto* icon = static_cast<skinner::ControlPicture*>(g->find_child(L"frmIcon"));
            // The no-direction frame is visible exactly when no way is shown.
            EXPECT_EQ(g->find_child(L"frmNoDirection")->own_visible(), !c.shown);
            EXPECT_EQ(distance->get_text(), c.distance);
            EXPECT_EQ(name->get_text(), c.shown ? c.destination.name : L"");
            // The icon stays empty when no way is shown and also when the destination has the
            // default icon.
            EXPECT_EQ(icon->get_picture().empty(), !c.shown || c.destination.icon == gps::IconId());
            if (c.shown) {
                EXPECT_NEAR(arrow->get_angle(), c.angle, 1e-9);
            }
        }
    }
}

TEST_F(DashboardTest, SpeedLimitCommands) {
    open();
    auto& speedometer = static_cast<GadgetSpeedometer&>(*dashboard->tool_up().shell().get_gadget());
    // The six labels step through the limit in fifths: 300 gives steps of 60, 10 gives steps of 2.
    // An id that is refused leaves the last limit accepted, 10, in place.
    const struct {
        const wchar_t* id;
        int limit;
        const wchar_t* labels;
    } cases[] = {
        {L"mitGadgetspeedometer300", 300, L"0 60 120 180 240 300"},
        {L"mitGadgetspeedometer10", 10, L"0 2 4 6 8 10"},
        // Not a limit the settings accept: nothing changes.
        {L"mitGadgetspeedometer0", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer120", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer-50", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer 50", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer50x", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer99999999999999999999", 10, L"0 2 4 6 8 10"},
        // Not a speed-limit id.
        {L"mitGadgetspeedometer", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetdirection50", 10, L"0 2 4 6 8 10"},
        {L"mitGadget", 10, L"0 2 4 6 8 10"},
        {L"mitGadgetspeedometer200", 200, L"0 40 80 120 160 200"},
    };
    // Each id goes through the dashboard's on_command, just as a menu choice would.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
        dashboard->on_command(c.id);
        EXPECT_EQ(document->settings().max_speed, c.limit);
        std::wstring labels;
        for (int i = 0; i < 6; ++i) labels += (i ? L" " : L"") + speedometer.dial().label(i).get_text();
        EXPECT_EQ(labels, c.labels);
    }
    std::string out;
    // The last limit accepted, 200, must be the one written to the settings file.
    EXPECT_EQ(wrtest::run_command(
                  "xmllint --xpath 'string(/Settings/Preference/@max_speed)' " + dir.file("settings.ini"), &out),
              0);
    EXPECT_EQ(out, "200\n");
}

TEST_F(DashboardTest, SpeedUnitAndNeedleRangeFollowTheMeasurementSystem) {
    open();
    auto& speedometer = static_cast<GadgetSpeedometer&>(*dashboard->tool_up().shell().get_gadget());
    gps::controls::ControlSpeedometer& needle = speedometer.dial().needle();
    const struct {
        int measure;
        const wchar_t* unit;
        // The full-scale value is 100 units converted to metres per second: 100 km/h is 100 / 3.6,
        // about 27.78 m/s.
        double full_scale;  // metres per second at the limit of 100
    } cases[] = {{2, L"kn", 100 / 1.94384449}, {1, L"mph", 100 / 2.23693629}, {0, L"km/h", 100 / 3.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measure);
        // The labels stay the same numbers, 0 to 100, whatever the measurement system.
        document->settings().set_measure(c.measure);
        document->notify_views(Hint::of(Hint::kMeasure));
        EXPECT_EQ(speedometer.measure().get_text(), c.unit);
        EXPECT_EQ(speedometer.dial().label(5).get_text(), L"100");
        EXPECT_EQ(speedometer.dial().label(1).get_text(), L"20");
        gps::GPSPoint fix = fix_at(50, 4);
        fix.speed = c.full_scale;
        hear(*document, fix);
        // The needle runs from stop_angle at zero to start_angle at the limit, so full scale lands
        // on start_angle and half scale halfway between.
        EXPECT_NEAR(needle.get_angle(), needle.start_angle(), 1e-9);
        fix.speed = c.full_scale / 2;
        hear(*document, fix);
        EXPECT_NEAR(needle.get_angle(), (needle.start_angle() + needle.stop_angle()) / 2, 1e-9);
    }
}

// Whether the screen is the needle's red within a pixel of a point.
bool red_near(const plat::PixelBuffer& screen, int x, int y) {
    // The pixels are read as 0xRRGGBB over the 3 by 3 square around the point, so the point must
    // be at least one pixel from the buffer's edges.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t c = screen.row(y + dy)[x + dx];
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r > 150 && g < 110 && b < 110) return true;
        }
    return false;
}

TEST_F(DashboardTest, AtTenMetresPerSecondTheNeedleLandsWhereTheScaleSaysAndTheLimitMenuRelabels) {
    open();
    auto& speedometer = static_cast<GadgetSpeedometer&>(*dashboard->tool_up().shell().get_gadget());
    gps::controls::ControlSpeedometer& needle = speedometer.dial().needle();
    gps::GPSPoint fix = fix_at(50, 4);
    fix.speed = 10.0;
    hear(*document, fix);
    // The default limit of 100 km/h: full scale at 100 / 3.6 m/s.
    const double expected = needle.stop_angle() + (needle.start_angle() - needle.stop_angle()) / (100 / 3.6) * 10.0;
    EXPECT_NEAR(needle.get_angle(), expected, 1e-9);
    std::vector<bool> on_needle, off_needle;
    const auto probe = [&] {
        const plat::PixelBuffer screen = plat::headless::screen();
        // The pivot's screen position is the window origin plus the needle's position plus its
        // arrow placement.
        const skinner::Point o = form->get_window_origin(), p = needle.get_position(),
                             pivot = needle.get_arrow_placement();
        const double cx = o.x + p.x + pivot.x, cy = o.y + p.y + pivot.y;
        // Six radii from 16 to 36 are probed along the needle and 0.35 radian to either side of
        // it; angles are measured clockwise from straight up, which is why x adds the sine and y
        // subtracts the cosine.
        for (int r = 16; r <= 36; r += 4) {
            for (double a : {expected, expected + 0.35, expected - 0.35}) {
                const int x = static_cast<int>(std::lround(cx + r * std::sin(a)));
                const int y = static_cast<int>(std::lround(cy - r * std::cos(a)));
                (a == expected ? on_needle : off_needle).push_back(red_near(screen, x, y));
            }
        }
    };
    std::vector<std::wstring> limits;
    // Tapping the limit button opens the list, and the keys pick 300 km/h, which relabels the dial
    // to steps of 60.
    run_modal(form.get(),
              // "km/h" holds the caption path's separator: the keys choose
              // the fifth entry.
              "wait 50\nprobe needle\ntapbutton ToolUp btnLimit\nwait 50\nprobe limits\n"
              "key down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 50\nclose\n",
              {{"needle", probe}, {"limits", [&] { limits = tracked_captions(); }}});
    EXPECT_EQ(on_needle, std::vector<bool>(on_needle.size(), true));
    EXPECT_EQ(off_needle, std::vector<bool>(off_needle.size(), false));
    EXPECT_EQ(limits, (std::vector<std::wstring>{L"10 km/h", L"50 km/h", L"100 km/h", L"200 km/h", L"300 km/h"}));
    std::wstring labels;
    for (int i = 0; i < 6; ++i) labels += (i ? L" " : L"") + speedometer.dial().label(i).get_text();
    EXPECT_EQ(labels, L"0 60 120 180 240 300");
    EXPECT_EQ(document->settings().max_speed, 300);
}

TEST_F(DashboardTest, CompassAndSkyFollowTheGroup) {
    open("pocketpc:240x320@96", kDirectionSlots);
    auto& compass = static_cast<GadgetCompass&>(*dashboard->tool_down_right().shell().get_gadget());
    auto& sky = static_cast<GadgetSky&>(
        *dashboard->small_gadgets().get_gadgets()[static_cast<size_t>(dashboard->small_gadgets().find(L"sky"))]);
    hear(*document, fix_at(50, 4, 1.0));
    // The compass turns by minus the course: a course of 1.0 gives -1.0.
    EXPECT_NEAR(compass.compass().get_angle(), -1.0, 1e-12);
    wrtest::StillDriver receiver;
    // Eight satellites are in the sky, with the fourth used at an SNR of 40.
    receiver.sky.resize(8);
    receiver.sky[3].snr = 40;
    receiver.sky[3].used = true;
    document->group().on_state(&receiver);
    // Not shown in a slot, it keeps current all the same.
    EXPECT_EQ(sky.state().get_state(), gps::POSITION);
    EXPECT_EQ(sky.sky().satellites().size(), 8u);
}

// ---- a receiver that goes ---------------------------------------------------------

// Epoch k of a receiver at 50 N driving east at 20 m/s (38.877 knots,
// course 90 degrees), one fix a second, with two satellites in view.
std::string epoch(int k) {
    // Minutes of longitude east of 4 E after k seconds at 20 m/s, where a minute is 1852 m scaled
    // by cos 50. At k = 0 that is 240 minutes, which is 4 degrees 00.000000.
    const double minutes = 4 * 60 + 20.0 * k / (1852.0 * std::cos(50 * kPi / 180));  // east of 4 E
    char time[16], lon[32], body[160];
    // The hour is always 10, with the minute and second taken from k.
    std::snprintf(time, sizeof time, "10%02d%02d", k / 60 % 60, k % 60);
    // Longitude is written as three digits of degrees followed by the minutes, as in 004 and
    // 00.000000.
    std::snprintf(lon, sizeof lon, "%03d%09.6f", static_cast<int>(minutes / 60), std::fmod(minutes, 60.0));
    std::snprintf(body, sizeof body, "GPRMC,%s,A,5000.000000,N,%s,E,38.877,90.0,010524,,", time, lon);
    std::string out = wrtest::nmea_sentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%s,5000.000000,N,%s,E,1,08,0.9,25.0,M,0.0,M,,", time, lon);
    // Each epoch is a GPRMC, a GPGGA and a GPGSV sentence, each built by nmea_sentence.
    return out + wrtest::nmea_sentence(body) + wrtest::nmea_sentence("GPGSV,1,1,02,05,45,120,33,07,10,200,20");
}

const std::string kSpeedDirectionCompassSlots =
    "<?xml version=\"1.0\"?>\n<Settings><Dashboard><Tool id='Up' panel='speedometer'/>"
    "<Tool id='DownLeft' panel='direction'/><Tool id='DownRight' panel='compass'/></Dashboard></Settings>\n";

// A receiver taken for gone (its driver fell back after the silence), or none
// at all: no gadget shows the speed or course of its last fix any more; the
// speedometer's needle rests at zero, the compass and the way to the
// destination no longer turn by the course. The receiver's next fix brings
// them back.
TEST_F(DashboardTest, AReceiverThatIsGoneLeavesNoSpeedOrCourseOnTheGadgets) {
    open("pocketpc:240x320@96", kSpeedDirectionCompassSlots);
    auto& speedometer = static_cast<GadgetSpeedometer&>(*dashboard->tool_up().shell().get_gadget());
    auto& direction = static_cast<GadgetDirection&>(*dashboard->tool_down_left().shell().get_gadget());
    auto& compass = static_cast<GadgetCompass&>(*dashboard->tool_down_right().shell().get_gadget());
    gps::controls::ControlSpeedometer& needle = speedometer.dial().needle();
    auto* arrow = static_cast<skinner::ControlArrow*>(direction.find_child(L"frmDirection"));
    auto& sky = static_cast<GadgetSky&>(
        *dashboard->small_gadgets().get_gadgets()[static_cast<size_t>(dashboard->small_gadgets().find(L"sky"))]);
    // A destination due north of where the fixes are stored (no main form
    // here stores them): heading east, it lies to the left.
    Settings& settings = document->settings();
    settings.set_direction(gps::Mark(gps::GPSPoint(4, 50.5), L"N", L"", true, false, gps::IconId(1, L"home")));
    settings.set_last_position(fix_at(50, 4, kPi / 2));
    // The default limit of 100 km/h: full scale at 100 / 3.6 m/s.
    const double at_20 = needle.stop_angle() +
                         (needle.start_angle() - needle.stop_angle()) / (100 / 3.6) * (38.877 * 0.5144444444444445);
    // Each case takes the receiver away in its own way: silence, no driver, or a fresh driver that
    // has heard nothing.
    const struct {
        const char* what;
        std::function<void(gps::DriverNMEA&)> goes;
    } cases[] = {
        {"the receiver falls silent", [](gps::DriverNMEA& driver) { driver.receiver_silent(); }},
        {"the driver is taken away", [&](gps::DriverNMEA&) { document->set_driver(nullptr); }},
        {"another driver that has heard nothing yet",
         [&](gps::DriverNMEA&) { document->set_driver(std::make_unique<gps::DriverNMEA>(&document->group())); }},
    };
    // k runs on across the cases, so the fix times keep rising from one case to the next.
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with a fresh driver and four epochs, which brings the gadgets to the
        // moving state before the receiver goes.
        document->set_driver(std::make_unique<gps::DriverNMEA>(&document->group()));
        const auto drive = [&](int epochs) {
            auto* driver = static_cast<gps::DriverNMEA*>(document->driver());
            for (int i = 0; i < epochs; ++i) {
                const std::string s = epoch(k++);
                driver->receive(s.data(), static_cast<int32_t>(s.size()));
            }
        };
        drive(4);
        ASSERT_NEAR(needle.get_angle(), at_20, 1e-9);
        // Heading east with north ahead of the compass gives -pi/2, and the destination due north
        // gives the same arrow angle.
        EXPECT_NEAR(compass.compass().get_angle(), -kPi / 2, 1e-9);
        EXPECT_NEAR(arrow->get_angle(), -kPi / 2, 1e-9);
        EXPECT_EQ(sky.sky().satellites().size(), 8u);
        c.goes(*static_cast<gps::DriverNMEA*>(document->driver()));
        // The needle rests on stop_angle, which is the zero of the scale.
        EXPECT_EQ(needle.get_angle(), needle.stop_angle());
        EXPECT_EQ(compass.compass().get_angle(), 0.0);
        EXPECT_NEAR(arrow->get_angle(), 0.0, 1e-9);  // due north, no course to turn by
        // Where the receiver was is no speed or course: the distance stays.
        EXPECT_EQ(static_cast<skinner::ControlFrame*>(direction.find_child(L"frmDistance"))->get_text(), L"55.6 km");
        EXPECT_EQ(sky.state().get_state(), gps::UNKNOWN);
        EXPECT_TRUE(sky.sky().satellites().empty());
        // The next fix, of this receiver or of a new one.
        if (!document->driver()) document->set_driver(std::make_unique<gps::DriverNMEA>(&document->group()));
        drive(4);
        EXPECT_NEAR(needle.get_angle(), at_20, 1e-9);
        EXPECT_NEAR(compass.compass().get_angle(), -kPi / 2, 1e-9);
        EXPECT_NEAR(arrow->get_angle(), -kPi / 2, 1e-9);
        EXPECT_EQ(sky.state().get_state(), gps::POSITION);
    }
    // The driver is taken away before the fixture's teardown.
    document->set_driver(nullptr);
}

}  // namespace
