// mapview_demo --skin S.skin --plugin P.so [--lang L.lng] [--icons DIR]
//              [--map FILE.qzr] [--centre LON,LAT] [--scale METRES_PER_PIXEL]
//              [--device PROFILE] [--script FILE] [--backend headless|sdl]
//
// The map panel alone over one map plug-in, with the fixture data: a current
// and a background track, marks, a destination and the last position (all
// written into the program folder, %app_path%, which WAYRUNE_APP_PATH names;
// the marks go to %my_documents%/marks.kmz). With --map the plug-in is handed
// that map (the registry value "path", then RestoreLastState) and the fixture
// lies at the middle of the map's box; else at --centre (default
// 8.54,47.37). The view shows the fixture whole unless --scale is given.
//
// With a script it runs headless; besides the platform's commands:
//   fix LON LAT COURSE_DEGREES   a GPS position as the main form gets it
//   follow on|off                the follow setting
//   view LON LAT SCALE [ANGLE_DEGREES]   moves the map view
//   invalidate NAME              repaints one control of the panel only
//   print                        the view and the settings on standard output
// and "shot FILE" writes PNG shots. Prints the view when it ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/demo_args.h"
#include "app/document/marks.h"
#include "base/active.h"
#include "base/registry.h"
#include "base/text.h"
#include "gps/controls/icons.h"
#include "mapview_fixture.h"
#include "platform/backend/headless.h"
#include "platform/core/platform.h"
#include "platform/shell/shell.h"
#include "plugins/abi/plugin_abi.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

int usage() {
    std::cerr << "usage: mapview_demo --skin S.skin --plugin P.so [--lang L.lng] [--icons DIR] [--map FILE.qzr] "
                 "[--centre LON,LAT] [--scale M] [--device PROFILE] [--script FILE] [--backend headless|sdl]\n";
    return 64;
}

bool parse_doubles(const std::vector<std::string>& words, size_t from, size_t count, double* out) {
    if (words.size() < from + count) return false;
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(words[from + i].c_str(), &end);
        if (words[from + i].empty() || *end != '\0' || !std::isfinite(out[i])) return false;
    }
    return true;
}

void print_view(Document& document, mapview::Host& host) {
    const Settings& s = document.settings();
    std::printf("view");
    if (map::PluginLibrary* p = host.current_plugin()) {
        const map::Transformation& t = p->transformation;
        std::printf(" %.6f %.6f %g %g %gx%g", t.longitude(), t.latitude(), t.scale(), t.angle() / kDegrees, t.width(),
                    t.height());
    } else {
        std::printf(" none");
    }
    std::printf(" follow %s marks %d\n", s.follow ? "on" : "off", document.get_marks()->count());
    std::fflush(stdout);
}

void add_commands(Document& document, mapview::MapForm& form, mapview::Host& host) {
    using Args = std::vector<std::string>;
    plat::headless::add_script_command("fix", [&form](const Args& a) {
        double v[3];
        if (a.size() != 3 || !parse_doubles(a, 0, 3, v)) return false;
        gps::GPSPoint p(v[0], v[1]);
        p.course = v[2] * kDegrees;
        form.on_position(nullptr, p, liba::DateTime());
        return true;
    });
    plat::headless::add_script_command("follow", [&document](const Args& a) {
        if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return false;
        document.settings().set_follow(a[0] == "on");
        return true;
    });
    plat::headless::add_script_command("view", [&form, &host](const Args& a) {
        double v[4] = {0, 0, 0, 0};
        if ((a.size() != 3 && a.size() != 4) || !parse_doubles(a, 0, a.size(), v)) return false;
        map::PluginLibrary* p = host.current_plugin();
        if (!p) return false;
        const skinner::Point size = form.panel().map_size();
        p->transformation.set(v[0], v[1], v[2], v[3] * kDegrees, size.x, size.y);
        return true;
    });
    plat::headless::add_script_command("invalidate", [&form](const Args& a) {
        if (a.size() != 1) return false;
        skinner::Control* c = form.panel().get_container()->find_child(liba::to_wide(a[0]));
        if (!c) return false;
        c->invalidate();
        return true;
    });
    plat::headless::add_script_command("print", [&document, &host](const Args& a) {
        if (!a.empty()) return false;
        print_view(document, host);
        return true;
    });
}

// The map handed to the plug-in as the program does it: the registry value
// "path", then RestoreLastState. The middle of the map's box, or false.
bool open_map(mapview::Host& host, const std::string& path, gps::GPSPoint& centre, double box[4]) {
    if (!liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, liba::to_wide(path))) return false;
    if (host.plugin().restore_last_state() == 0) return false;
    host.plugin().get_bounding_box(&box[0], &box[1], &box[2], &box[3]);
    if (box[0] == box[2] && box[1] == box[3]) return false;
    centre = gps::GPSPoint((box[0] + box[2]) * 0.5, (box[1] + box[3]) * 0.5);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    wrdemo::CommandLine cl;
    switch (wrdemo::read_command_line(
        argc, argv, "mapview_demo", {"--skin", "--lang", "--icons", "--plugin", "--map", "--centre", "--scale"}, cl)) {
        case wrdemo::Read::platform_error: return 64;
        case wrdemo::Read::usage: return usage();
        case wrdemo::Read::ok: break;
    }
    const std::string skin = cl.get("--skin"), lang = cl.get("--lang"), icons = cl.get("--icons"),
                      plugin = cl.get("--plugin"), map_file = cl.get("--map"), centre_text = cl.get("--centre"),
                      scale_text = cl.get("--scale");
    plat::Options& options = cl.platform;
    if (skin.empty() || plugin.empty()) return usage();
    gps::GPSPoint centre(8.54, 47.37);
    if (!centre_text.empty()) {
        double v[2];
        const size_t comma = centre_text.find(',');
        if (comma == std::string::npos ||
            !parse_doubles({centre_text.substr(0, comma), centre_text.substr(comma + 1)}, 0, 2, v))
            return usage();
        centre = gps::GPSPoint(v[0], v[1]);
    }
    double scale = 0.0;
    if (!scale_text.empty() && (!parse_doubles({scale_text}, 0, 1, &scale) || scale <= 0.0)) return usage();
    if (!wrdemo::start_platform(options, "mapview_demo")) return 65;
    plat::shell_start();
    int status = 0;
    {
        CActiveScheduler scheduler;
        gps::Icons icon_set(icons.empty() ? gps::Icons::default_folder() : liba::to_wide(icons));
        mapview::Host host(liba::to_wide(plugin));
        double box[4];
        if (!host.valid()) {
            std::cerr << "mapview_demo: the plug-in " << plugin << " is not usable\n";
            status = 66;
        } else if (!map_file.empty() && !open_map(host, map_file, centre, box)) {
            std::cerr << "mapview_demo: the plug-in shows no map from " << map_file << "\n";
            status = 66;
        } else if (!mapview::write_fixture_tracks(centre)) {
            std::cerr << "mapview_demo: cannot write the fixture tracks in the program folder\n";
            status = 73;
        }
        if (status == 0) {
            skinner::Point wa_origin, wa_size;
            skinner::get_work_area(wa_origin, wa_size, false);
            skinner::Properties properties(liba::to_wide(skin), skinner::get_screen_size(), wa_size);
            if (!lang.empty() && !properties.load_language(liba::to_wide(lang)))
                std::cerr << "mapview_demo: cannot load language file " << lang << "\n";
            Document document;
            document.settings().set_follow(false);
            mapview::MapForm form(document, &properties, &host);
            form.attach_tracks();
            mapview::add_fixture_marks(document, centre);
            const skinner::Point size = form.panel().map_size();
            map::Transformation& t = host.plugin().transformation;
            if (scale > 0.0) {
                t.set(centre.longitude, centre.latitude, t.normalize_scale(scale), 0.0, size.x, size.y);
            } else {
                mapview::fixture_box(centre, box);
                t.fit_with_box(box[0], box[1], box[2], box[3], size.x, size.y);
            }
            add_commands(document, form, host);
            skinner::Form::do_modal(&form);
            print_view(document, host);
        }
    }
    for (const auto& e : plat::headless::script_errors()) {
        std::cerr << "mapview_demo: script: " << e << "\n";
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
