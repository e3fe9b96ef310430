// gps_dialogs_demo --skin S.skin [--lang L.lng] [--icons DIR] --form NAME
//                  [--device PROFILE] [--script FILE] [--backend headless|sdl]
//
// Shows one of the GPS dialogs on sample marks: DialogMarks, DialogFindMark,
// DialogAddMark, DialogSelectIcon or GPSSettings (the port scanner); one of
// the message forms MessageYesNo, MessageYesNoCancel; or the GPS display
// controls where the program's skin places them, fed with a receiver log
// given by --nmea FILE: MapPanel (state, compass, scale bar at --resolution
// metres per pixel in --measure 0|1|2, the way to a sample destination); the
// dashboard has a demo of its own, tools/dashboard_demo. With a script it
// runs headless; the script's "shot FILE" writes PNG shots. Prints the
// dialog's answer when it ends.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tools/demo_args.h"
#include "base/active.h"
#include "base/text.h"
#include <fstream>
#include <iterator>

#include "gps/controls/gauges.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/mark_editor.h"
#include "gps/controls/scanner_form.h"
#include "panels.h"
#include "platform/backend/headless.h"
#include "platform/core/platform.h"
#include "platform/shell/shell.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace {

// Returns the same exit status that main uses for an unreadable command line and for an unknown
// form, so every argument error ends with one code.
int usage() {
    std::cerr << "usage: gps_dialogs_demo --skin S.skin [--lang L.lng] [--icons DIR] --form NAME "
                 "[--nmea FILE] [--resolution M] [--measure N] [--device PROFILE] "
                 "[--script FILE] [--backend headless|sdl]\n";
    return 64;
}

// Builds six marks. Each one is 0.01 degrees further east and north than the one before, starting
// at longitude 8.5, latitude 47.3, so "Old oak" (i = 3) lands at (8.53, 47.33). Every icon comes
// from set 1. The flags vary: "Lake" and "Fuel" are not global, and "Old oak" is the only
// invariable mark.
gps::Marks sample_marks() {
    gps::Marks marks;
    struct Sample {
        const wchar_t* name;
        const wchar_t* comment;
        const wchar_t* icon;
        bool global, invariable;
    } samples[] = {{L"Home", L"front door", L"home", true, false},
                   {L"Lake", L"fishing spot", L"dot2", false, false},
                   {L"Lakeside cafe", L"", L"coffee", true, false},
                   {L"Old oak", L"a very old tree by the road to the village", L"tree", true, true},
                   {L"School", L"near the lake", L"building", true, false},
                   {L"Fuel", L"open 24 hours", L"refuelling_r", false, false}};
    // The mark's position in the list, which drives its offset from the first mark.
    int i = 0;
    for (const Sample& s : samples) {
        marks.add_mark(gps::Mark(gps::GPSPoint(8.5 + 0.01 * i, 47.3 + 0.01 * i), s.name, s.comment, s.global,
                                 s.invariable, gps::IconId(1, s.icon)));
        ++i;
    }
    return marks;
}

// Keeps the last fix a driver reports.
struct LastFix : gps::Driver::Listener {
    // Stays default-constructed if the log yields no position, and then the map panel is centred
    // on that default point.
    gps::GPSPoint fix;
    // Overwritten on every report, so after the whole log is fed only the final fix remains.
    void on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) override { fix = point; }
    void on_state(gps::Driver*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    wrdemo::CommandLine cl;
    // The listed options are the ones the shared reader accepts besides its platform options. A
    // platform error exits with the usage status but prints no usage text.
    switch (wrdemo::read_command_line(argc, argv, "gps_dialogs_demo",
                                      {"--skin", "--lang", "--icons", "--form", "--nmea", "--resolution", "--measure"},
                                      cl)) {
        case wrdemo::Read::platform_error: return 64;
        case wrdemo::Read::usage: return usage();
        case wrdemo::Read::ok: break;
    }
    // An absent option reads as an empty string. Resolution and measure fall back to 10 metres per
    // pixel and unit system 0.
    const std::string skin = cl.get("--skin"), lang = cl.get("--lang"), icons = cl.get("--icons"),
                      form_name = cl.get("--form"), nmea = cl.get("--nmea"), resolution = cl.get("--resolution", "10"),
                      measure = cl.get("--measure", "0");
    plat::Options& options = cl.platform;
    if (skin.empty() || form_name.empty()) return usage();
    // Runs only after the required options are checked, so a usage error never starts the
    // platform.
    if (!wrdemo::start_platform(options, "gps_dialogs_demo")) return 65;
    plat::shell_start();
    // Lives until main returns, so it outlasts every form and control created in the block below.
    CActiveScheduler scheduler;
    // The icon set, built once as the program does at start-up.
    gps::Icons icon_set(icons.empty() ? gps::Icons::default_folder() : liba::to_wide(icons));
    skinner::Point wa_origin, wa_size;
    // Only the work area's size is used. It is handed to Properties together with the full screen
    // size.
    skinner::get_work_area(wa_origin, wa_size, false);
    int status = 0;
    {
        // Properties and every form live in this inner block, so they are destroyed before script
        // errors are collected and the shell is stopped.
        skinner::Properties properties(liba::to_wide(skin), skinner::get_screen_size(), wa_size);
        // A language file that fails to load is only reported, and the run goes on.
        if (!lang.empty() && !properties.load_language(liba::to_wide(lang)))
            std::cerr << "gps_dialogs_demo: cannot load language file " << lang << "\n";
        // DialogMarks edits this list in place, so the count printed after the dialog reflects any
        // marks deleted in it.
        gps::Marks marks = sample_marks();
        const std::wstring name = liba::to_wide(form_name);
        using namespace gps::controls;
        if (form_name == "DialogMarks") {
            // The two extra names are the same section names this demo accepts under --form for
            // those dialogs.
            DialogMarks d(nullptr, &properties, name, L"DialogAddMark", L"DialogSelectIcon", &marks, L"Marks");
            d.run();
            std::cout << "marks left: " << marks.count() << "\n";
        } else if (form_name == "DialogFindMark") {
            DialogFindMark d(nullptr, &properties, name, &marks, L"Destination", false, true);
            std::cout << "answer: " << d.run() << "\n";
        } else if (form_name == "DialogAddMark") {
            DialogAddMark d(nullptr, &properties, name, L"DialogSelectIcon", gps::IconId(1, L"pushpin"));
            // Opens the dialog for a new mark at (8.54, 47.37). It prints both the returned answer
            // and the name held by get_mark afterwards.
            const std::wstring r = d.run_new(gps::GPSPoint(8.54, 47.37));
            std::cout << "answer: " << liba::to_narrow(r) << " name: " << d.get_mark().name << "\n";
        } else if (form_name == "DialogSelectIcon") {
            DialogSelectIcon d(nullptr, &properties, name, gps::IconId(1, L"tree"));
            std::cout << "answer: " << d.run().name << "\n";
        } else if (form_name == "GPSSettings") {
            auto driver = FormGPSScanner::run(nullptr, nullptr, &properties, name, nullptr);
            std::cout << "driver: " << (driver ? "yes" : "none") << "\n";
        } else if (form_name == "MessageYesNo" || form_name == "MessageYesNoCancel") {
            // The --form name selects the skin section, so both message forms show the same
            // translated caption and text about "Lakeside cafe".
            skinner::FormMessage m(nullptr, &properties, properties.translate(L"DELETE_LABEL_CAPTION"),
                                   properties.translate(L"DELETE_LABEL_TEXT") + L" \"Lakeside cafe\" ?", name);
            std::cout << "answer: " << liba::to_narrow(skinner::run_message_form(&m)) << "\n";
        } else if (form_name == "MapPanel") {
            gps::DriverNMEA driver;
            LastFix last;
            driver.set_listener(&last);
            if (!nmea.empty()) {
                // A missing or unreadable file leaves bytes empty, so nothing is fed and the fix
                // stays at its default.
                std::ifstream in(nmea, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // Feeds the log in pieces of at most 512 bytes. For example, 1300 bytes go in as
                // 512, 512 and 276.
                for (size_t at = 0; at < bytes.size(); at += 512)
                    driver.receive(bytes.data() + at, static_cast<int32_t>(std::min<size_t>(512, bytes.size() - at)));
            }
            demo::PanelInput input;
            // The fix is copied out of last just below. From here on, positions the driver reports
            // no longer reach last.
            driver.set_listener(nullptr);
            input.driver = &driver;
            input.fix = last.fix;
            const gps::GPSPoint fix = last.fix;
            // Puts the destination 0.03 degrees east and 0.002 north of the fix. Near latitude
            // 47.37, by the FlatView scale, that is about 2260 m east and 222 m north.
            input.destination = gps::GPSPoint(fix.longitude + 0.03, fix.latitude + 0.002);
            // atoi and atof give 0 for text that is not a number.
            input.measure = std::atoi(measure.c_str());
            input.resolution = std::atof(resolution.c_str());
            demo::run_map_panel(&properties, input);
            // Printed after the panel's form has closed, from the same driver the panel read.
            std::cout << "state " << driver.get_state() << " satellites " << driver.get_satellites().size() << "\n";
        } else {
            std::cerr << "gps_dialogs_demo: unknown form " << form_name << "\n";
            status = 64;
        }
    }
    // Any script error replaces the status, even when the form ran normally or the form name was
    // unknown.
    for (const auto& e : plat::headless::script_errors()) {
        std::cerr << "gps_dialogs_demo: script: " << e << "\n";
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    // Stops the shell before the platform, the reverse of the start-up order.
    plat::shell_stop();
    plat::shutdown();
    return status;
}
