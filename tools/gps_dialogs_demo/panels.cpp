#include "panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/translator.h"
#include "gps/control_group.h"
#include "gps/controls/gauges.h"
#include "gps/controls/mark_editor.h"
#include "gps/controls/state_controls.h"
#include "gps/transformation.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/button.h"
#include "skinner/core/form.h"
#include "skinner/controls/frame.h"
#include "skinner/menus/menu_main.h"
#include "skinner/controls/panel.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A flat view centred on the fix, north up, at a number of metres per pixel.
class FlatView : public gps::Transformation {
public:
    FlatView(gps::GPSPoint centre, double metres_per_pixel, skinner::Point size)
        : centre_(centre), scale_(metres_per_pixel), size_(size) {}
    int convert_to_screen(double longitude, double latitude, double* x, double* y) override {
        *x = size_.x / 2.0 + (longitude - centre_.longitude) * east() / scale_;
        *y = size_.y / 2.0 - (latitude - centre_.latitude) * kMetresPerDegree / scale_;
        return 1;
    }
    int convert_from_screen(double x, double y, double* longitude, double* latitude) override {
        *longitude = centre_.longitude + (x - size_.x / 2.0) * scale_ / east();
        *latitude = centre_.latitude - (y - size_.y / 2.0) * scale_ / kMetresPerDegree;
        return 1;
    }
    void set_scale(double scale) override { scale_ = scale; }
    void set_position(double longitude, double latitude) override { centre_ = gps::GPSPoint(longitude, latitude); }
    void set_angle(double) override {}
    double angle() const override { return 0.0; }
    double longitude() const override { return centre_.longitude; }
    double latitude() const override { return centre_.latitude; }
    double get_extent() const override { return scale_ * std::max(size_.x, size_.y); }

private:
    static constexpr double kMetresPerDegree = 6371000.0 * kPi / 180.0;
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
        canvas.fill_rect(get_position(), get_size(), skinner::Color{255, 255, 255, 0});
    }
};

// Stands in a slot for a gadget: paints the gadget's container, laid out
// over the shell's own rectangle.
class Shell : public skinner::Control {
public:
    Shell(skinner::Container* owner, const std::wstring& name) : skinner::Control(owner, name, skinner::kModeNormal) {}
    void show(skinner::Container* gadget) {
        gadget_ = gadget;
        gadget_->on_resize(get_position(), get_size());
        invalidate();
    }
    void paint(skinner::Canvas& canvas, skinner::Point dp, skinner::Point ds) override {
        if (gadget_) gadget_->paint(canvas, dp, ds);
    }
    void set_rect(skinner::Point pos, skinner::Point size) override {
        skinner::Control::set_rect(pos, size);
        if (gadget_) gadget_->on_resize(pos, size);
    }

private:
    skinner::Container* gadget_ = nullptr;
};

// One gadget: its container and the controls the gadget classes create.
class Gadget {
public:
    Gadget(skinner::Form* form, skinner::Properties* properties, const std::wstring& section, const PanelInput& in,
           gps::ControlGroup* group)
        : container_(form, properties, section, skinner::kModeNormal, nullptr) {
        container_.create_auto_controls();
        const gps::GPSPoint fix = in.fix;
        const auto* translator = properties->get_translator();
        if (section.find(L"Speedometer") != std::wstring::npos) {
            // In the order the speedometer gadget creates them.
            add(new skinner::ControlButton(&container_, L"btnLimit", skinner::kModeNormal));
            auto* measure = add(new skinner::ControlFrame(&container_, L"frmMeasure", skinner::kModeNormal));
            auto* dial = add(new skinner::ControlPanel(&container_, L"speedometer", skinner::kModeNormal));
            auto* needle =
                add(new gps::controls::ControlSpeedometer(dial->get_container(), L"speedometer", skinner::kModeNormal));
            const int max_speed = 100;
            const int unit = in.measure == 1 ? 2 : in.measure == 2 ? 3 : 1;
            const double factor[] = {1.0, 3.6, 2.23693629, 1.94384449};
            needle->set_range(0.0, max_speed / factor[unit]);
            needle->set_value(fix.speed);
            for (int i = 0; i <= 5; ++i) {
                auto* label = add(
                    new skinner::ControlFrame(dial->get_container(), L"s" + std::to_wstring(i), skinner::kModeNormal));
                label->set_text(std::to_wstring(max_speed * i / 5));
            }
            const wchar_t* units[] = {L"UNIT_METER_PER_SECOND", L"UNIT_KILOMETER_PER_HOUR", L"UNIT_MILE_PER_HOUR",
                                      L"UNIT_KNOT"};
            measure->set_text(properties->translate(units[unit]));
        } else if (section.find(L"Direction") != std::wstring::npos) {
            auto* arrow = add(new skinner::ControlArrow(&container_, L"frmDirection", skinner::kModeNormal));
            auto* distance = add(new skinner::ControlFrame(&container_, L"frmDistance", skinner::kModeNormal));
            auto* name = add(new skinner::ControlFrame(&container_, L"frmName", skinner::kModeNormal));
            auto* none = add(new skinner::ControlFrame(&container_, L"frmNoDirection", skinner::kModeNormal));
            auto* icon = add(new skinner::ControlPicture(&container_, L"frmIcon", skinner::kModeNormal));
            if (in.destination != gps::GPSPoint() && fix != gps::GPSPoint()) {
                distance->set_text(gps::format_distance(fix.distance(in.destination), translator, in.measure, 0.5, 1));
                name->set_text(in.destination_name);
                icon->set_picture(gps::controls::icon_picture(in.destination_icon));
                arrow->set_angle(
                    std::atan2(in.destination.longitude - fix.longitude, in.destination.latitude - fix.latitude) -
                    fix.course);
                none->set_visible(false);
            }
        } else if (section.find(L"Watch") != std::wstring::npos) {
            add(new skinner::ControlWatch(&container_, L"watch", skinner::kModeNormal));
        } else if (section.find(L"Compass") != std::wstring::npos) {
            auto* compass = add(new gps::controls::ControlCompass(&container_, L"compass", skinner::kModeNormal));
            compass->update(fix, nullptr);
        } else if (section.find(L"Sky") != std::wstring::npos) {
            add(new gps::controls::ControlSkyView(group, &container_, L"sky", skinner::kModeNormal));
            add(new gps::controls::ControlGPSState(group, &container_, L"stateGPS", skinner::kModeNormal));
        }
    }
    ~Gadget() {
        while (!controls_.empty()) controls_.pop_back();
    }
    skinner::Container* container() { return &container_; }

private:
    template <class T>
    T* add(T* c) {
        controls_.emplace_back(c);
        return c;
    }
    skinner::Container container_;
    std::vector<std::unique_ptr<skinner::Control>> controls_;
};

// The main form's own parts: its title, the menu bar and its two soft keys.
struct MainForm {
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
    follow.set_want_focus(false);
    zoom_in.set_want_focus(false);
    zoom_out.set_want_focus(false);
    if (in.driver) group.on_state(in.driver);
    const gps::GPSPoint fix = in.fix;
    FlatView view(fix, in.resolution, map.get_size());
    scale.set_measure(in.measure);
    scale.set_resolution(in.resolution);
    compass.update(fix, &view);
    const skinner::Point size = direction.get_size();
    direction.update(skinner::Point{size.x / 2, size.y / 2}, in.destination, view);
    skinner::Form::do_modal(&main.form);
}

void run_dashboard(skinner::Properties* properties, const PanelInput& in) {
    MainForm main(properties);
    skinner::ControlPanel panel(&main.form, L"panelDashBoard", skinner::kModeNormal);
    const wchar_t* slots[3] = {L"ToolUp", L"ToolDownLeft", L"ToolDownRight"};
    std::vector<std::unique_ptr<skinner::ControlPanel>> tools;
    std::vector<std::unique_ptr<skinner::ControlButton>> buttons;
    std::vector<std::unique_ptr<Shell>> shells;
    for (const wchar_t* slot : slots) {
        tools.emplace_back(new skinner::ControlPanel(panel.get_container(), slot, skinner::kModeNormal));
        tools.back()->set_want_focus(false);
        buttons.emplace_back(
            new skinner::ControlButton(tools.back()->get_container(), L"btnMenu", skinner::kModeNormal));
        shells.emplace_back(new Shell(tools.back()->get_container(), L"gadget"));
    }
    // The gadget skins are loaded with the size of their slot, as the
    // dashboard does: the large one on top, the small one below.
    const skinner::Point top = tools[0]->get_size(), low = tools[1]->get_size();
    skinner::Properties big(in.skin_folder + L"/GadgetsBig.skin", top, top);
    skinner::Properties small(in.skin_folder + L"/Gadgets.skin", low, low);
    if (!in.language.empty()) {
        big.load_language(in.language);
        small.load_language(in.language);
    }
    gps::ControlGroup group;
    std::vector<std::unique_ptr<Gadget>> gadgets;
    for (int i = 0; i < 3; ++i) {
        gadgets.emplace_back(new Gadget(&main.form, i == 0 ? &big : &small, in.gadgets[i], in, &group));
        shells[static_cast<size_t>(i)]->show(gadgets.back()->container());
    }
    if (in.driver) group.on_state(in.driver);
    skinner::Form::do_modal(&main.form);
    gadgets.clear();
}

}  // namespace demo
