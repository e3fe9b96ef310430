// The map panel and the map control on the headless backend, over the empty
// map plug-in, with the fixture tracks and marks of tools/mapview_demo: one
// coordinate rule wherever the map control lies in the panel, partial
// repaints, dragging, zooming, follow, the arrow keys, the marks under the
// stylus and their menu, and new marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/marks.h"
#include "app/document/track.h"
#include "app/map/panel_map.h"
#include "gps/archive/kml.h"
#include "gps/controls/icons.h"
#include "mapview_fixture.h"
#include "platform/shell/menu.h"
#include "tests/app_document/app_folder.h"
#include "tests/support/form_harness.h"
#include "tests/support/message_form_skin.h"

namespace {

using skinner::Point;

const gps::GPSPoint kCentre(8.54, 47.37);
constexpr double kScale = 2.0;  // metres per pixel: the fixture fits a 200 x 200 view

// A main form whose map panel holds a 200 x 200 map control at map_pos, the
// GPS state over the map, up left of its middle (it draws nothing: a repaint
// of its rectangle shows the map under it), and the other parts below the map.
std::string panel_skin(Point map_pos) {
    const std::string x = std::to_string(map_pos.x), y = std::to_string(map_pos.y);
    return std::string(R"(skin "MapView" devices "PS"
variant 240 320
picture arrow
)") + wrtest::kMessageYesNoForm +
           R"(
form FormMain
  Size point 240 268
  StartPosition int 4
  control menu
  end
  control panelMap
    Position point 0 0
    Size point 240 268
    FormTemplate string PanelMap
  end
end
form PanelMap
  Size point 240 268
  control map
    Position point )" +
           x + " " + y + R"(
    Size point 200 200
    ZOrder int 0
    Track color 200 30 30 0
    Track int 35
    TrackBackground color 60 90 200 0
    TrackBackground int 5
    object picture arrow 0 0 8 8 8 8 16 16 stretch
  end
  control stateGPS
    Position point )" +
           std::to_string(map_pos.x + 50) + " " + std::to_string(map_pos.y + 50) + R"(
    Size point 40 40
    ZOrder int 10
  end
  control btnZoomIn
    Position point 0 230
    Size point 30 30
    ZOrder int 10
  end
  control btnZoomOut
    Position point 40 230
    Size point 30 30
    ZOrder int 10
  end
  control follow
    Position point 80 230
    Size point 30 30
    ZOrder int 10
  end
  control scale
    Position point 230 230
    Size point 10 30
    ZOrder int 10
  end
  control compass
    Position point 120 230
    Size point 30 30
    ZOrder int 10
  end
  control direction
    Position point 160 230
    Size point 30 30
    ZOrder int 10
  end
end
)";
}

// The program's pieces for one map view: the icon set, the Document (with the
// fixture tracks written before it), the plug-in host and the main form.
struct World {
    World(skinner::Properties* properties, bool follow) {
        EXPECT_TRUE(mapview::write_fixture_tracks(kCentre));
        document = std::make_unique<Document>();
        document->settings().set_follow(follow);
        host = std::make_unique<mapview::Host>(liba::to_wide(WR_NONE_PLUGIN));
        EXPECT_TRUE(host->valid());
        form = std::make_unique<mapview::MapForm>(*document, properties, host.get());
        form->attach_tracks();
        mapview::add_fixture_marks(*document, kCentre);
        const Point size = panel().map_size();
        transformation().set(kCentre.longitude, kCentre.latitude, kScale, 0.0, size.x, size.y);
    }
    ~World() {
        form.reset();
        host.reset();
        document.reset();
    }
    map::PanelMap& panel() { return form->panel(); }
    map::ControlMap& map() { return panel().map_control(); }
    map::Transformation& transformation() { return host->plugin().transformation; }
    // The screen point of a point of the map control.
    plat::Point screen(Point in_map) {
        const Point o = form->get_window_origin(), p = map().get_position();
        return plat::Point{o.x + p.x + in_map.x, o.y + p.y + in_map.y};
    }
    // A tap on the middle of a control of the panel.
    std::string tap(skinner::Control& c) {
        const Point o = form->get_window_origin(), panel_pos = panel().get_position(), p = c.get_position(),
                    s = c.get_size();
        return "tap " + std::to_string(o.x + panel_pos.x + p.x + s.x / 2) + " " +
               std::to_string(o.y + panel_pos.y + p.y + s.y / 2) + "\n";
    }
    Point on_map(double longitude, double latitude) {
        double x = 0, y = 0;
        EXPECT_TRUE(transformation().convert_to_screen(longitude, latitude, &x, &y));
        return Point{static_cast<int>(x), static_cast<int>(y)};
    }

    std::unique_ptr<Document> document;
    std::unique_ptr<mapview::Host> host;
    std::unique_ptr<mapview::MapForm> form;
};

// The screen as it is now.
struct Screen {
    Screen() {
        const plat::PixelBuffer s = plat::headless::screen();
        width = s.width;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) pixels.push_back(s.row(y)[x] & 0xFFFFFFu);
    }
    uint32_t at(plat::Point p) const { return pixels[static_cast<size_t>(p.y * width + p.x)]; }
    std::vector<uint32_t> pixels;
    int width = 0;
};

std::string point_text(plat::Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

class MapViewTest : public wrtest::HeadlessFormTest {
protected:
    void SetUp() override {
        start("pocketpc:240x320@96,os=5");
        write_picture("arrow.png", 16, 16, plat::rgb(250, 120, 0));
        icons = std::make_unique<gps::Icons>(liba::to_wide(WR_ICONS_DIR));
    }
    void TearDown() override {
        world.reset();
        icons.reset();
        wrtest::HeadlessFormTest::TearDown();
    }
    void build(Point map_pos, bool follow = false) {
        world.reset();
        properties = load_skin("mapview", panel_skin(map_pos));
        world = std::make_unique<World>(properties.get(), follow);
    }
    // Runs the main form on a script that ends by closing it.
    void run(const std::string& script, const wrtest::Probes& probes = {}) {
        run_modal(world->form.get(), script + "close\n", probes);
    }
    std::string settings_tmp() const { return wrtest::read_file(app.file("settings_tmp.ini")); }

    wrtest::AppFolder app;
    std::unique_ptr<gps::Icons> icons;
    std::unique_ptr<World> world;
};

// Everything the map control draws lies at the same place relative to the
// control wherever the control lies in the panel: the plug-in's white map,
// both tracks, the marks and the position arrow.
TEST_F(MapViewTest, MovedMapControlShowsTheSameMapShifted) {
    std::vector<Screen> shots;
    std::vector<plat::Point> corners;
    for (Point pos : {Point{0, 0}, Point{17, 23}}) {
        build(pos);
        run("wait 50\nprobe shot\n", {{"shot", [&] {
                                           shots.emplace_back();
                                           corners.push_back(world->screen(Point{0, 0}));
                                       }}});
    }
    ASSERT_EQ(shots.size(), 2u);
    int track = 0, white = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t a = shots[0].at(plat::Point{corners[0].x + x, corners[0].y + y});
            const uint32_t b = shots[1].at(plat::Point{corners[1].x + x, corners[1].y + y});
            ASSERT_EQ(a, b) << "map pixel " << x << "," << y;
            // The current track's red (200, 30, 30) where it covers the pixel whole.
            track += (a >> 16) >= 190 && ((a >> 8) & 0xFF) < 40 && (a & 0xFF) < 40;
            white += a == 0xFFFFFFu;
        }
    // The view shows the map (white) and a good length of track.
    EXPECT_GT(white, 20000);
    EXPECT_GT(track, 0);
}

// Only the GPS state's rectangle is repainted: the map and the track under it
// come out exactly as in the whole repaint.
TEST_F(MapViewTest, PartialRepaintDrawsTheTrackInPlace) {
    build(Point{17, 23});
    std::unique_ptr<Screen> before, after;
    run("wait 50\nprobe before\nprobe invalidate\nwait 50\nprobe after\n",
        {{"before", [&] { before = std::make_unique<Screen>(); }},
         {"invalidate", [&] { world->panel().gps_state().invalidate(); }},
         {"after", [&] { after = std::make_unique<Screen>(); }}});
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->pixels, after->pixels);
    // The repainted rectangle holds track pixels.
    int coloured = 0;
    for (int y = 50; y < 90; ++y)
        for (int x = 50; x < 90; ++x) coloured += before->at(world->screen(Point{x, y})) != 0xFFFFFFu;
    EXPECT_GT(coloured, 50);
}

// A press and a release 2 pixels apart is a tap; 3 pixels apart pans the view
// by the drag and switches follow off.
TEST_F(MapViewTest, DragOfTwoPixelsIsATapThreeMovesTheView) {
    build(Point{17, 23}, /*follow=*/true);
    map::Transformation& t = world->transformation();
    // Pressed off the GPS state, which lies over the map.
    const plat::Point press = world->screen(Point{40, 160});
    const std::string file_before = settings_tmp();
    // Where the view's centre must go: what lay 3 pixels right of the centre
    // comes under the release point.
    double lon = 0, lat = 0;
    ASSERT_TRUE(t.convert_from_screen(103, 100, &lon, &lat));
    run("wait 50\ndown " + point_text(press) + "\nwait 50\nup " + point_text({press.x + 2, press.y - 2}) +
            "\nwait 50\nprobe tap\ndown " + point_text(press) + "\nwait 50\nup " + point_text({press.x - 3, press.y}) +
            "\nwait 50\n",
        {{"tap", [&] {
              EXPECT_DOUBLE_EQ(t.longitude(), kCentre.longitude);
              EXPECT_DOUBLE_EQ(t.latitude(), kCentre.latitude);
              EXPECT_TRUE(world->document->settings().follow);
              EXPECT_EQ(settings_tmp(), file_before);
              EXPECT_FALSE(world->panel().follow_button().own_visible());
          }}});
    EXPECT_NEAR(t.longitude(), lon, 1e-12);
    EXPECT_NEAR(t.latitude(), lat, 1e-12);
    EXPECT_FALSE(world->document->settings().follow);
    EXPECT_TRUE(world->panel().follow_button().own_visible());
    EXPECT_NE(settings_tmp(), file_before);
    EXPECT_NE(settings_tmp().find(std::to_string(lon).substr(0, 7)), std::string::npos) << settings_tmp();
}

// Zooming tells the plug-in the map control's size, not the panel's, and
// keeps follow as it is; the follow button switches follow on and hides.
TEST_F(MapViewTest, ZoomUsesTheMapSizeAndFollowButtonCentres) {
    build(Point{17, 23});
    map::Transformation& t = world->transformation();
    map::PanelMap& panel = world->panel();
    const std::string out = world->tap(panel.zoom_out_button());
    run("wait 50\n" + world->tap(panel.zoom_in_button()) + "wait 600\nprobe in\n" + out + "wait 600\n" + out +
            "wait 600\nprobe out\n" + world->tap(panel.follow_button()) + "wait 600\n",
        {{"in",
          [&] {
              EXPECT_DOUBLE_EQ(t.scale(), 1.0);
              EXPECT_EQ(t.width(), 200.0);
              EXPECT_EQ(t.height(), 200.0);
              EXPECT_FALSE(world->document->settings().follow);
          }},
         {"out", [&] {
              EXPECT_DOUBLE_EQ(t.scale(), 5.0);
              EXPECT_TRUE(panel.follow_button().own_visible());
          }}});
    // Follow: on, the view on the last position, the button hidden.
    const gps::GPSPoint last = world->document->settings().get_last_position();
    EXPECT_TRUE(world->document->settings().follow);
    EXPECT_DOUBLE_EQ(t.longitude(), last.longitude);
    EXPECT_DOUBLE_EQ(t.latitude(), last.latitude);
    EXPECT_DOUBLE_EQ(t.angle(), -last.course);
    EXPECT_FALSE(panel.follow_button().own_visible());
}

// Each arrow key moves the view by half its width or height; without a
// plug-in the keys are passed on.
TEST_F(MapViewTest, ArrowKeysMoveHalfAView) {
    build(Point{17, 23});
    map::Transformation& t = world->transformation();
    struct Case {
        skinner::Key key;
        Point target;
    } cases[] = {
        {skinner::Left, {0, 100}}, {skinner::Right, {200, 100}}, {skinner::Up, {100, 0}}, {skinner::Down, {100, 200}}};
    for (const Case& c : cases) {
        double lon = 0, lat = 0;
        ASSERT_TRUE(t.convert_from_screen(c.target.x, c.target.y, &lon, &lat));
        EXPECT_TRUE(world->map().on_key_down(c.key));
        EXPECT_NEAR(t.longitude(), lon, 1e-12);
        EXPECT_NEAR(t.latitude(), lat, 1e-12);
    }
    EXPECT_FALSE(world->map().on_key_down(skinner::A));
    world->host->set_current(false);
    const double before = t.longitude();
    EXPECT_FALSE(world->map().on_key_down(skinner::Left));
    EXPECT_EQ(t.longitude(), before);
}

// The skin's widths (a tenth of the value, at least 1) and a new size handed
// to the plug-in at once.
TEST_F(MapViewTest, SkinWidthsAndResize) {
    build(Point{0, 0});
    EXPECT_DOUBLE_EQ(world->map().track_width(), 3.5);
    EXPECT_DOUBLE_EQ(world->map().background_width(), 1.0);  // 5 gives 0.5, raised to 1
    EXPECT_EQ(world->map().track_colour(), (skinner::Color{200, 30, 30, 0}));
    world->map().set_rect(Point{0, 0}, Point{160, 120});
    EXPECT_EQ(world->transformation().width(), 160.0);
    EXPECT_EQ(world->transformation().height(), 120.0);
    EXPECT_EQ(world->panel().map_size(), (Point{160, 120}));
}

// The open 30 x 30 square round a mark's point, the first mark in the list
// winning, marks the plug-in cannot place passed over.
TEST_F(MapViewTest, MarkHitTest) {
    build(Point{17, 23});
    map::Transformation& t = world->transformation();
    gps::Marks& marks = *world->document->get_marks();
    marks.marks.clear();
    double lon = 0, lat = 0;
    ASSERT_TRUE(t.convert_from_screen(110.0, 100.0, &lon, &lat));
    marks.marks.emplace_back(gps::GPSPoint(kCentre.longitude, 95.0), L"off the globe", L"", true, false, gps::IconId());
    marks.marks.emplace_back(gps::GPSPoint(kCentre.longitude, kCentre.latitude), L"A", L"", true, false,
                             gps::IconId());  // at (100, 100) exactly: the view's centre
    marks.marks.emplace_back(gps::GPSPoint(lon, lat), L"B", L"", true, false, gps::IconId());  // near (110, 100)
    double bx = 0, by = 0;
    ASSERT_TRUE(t.convert_to_screen(lon, lat, &bx, &by));
    struct Case {
        int x, y, mark;
    } cases[] = {
        {100, 100, 1},
        {114, 100, 1},  // 14 right of A: A, although B is nearer
        {115, 100, 2},  // 15 right of A: not A; B
        {static_cast<int>(std::floor(bx)) + 14, static_cast<int>(by), 2},
        {static_cast<int>(std::ceil(bx)) + 15, static_cast<int>(by), -1},
        {100, 86, 1},
        {100, 85, -1},
        {86, 114, 1},
        {85, 100, -1},
        {0, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(world->map().find_mark_at(c.x, c.y), c.mark) << c.x << "," << c.y;
    world->host->set_current(false);
    EXPECT_EQ(world->map().find_mark_at(100, 100), -1);
}

// A tap-and-hold on a mark opens its menu (its name first, disabled);
// "remove" asks, and the yes answer removes the mark from the marks file.
TEST_F(MapViewTest, HoldOnMarkRemovesItWithYes) {
    build(Point{17, 23});
    const std::vector<gps::Mark> fixture = mapview::fixture_marks(kCentre);
    const gps::Mark& cafe = fixture[1];
    const plat::Point at = world->screen(world->on_map(cafe.position.longitude, cafe.position.latitude));
    const std::wstring file = liba::to_wide(app.docs("marks.kmz"));
    // How often a name appears in the marks file as it is on the disk.
    auto in_file = [&](const std::wstring& name) {
        gps::Marks read;
        EXPECT_EQ(read_marks_file(file, read), MarksFileRead::kRead);
        return std::count_if(read.marks.begin(), read.marks.end(), [&](const gps::Mark& m) { return m.name == name; });
    };
    ASSERT_EQ(in_file(L"Cafe"), 1);
    const int count = world->document->get_marks()->count();
    // Twice: "remove" answered no, then yes.
    const std::string remove = liba::to_narrow(properties->translate(L"mitMarkRemove"));
    auto answer = [&](const std::string& button) {
        return "hold " + point_text(at) + "\nwait 100\nprobe menu\nmenu " + remove + "\nwait 100\ntap " + button +
               "\nwait 600\n";
    };
    run("wait 50\n" + answer("btnNo") + "probe no\n" + answer("btnYes"),
        {{"menu",
          [&] {
              plat::MenuEntry e;
              ASSERT_TRUE(plat::get_menu_entry(plat::tracked_menu(), 0, e));
              EXPECT_EQ(e.text, L"Cafe");
              EXPECT_TRUE(e.flags & plat::MF_GRAYED);
          }},
         {"no", [&] {
              EXPECT_EQ(in_file(L"Cafe"), 1);
              EXPECT_EQ(world->document->get_marks()->count(), count);
          }}});
    EXPECT_EQ(in_file(L"Cafe"), 0);
    EXPECT_EQ(in_file(L"Home"), 1);
    EXPECT_EQ(world->document->get_marks()->count(), count - 1);
}

// The plug-in's transformation, except that points north of a latitude are
// answered as a plug-in answers a point it cannot place: a success with
// nothing written.
class BlindNorth : public gps::Transformation {
public:
    BlindNorth(gps::Transformation& t, double limit) : t_(t), limit_(limit) {}
    int convert_to_screen(double lon, double lat, double* x, double* y) override {
        return lat > limit_ ? 1 : t_.convert_to_screen(lon, lat, x, y);
    }
    int convert_from_screen(double x, double y, double* lon, double* lat) override {
        return t_.convert_from_screen(x, y, lon, lat);
    }
    void set_scale(double s) override { t_.set_scale(s); }
    void set_position(double lon, double lat) override { t_.set_position(lon, lat); }
    void set_angle(double a) override { t_.set_angle(a); }
    double angle() const override { return t_.angle(); }
    double longitude() const override { return t_.longitude(); }
    double latitude() const override { return t_.latitude(); }
    double get_extent() const override { return t_.get_extent(); }

private:
    gps::Transformation& t_;
    double limit_;
};

// A track point the map cannot place takes its segments away; nothing is
// drawn from the unset position (the corner).
TEST_F(MapViewTest, PointsTheMapCannotPlaceAreSkipped) {
    build(Point{17, 23});
    std::vector<gps::GPSPoint> route = {gps::GPSPoint(kCentre.longitude, kCentre.latitude - 0.0003),
                                        gps::GPSPoint(kCentre.longitude, kCentre.latitude + 0.01),
                                        gps::GPSPoint(kCentre.longitude + 0.0005, kCentre.latitude)};
    Track* track = world->document->track();
    track->storage()->clear();
    for (const gps::GPSPoint& p : route) track->storage()->append(p, true);
    track->storage()->flush();
    BlindNorth blind(world->transformation(), kCentre.latitude + 0.005);
    track->set_transformation(&blind);
    struct Restore {
        mapview::MapForm& form;
        ~Restore() { form.attach_tracks(); }
    } restore{*world->form};
    ASSERT_FALSE(track->segments().empty());
    int unplaced = 0;
    for (const auto& [key, p] : track->projected_points()) unplaced += !p.on_screen;
    ASSERT_GT(unplaced, 0);
    std::unique_ptr<Screen> shot;
    run("wait 50\nprobe shot\n", {{"shot", [&] { shot = std::make_unique<Screen>(); }}});
    // Between the first point and the map's corner: white.
    for (int i = 1; i < 10; ++i) {
        const Point p{100 * i / 10, 100 * i / 10 + 3};
        EXPECT_EQ(shot->at(world->screen(p)), 0xFFFFFFu) << p.x << "," << p.y;
    }
}

// On the program's own skin: a tap-and-hold on empty map opens the new-mark
// dialog at the geographic point under the stylus; OK adds the mark.
class MapViewDefaultSkinTest : public MapViewTest {
protected:
    // On the Pocket PC screen the test started.
    void build_default() {
        skinner::Point origin, size;
        skinner::get_work_area(origin, size, false);
        properties =
            std::make_unique<skinner::Properties>(liba::to_wide(WR_STAGE_SKIN), skinner::get_screen_size(), size);
        world = std::make_unique<World>(properties.get(), false);
    }
};

TEST_F(MapViewDefaultSkinTest, HoldOnEmptyMapAddsAMarkThere) {
    build_default();
    map::Transformation& t = world->transformation();
    const Point in_map{30, 150};
    ASSERT_EQ(world->map().find_mark_at(in_map.x, in_map.y), -1);
    double lon = 0, lat = 0;
    ASSERT_TRUE(t.convert_from_screen(in_map.x, in_map.y, &lon, &lat));
    const int count = world->document->get_marks()->count();
    run("wait 50\nhold " + point_text(world->screen(in_map)) + "\nwait 100\ntap btnOk\nwait 100\n");
    ASSERT_EQ(world->document->get_marks()->count(), count + 1);
    const gps::Mark& added = world->document->get_marks()->marks.back();
    // Made where its file keeps it: to the six decimals of a degree written,
    // so that it reads back where it stands.
    EXPECT_NEAR(added.position.longitude, lon, 5e-7);
    EXPECT_NEAR(added.position.latitude, lat, 5e-7);
    const gps::GPSPoint stored = gps::stored_mark_position(lon, lat);
    EXPECT_EQ(added.position.longitude, stored.longitude);
    EXPECT_EQ(added.position.latitude, stored.latitude);
}

// With the settings as a first start leaves them (no last icon), a new mark
// still gets an icon, the pushpin, and the map draws it where it was made;
// the settings keep naming no icon until the user picks one.
TEST_F(MapViewDefaultSkinTest, ANewMarkWithTheDefaultSettingsHasAnIconAndIsDrawn) {
    build_default();
    ASSERT_EQ(world->document->settings().last_icon, gps::IconId());
    const Point in_map{30, 150};
    ASSERT_EQ(world->map().find_mark_at(in_map.x, in_map.y), -1);
    std::unique_ptr<Screen> before, after;
    run("wait 50\nprobe before\nhold " + point_text(world->screen(in_map)) + "\nwait 100\ntap btnOk\nwait 100\n" +
            "probe after\n",
        {{"before", [&] { before = std::make_unique<Screen>(); }},
         {"after", [&] { after = std::make_unique<Screen>(); }}});
    ASSERT_TRUE(before && after);
    const gps::Mark& added = world->document->get_marks()->marks.back();
    EXPECT_EQ(added.icon, gps::IconId(1, L"pushpin"));
    EXPECT_EQ(world->document->settings().last_icon, gps::IconId());
    // The pushpin's red head round the point, where nothing of it was before.
    auto pin_red = [&](const Screen& s) {
        int n = 0;
        for (int dy = -16; dy < 16; ++dy)
            for (int dx = -16; dx < 16; ++dx)
                n += s.at(world->screen(Point{in_map.x + dx, in_map.y + dy})) == 0xD03030u;
        return n;
    };
    EXPECT_EQ(pin_red(*before), 0);
    EXPECT_GT(pin_red(*after), 20);
}

}  // namespace

// The scale bar follows the measurement system the user picks: after the
// "measure" hint its label is in the new system's units at the same map
// scale (2 m/px), and its length is that distance in pixels.
TEST_F(MapViewDefaultSkinTest, MeasureSwitchRelabelsTheScaleBar) {
    build_default();
    ASSERT_TRUE(properties->load_language(liba::to_wide(WR_STAGE_LANGUAGE)));
    gps::controls::ControlMapScale& bar = world->panel().scale_bar();
    Document& doc = *world->document;
    doc.notify_views(Hint::of(Hint::kTransformation));
    struct Case {
        int system;
        const wchar_t* label;
        int length;  // the distance over 2 m/px, rounded up
    } cases[] = {
        {gps::SYSTEM_METRIC, L"200.0 m", 100},   // 200 m
        {gps::SYSTEM_ENGLISH, L"500.0 ft", 77},  // 152.4 m
        {gps::SYSTEM_NAUTICAL, L"1.0 cbl", 93},  // 185.2 m
        {gps::SYSTEM_METRIC, L"200.0 m", 100},   // and back
    };
    for (const Case& c : cases) {
        doc.settings().set_measure(c.system);
        doc.notify_views(Hint::of(Hint::kMeasure));
        EXPECT_EQ(bar.label(), c.label) << c.system;
        EXPECT_EQ(bar.bar_length(), c.length) << c.system;
    }
}
