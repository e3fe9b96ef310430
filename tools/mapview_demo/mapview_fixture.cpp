/*
 * Builds the map view's fixture: a form that binds both tracks to the current plug-in's
 * transformation, stores the view and follows GPS positions, plus routes, marks and a box laid out
 * in metres around a centre point. Offsets in metres become degrees through a flat approximation,
 * scaled by the cosine of the centre's latitude for longitude. The tracks are written before the
 * Document exists, and the marks and last position are added to it afterwards.
 */
#include "mapview_fixture.h"

#include <algorithm>
#include <cmath>

#include "app/document/marks.h"
#include "app/document/track.h"
#include "base/file.h"
#include "base/path.h"
#include "gps/storage/track.h"

namespace mapview {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Metres in one degree of latitude, and in one degree of longitude at the equator.
constexpr double kMetresPerDegree = 111320.0;

// At latitude 60° the cosine is 0.5, so 100 m east adds 100 / 55660 ≈ 0.0018° of longitude, while
// 100 m north adds 100 / 111320 ≈ 0.0009° of latitude.
gps::GPSPoint offset(const gps::GPSPoint& centre, double east, double north) {
    return gps::GPSPoint(centre.longitude + east / (kMetresPerDegree * std::cos(centre.latitude * kPi / 180.0)),
                         centre.latitude + north / kMetresPerDegree);
}

}  // namespace

// The initialisers read plugin_ and valid_, so these members must stay declared in the order
// plugin_, valid_, current_.
Host::Host(const std::wstring& plugin_path) : plugin_(plugin_path), valid_(plugin_.is_valid()), current_(valid_) {}

MapForm::MapForm(Document& document, skinner::Properties* properties, Host* host)
    : skinner::Form(nullptr, properties, L"FormMain", nullptr), gps::Control(&document.group()), document_(document),
      host_(host), menu_(this, L"menu", skinner::kModeNormal),
      view_(this, L"mitView", properties->translate(L"mitView"), 0, L"#smartphone_ok#"),
      more_(this, L"mitMenu", properties->translate(L"mitMenu"), 1, L"#smartphone_menu#"),
      broadcast_(document, host->plugin().transformation), panel_(document, host, this, L"panelMap") {
    // Registers the form so that update receives the document's hints.
    document_.attach_view(this);
}

MapForm::~MapForm() = default;

void MapForm::attach_tracks() {
    map::PluginLibrary* p = host_->current_plugin();
    // With no current plug-in both tracks are given a null transformation.
    gps::Transformation* t = p ? &p->transformation : nullptr;
    if (document_.track()) document_.track()->set_transformation(t);
    if (document_.track_background()) document_.track_background()->set_transformation(t);
}

void MapForm::update(const Hint& hint) {
    // Each flag is checked on its own, so one hint can run several of these steps.
    if (hint.map || hint.track) attach_tracks();
    if (hint.transformation) store_view();
    if (hint.follow && document_.settings().follow) centre_on_last_position();
}

void MapForm::store_view() {
    map::PluginLibrary* p = host_->current_plugin();
    if (!p) return;
    const map::Transformation& t = p->transformation;
    // The view angle is kept in the point's course, next to the scale.
    gps::GPSPoint centre(t.longitude(), t.latitude());
    centre.course = t.angle();
    document_.settings().set_last_view(centre, t.scale());
}

void MapForm::centre_on_last_position() {
    map::PluginLibrary* p = host_->current_plugin();
    if (!p) return;
    // The map is rotated by the negated course, keeps its scale and is fitted to the panel's map
    // size.
    const gps::GPSPoint last = document_.settings().get_last_position();
    map::Transformation& t = p->transformation;
    const skinner::Point size = panel_.map_size();
    t.set(last.longitude, last.latitude, t.scale(), -last.course, size.x, size.y);
}

void MapForm::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    // Stored first, so that centre_on_last_position reads this point.
    document_.settings().set_last_position(point);
    if (document_.settings().follow) centre_on_last_position();
    panel_.map_control().invalidate();
}

std::vector<gps::GPSPoint> fixture_route(const gps::GPSPoint& centre, int kind) {
    std::vector<gps::GPSPoint> route;
    const int n = 60;
    for (int i = 0; i < n; ++i) {
        // Runs from 0 at the first point to 1 at the 60th.
        const double t = static_cast<double>(i) / (n - 1);
        double east, north;
        if (kind == 0) {
            // From the south up north, swinging west, then east.
            east = -40.0 - 40.0 * std::sin(kPi * t) + 100.0 * t * t * t;
            // Kind 0 starts at 40 m west, 110 m south (t = 0) and ends at 60 m east, 60 m north (t
            // = 1).
            north = -110.0 + 170.0 * std::sin(kPi * 0.5 * t);
        } else {
            // An arc round the west and the south.
            const double a = kPi * (0.8 + 1.1 * t);
            east = 85.0 * std::cos(a);
            north = -10.0 + 95.0 * std::sin(a);
        }
        route.push_back(offset(centre, east, north));
    }
    return route;
}

bool write_track_files(const std::wstring& base, const std::vector<gps::GPSPoint>& points) {
    gps::Track track(base);
    track.clear();
    bool ok = true;
    // The append is evaluated before ok, so every point is appended even after one fails.
    for (const gps::GPSPoint& p : points) ok = track.append(p, false) && ok;
    // Flushes even when an append failed, and the result is false if either step failed.
    return track.flush() && ok;
}

std::vector<gps::Mark> fixture_marks(const gps::GPSPoint& centre) {
    struct Sample {
        const wchar_t* name;
        const wchar_t* icon;
        double east, north;
        bool global;
    } samples[] = {{L"Home", L"home", -45.0, -125.0, true},
                   {L"Cafe", L"coffee", 15.0, 40.0, true},
                   {L"Lake", L"dot2", -75.0, 20.0, false},
                   {L"Fuel", L"refuelling_r", 65.0, -55.0, true},
                   {L"Summit", L"tree", 400.0, 2000.0, true}};
    std::vector<gps::Mark> marks;
    for (const Sample& s : samples)
        marks.emplace_back(offset(centre, s.east, s.north), s.name, L"", s.global, false, gps::IconId(1, s.icon));
    return marks;
}

bool write_fixture_tracks(const gps::GPSPoint& centre) {
    os::create_directories(Track::folder_of(false));
    os::create_directories(Track::folder_of(true));
    // Both tracks use the base name "~" inside their own folder.
    const bool current = write_track_files(liba::path_join(Track::folder_of(false), L"~"), fixture_route(centre, 0));
    const bool background = write_track_files(liba::path_join(Track::folder_of(true), L"~"), fixture_route(centre, 1));
    // The fixture tracks come without marks of their own (those of an earlier
    // run's tracks would come back beside the ones added afresh).
    os::delete_file(liba::path_join(Track::folder_of(false), L"marks.kml"));
    os::delete_file(liba::path_join(Track::folder_of(true), L"marks.kml"));
    // The background track is loaded only when the settings name one.
    Settings settings;
    settings.set_background_track(L"fixture.kmz");
    return current && background;
}

void add_fixture_marks(Document& document, const gps::GPSPoint& centre) {
    const std::vector<gps::Mark> marks = fixture_marks(centre);
    for (const gps::Mark& m : marks) document.marks()->add_mark(m);
    // One notification after all the marks are added, not one per mark.
    document.notify_views(Hint::of(Hint::kMarks));
    // The last sample, Summit, 2 km north, becomes the direction.
    document.settings().set_direction(marks.back());
    // The end of route kind 0, 60 m east and 60 m north of the centre.
    gps::GPSPoint last = fixture_route(centre, 0).back();
    last.course = 0.8;
    document.settings().set_last_position(last);
}

void fixture_box(const gps::GPSPoint& centre, double box[4]) {
    // A little south of the centre, so the routes clear the scale bar.
    const gps::GPSPoint corner1 = offset(centre, -150.0, -170.0), corner2 = offset(centre, 150.0, 130.0);
    box[0] = corner1.longitude;
    box[1] = corner1.latitude;
    box[2] = corner2.longitude;
    box[3] = corner2.latitude;
}

}  // namespace mapview
