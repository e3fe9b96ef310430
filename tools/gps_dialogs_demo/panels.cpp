/*
 * Builds the main form's map panel from the skin and feeds its GPS controls one fix. FlatView is a
 * flat, north-up projection centred on the fix at a fixed number of metres per pixel.
 * run_map_panel creates the form, the panel and the controls inside the panel's container, and
 * passes the driver's state through a ControlGroup. It then aims the compass and the direction
 * arrow with the view and runs the form modally. Every control is a local of run_map_panel, so all
 * of them live exactly as long as the modal run.
 */
#include "panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "gps/receiver/control_group.h"
#include "gps/controls/gauges.h"
#include "gps/controls/state_controls.h"
#include "gps/transformation.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/button.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"
#include "skinner/controls/panel.h"

namespace demo {

namespace {

// Used both for degree-to-radian conversion and for the metres per degree.
constexpr double kPi = 3.14159265358979323846;

// A flat view centred on the fix, north up, at a number of metres per pixel.
class FlatView : public gps::Transformation {
public:
    FlatView(gps::GPSPoint centre, double metres_per_pixel, skinner::Point size)
        : centre_(centre), scale_(metres_per_pixel), size_(size) {}
    // Example: with 10 m per pixel and a 200 x 200 view, a point 0.001 degrees north of the centre
    // is about 111.2 m away. That gives y = 100 - 11.1 = 88.9, subtracted because screen y grows
    // downward. This always reports success.
    int convert_to_screen(double longitude, double latitude, double* x, double* y) override {
        *x = size_.x / 2.0 + (longitude - centre_.longitude) * east() / scale_;
        *y = size_.y / 2.0 - (latitude - centre_.latitude) * kMetresPerDegree / scale_;
        return 1;
    }
    // The exact inverse of convert_to_screen, using the same east() factor at the centre's
    // latitude.
    int convert_from_screen(double x, double y, double* longitude, double* latitude) override {
        *longitude = centre_.longitude + (x - size_.x / 2.0) * scale_ / east();
        *latitude = centre_.latitude - (y - size_.y / 2.0) * scale_ / kMetresPerDegree;
        return 1;
    }
    void set_scale(double scale) override { scale_ = scale; }
    void set_position(double longitude, double latitude) override { centre_ = gps::GPSPoint(longitude, latitude); }
    // Rotation is ignored, so the view stays north up whatever a caller sets.
    void set_angle(double) override {}
    double angle() const override { return 0.0; }
    double longitude() const override { return centre_.longitude; }
    double latitude() const override { return centre_.latitude; }
    // Example: 10 m per pixel on a 320 x 240 view gives 3200 m.
    double get_extent() const override { return scale_ * std::max(size_.x, size_.y); }

private:
    // One degree of latitude on a sphere of radius 6371 km, about 111195 m.
    static constexpr double kMetresPerDegree = 6371000.0 * kPi / 180.0;
    // Metres per degree of longitude, which shrink with the cosine of the latitude. At 47.3
    // degrees this is about 75400 m.
    double east() const { return kMetresPerDegree * std::cos(centre_.latitude * kPi / 180.0); }
    gps::GPSPoint centre_;
    double scale_;
    skinner::Point size_;
};

// What the empty map plug-in draws: a white view.
class BlankMap : public skinner::Control {
public:
    using skinner::Control::Control;
    void paint(skinner::Canvas& canvas, skinner::Point, skinner::Point) override {
        // Covers only its own rectangle. The paint arguments are ignored.
        canvas.fill_rect(get_position(), get_size(), skinner::Color{255, 255, 255, 0});
    }
};

// The main form's own parts: its title, the menu bar and its two soft keys.
struct MainForm {
    // Members are built in declaration order, so the form exists before the menu and soft keys
    // that take &form. Reordering these fields would hand them an unbuilt form.
    skinner::Form form;
    skinner::ControlMenuMain menu;
    skinner::MenuMainButton view;
    skinner::MenuMainSubMenu more;
    explicit MainForm(skinner::Properties* p)
        : form(nullptr, p, L"FormMain", nullptr), menu(&form, L"menu", skinner::kModeNormal),
          view(&form, L"mitView", p->translate(L"mitView"), 0, L"#smartphone_ok#"),
          more(&form, L"mitMenu", p->translate(L"mitMenu"), 1, L"#smartphone_menu#") {}
};

}  // namespace

void run_map_panel(skinner::Properties* properties, const PanelInput& in) {
    MainForm main(properties);
    // Every control below is placed in this panel's container rather than directly on the form.
    skinner::ControlPanel panel(&main.form, L"panelMap", skinner::kModeNormal);
    skinner::Container* c = panel.get_container();
    gps::ControlGroup group;
    skinner::ControlButton zoom_in(c, L"btnZoomIn", skinner::kModeNormal);
    skinner::ControlButton zoom_out(c, L"btnZoomOut", skinner::kModeNormal);
    skinner::ControlButton follow(c, L"follow", skinner::kModeNormal);
    gps::controls::ControlGPSState state(&group, c, L"stateGPS", skinner::kModeNormal);
    gps::controls::ControlMapScale scale(c, L"scale", skinner::kModeNormal);
    BlankMap map(c, L"map", skinner::kModeNormal);
    gps::controls::ControlCompass compass(c, L"compass", skinner::kModeNormal);
    gps::controls::ControlDirection direction(c, L"direction", skinner::kModeNormal);
    // None of the three buttons takes focus.
    follow.set_want_focus(false);
    zoom_in.set_want_focus(false);
    zoom_out.set_want_focus(false);
    // Without a driver the state control never receives a state.
    if (in.driver) group.on_state(in.driver);
    const gps::GPSPoint fix = in.fix;
    // Sized to the map control, so the fix sits at the map's centre.
    FlatView view(fix, in.resolution, map.get_size());
    scale.set_measure(in.measure);
    // The scale bar gets the same metres per pixel as the view, so the two agree.
    scale.set_resolution(in.resolution);
    compass.update(fix, &view);
    const skinner::Point size = direction.get_size();
    // The arrow's origin is its own centre, and the way is measured through the same view.
    direction.update(skinner::Point{size.x / 2, size.y / 2}, in.destination, view);
    // Blocks until the form is closed. All the locals above must stay alive until then.
    skinner::Form::do_modal(&main.form);
}

}  // namespace demo
