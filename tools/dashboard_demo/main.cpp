// dashboard_demo --app-path DIR [--nmea CAPTURE] [--fix LAT,LON,SPEED,COURSE]
//                [--destination LAT,LON,NAME[,ICON]] [--measure 0|1|2] [--max-speed N]
//                [--gadgets UP,DOWNLEFT,DOWNRIGHT] [--device PROFILE] [--script FILE]
//                [--local-time TIME] [--fonts system|test] [--backend headless|sdl]
//
// Builds the program's Document in the program folder DIR (its settings.ini,
// skins/, languages/ and icons/) and the dashboard on a stand-in of the main
// form, then runs it (headless with a script, whose "shot FILE" writes PNG
// shots). The gadgets are fed either with a receiver capture, sent through
// a real NMEA driver into the Document's GPS group and position filter, or
// with one fixed fix (SPEED in metres per second, COURSE in degrees) and a
// fixed sky of satellites. Like the main form, the stand-in stores every fix
// it hears as the last position. --destination sets the destination mark;
// --measure, --max-speed and --gadgets (gadget names of the three slots) are
// stored in the settings before the dashboard is built.
// At the end it prints each slot's gadget and the speed limit.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/demo_args.h"
#include "app/dashboard/panel_dashboard.h"
#include "app/document/document.h"
#include "app/main_form/program.h"
#include "base/active.h"
#include "base/text.h"
#include "gps/receiver/nmea_capture.h"
#include "platform/backend/headless.h"
#include "platform/core/platform.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int usage() {
    std::fputs(
        "usage: dashboard_demo --app-path DIR [--nmea CAPTURE] [--fix LAT,LON,SPEED,COURSE]\n"
        "         [--destination LAT,LON,NAME[,ICON]] [--measure 0|1|2] [--max-speed N]\n"
        "         [--gadgets UP,DOWNLEFT,DOWNRIGHT] [--device PROFILE] [--script FILE] ...\n",
        stderr);
    return 64;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        out.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

bool number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

// A receiver with a fix and a fixed sky: eight satellites, five used.
class FixedReceiver : public gps::Driver {
public:
    FixedReceiver() : sky_(33) {
        const struct {
            int prn, elevation, azimuth, snr;
            bool used;
        } sky[] = {{2, 70, 40, 45, true},    {5, 35, 120, 38, true},  {9, 20, 200, 30, true}, {12, 55, 280, 41, true},
                   {17, 15, 330, 18, false}, {21, 40, 250, 33, true}, {25, 8, 90, 0, false},  {30, 25, 160, 12, false}};
        for (const auto& s : sky) {
            gps::Satellite& e = sky_[static_cast<size_t>(s.prn)];
            e.elevation = s.elevation;
            e.azimuth = s.azimuth;
            e.snr = s.snr;
            e.used = s.used;
        }
    }
    gps::DriverState get_state() const override { return gps::POSITION; }
    uint64_t get_flags() const override { return 0; }
    gps::GPSPoint get_position() const override { return gps::GPSPoint(); }
    const std::vector<gps::Satellite>& get_satellites() const override { return sky_; }

private:
    std::vector<gps::Satellite> sky_;
};

// The main form's part in this demo: its skin section with the menu bar and
// the two soft keys, the dashboard filling it, and the GPS listener that
// keeps every fix as the last position.
class MainForm : public skinner::Form, public gps::Control {
public:
    explicit MainForm(skinner::Properties* p, Document& document)
        : skinner::Form(nullptr, p, L"FormMain", nullptr), gps::Control(&document.group()),
          menu_(this, L"menu", skinner::kModeNormal),
          view_(this, L"mitView", p->translate(L"mitView"), 0, L"#smartphone_ok#"),
          more_(this, L"mitMenu", p->translate(L"mitMenu"), 1, L"#smartphone_menu#"),
          dashboard(document, this, L"panelDashBoard"), document_(document) {}
    void on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) override {
        document_.settings().set_last_position(point);
    }
    // What the main form does not know goes to the dashboard.
    void on_command(const std::wstring& id) override { dashboard.on_command(id); }

private:
    skinner::ControlMenuMain menu_;
    skinner::MenuMainButton view_;
    skinner::MenuMainSubMenu more_;

public:
    PanelDashBoard dashboard;

private:
    Document& document_;
};

struct Options {
    std::string app_path, nmea, fix, destination, gadgets;
    int measure = -1;
    int max_speed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    wrdemo::CommandLine cl;
    switch (wrdemo::read_command_line(
        argc, argv, "dashboard_demo",
        {"--app-path", "--nmea", "--fix", "--destination", "--gadgets", "--measure", "--max-speed"}, cl)) {
        case wrdemo::Read::platform_error: return 64;
        case wrdemo::Read::usage: return usage();
        case wrdemo::Read::ok: break;
    }
    Options o;
    o.app_path = cl.get("--app-path");
    o.nmea = cl.get("--nmea");
    o.fix = cl.get("--fix");
    o.destination = cl.get("--destination");
    o.gadgets = cl.get("--gadgets");
    if (cl.values.count("--measure")) o.measure = std::atoi(cl.get("--measure").c_str());
    if (cl.values.count("--max-speed")) o.max_speed = std::atoi(cl.get("--max-speed").c_str());
    plat::Options& platform = cl.platform;
    if (o.app_path.empty()) return usage();
    gps::GPSPoint fix;
    if (!o.fix.empty()) {
        const std::vector<std::string> f = split(o.fix);
        double course = 0.0;
        if (f.size() != 4 || !number(f[0], fix.latitude) || !number(f[1], fix.longitude) || !number(f[2], fix.speed) ||
            !number(f[3], course))
            return usage();
        fix.course = course * kPi / 180.0;
        fix.n_satellites = 5;
    }
    gps::Mark destination;
    if (!o.destination.empty()) {
        const std::vector<std::string> d = split(o.destination);
        if (d.size() < 3 || d.size() > 4 || !number(d[0], destination.position.latitude) ||
            !number(d[1], destination.position.longitude))
            return usage();
        destination.name = liba::to_wide(d[2]);
        destination.icon = d.size() == 4 ? gps::IconId(1, liba::to_wide(d[3])) : gps::IconId();
    }
    std::string capture;
    if (!o.nmea.empty() && !gps::load_nmea_capture(o.nmea, capture)) {
        std::fprintf(stderr, "dashboard_demo: cannot read %s\n", o.nmea.c_str());
        return 66;
    }
    ::setenv("WAYRUNE_APP_PATH", o.app_path.c_str(), 1);
    if (!wrdemo::start_platform(platform, "dashboard_demo")) return 65;
    plat::shell_start();
    int status = 0;
    {
        CActiveScheduler scheduler;
        Program program;
        Document& document = program.document();
        Settings& settings = document.settings();
        if (o.measure >= 0) settings.set_measure(o.measure);
        if (o.max_speed > 0) settings.set_max_speed(o.max_speed);
        if (!o.destination.empty()) settings.set_direction(destination);
        const wchar_t* slots[3] = {L"Up", L"DownLeft", L"DownRight"};
        const std::vector<std::string> names = o.gadgets.empty() ? std::vector<std::string>() : split(o.gadgets);
        for (size_t i = 0; i < names.size() && i < 3; ++i)
            settings.set_dashboard_gadget(slots[i], liba::to_wide(names[i]), true);

        program.load_look();
        MainForm form(&program.properties(), document);

        FixedReceiver fixed;
        if (!capture.empty()) {
            auto driver = std::make_unique<gps::DriverNMEA>(&document.group());
            gps::feed_in_chunks(*driver, capture, 512);
            document.set_driver(std::move(driver));
        } else if (!o.fix.empty()) {
            // Straight to the listeners: one fix does not pass a filter that
            // judges each fix by the next.
            gps::ControlGroup& group = document.group();
            group.gps::ControlGroup::on_state(&fixed);
            group.gps::ControlGroup::on_position(&fixed, fix, liba::DateTime());
        }
        skinner::Form::do_modal(&form);
        for (const wchar_t* slot : slots)
            std::printf("%s=%s\n", liba::to_narrow(slot).c_str(),
                        liba::to_narrow(settings.get_dashboard_gadget(slot)).c_str());
        std::printf("max_speed=%d\n", settings.max_speed);
        // The dashboard's views and listeners leave before the Document.
    }
    for (const auto& e : plat::headless::script_errors()) {
        std::fprintf(stderr, "dashboard_demo: script: %s\n", e.c_str());
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
