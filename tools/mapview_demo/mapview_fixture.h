#pragma once
// The map view alone, as the map view demo and the map view tests build it:
// a host over one map plug-in, the main form's part in the map view (a form
// "FormMain" holding the map panel "panelMap"), and fixture data (two routes
// for the current and the background track, marks around them).
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/map/map_host.h"
#include "app/map/panel_map.h"
#include "app/map/plugin_library.h"
#include "app/map/transformation_broadcast.h"
#include "gps/marks.h"
#include "gps/point.h"
#include "gps/receiver/control_group.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"

namespace mapview {

// One plug-in, always current once it is valid.
class Host : public map::MapHost {
public:
    explicit Host(const std::wstring& plugin_path);
    map::PluginLibrary* current_plugin() override { return current_ ? &plugin_ : nullptr; }
    map::PluginLibrary& plugin() { return plugin_; }
    // Makes the plug-in current or none (a main form between plug-ins).
    void set_current(bool on) { current_ = on && valid_; }
    bool valid() const { return valid_; }

private:
    map::PluginLibrary plugin_;
    bool valid_;
    bool current_;
};

// What the main form does for the map view: the menu bar with its two soft
// keys, the map panel, the tracks' transformation on the hints "map" and
// "track", the view stored in settings_tmp.ini on "transformation", the view
// centred on the last position while follow is on, and a repaint of the map
// for every GPS position.
class MapForm : public skinner::Form, public liba::Document<Document, Hint>::View, public gps::Control {
public:
    // A view of document; every change of the host's map view is told to
    // the document's views while the form lives.
    MapForm(Document& document, skinner::Properties* properties, Host* host);
    ~MapForm() override;

    void update(const Hint& hint) override;
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;

    // Hands the transformation of the current plug-in to both tracks.
    void attach_tracks();

    map::PanelMap& panel() { return panel_; }

private:
    void centre_on_last_position();
    void store_view();

    Document& document_;
    Host* host_;
    skinner::ControlMenuMain menu_;
    skinner::MenuMainButton view_;
    skinner::MenuMainSubMenu more_;
    map::TransformationBroadcast broadcast_;
    map::PanelMap panel_;
};

// A winding route of 60 points within 110 metres of the centre (kind 0: from
// the south up north, swinging west, then east; kind 1: an arc round the
// west and the south, for the background track).
std::vector<gps::GPSPoint> fixture_route(const gps::GPSPoint& centre, int kind);
// Writes the points as the track base path's level files (replacing them).
bool write_track_files(const std::wstring& base, const std::vector<gps::GPSPoint>& points);
// Four marks along the fixture routes (global and not) with icons, and one
// 2 km north of them, the destination of the fixture.
std::vector<gps::Mark> fixture_marks(const gps::GPSPoint& centre);

// The fixture's folders before the Document is built: the current track in
// "%app_path%/track/", the background track in "%app_path%/track_bkgr/" (the
// settings name it, so the Document loads it), neither with marks of its own.
bool write_fixture_tracks(const gps::GPSPoint& centre);
// After the Document: the marks (saved through the hint "marks"), the
// destination, and the last position at the current route's end.
void add_fixture_marks(Document& document, const gps::GPSPoint& centre);
// A box 300 metres square round the centre, holding both routes with room
// for the panel's buttons: longitude, latitude of two corners.
void fixture_box(const gps::GPSPoint& centre, double box[4]);

}  // namespace mapview
