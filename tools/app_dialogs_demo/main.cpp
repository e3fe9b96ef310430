// app_dialogs_demo --skin S.skin [--lang L.lng] --form NAME [--folder DIR]
//                  [--sample-folder DIR] [--extension EXT]... [--select NAME]
//                  [--device PROFILE] [--script FILE] [--backend headless|sdl]
//
// Shows one of the program's dialogs on a skin: FileExplorerDialog (the
// skinned file browser in --folder, listing the files of the --extension
// given, every file without one, the file --select NAME selected),
// PluginBrowser (the browser as the Smartphone map plug-in opens it: "Load
// QZR", qzr files), FormAbout (the About form; its logos and
// portal.txt are read from the program folder, WAYRUNE_APP_PATH), Replace
// (the question before a file is replaced), or the whole file dialog of the
// program, Save or Open (the browser on a Smartphone, the system's dialog
// elsewhere, with the KMZ filter). --sample-folder DIR first fills DIR with
// a few folders and files of each kind and starts there. With a script it
// runs headless; the script's "shot FILE" writes PNG shots. Prints the
// answer when the dialog ends.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/demo_args.h"
#include "app/dialogs/about_form.h"
#include "app/dialogs/file_dialog.h"
#include "app/file_browser/explorer_dialog.h"
#include "base/active.h"
#include "base/path.h"
#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/core/platform.h"
#include "platform/shell/shell.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace {

int usage() {
    std::cerr << "usage: app_dialogs_demo --skin S.skin [--lang L.lng] --form "
                 "FileExplorerDialog|PluginBrowser|FormAbout|Replace|Save|Open [--folder DIR] [--sample-folder DIR] "
                 "[--extension EXT]... [--select NAME] [--device PROFILE] [--script FILE] [--backend headless|sdl]\n";
    return 64;
}

// A folder with an entry of each kind the browser tells apart, and a name
// too long for the list.
bool make_sample_folder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* folder : {"Maps", "Tracks", "archive"}) fs::create_directories(fs::path(dir) / folder, ec);
    for (const char* file : {"holiday-2023.kmz", "Morning run.KMZ", "lake.kml", "town.qzr", "photo.jpg", "notes.txt",
                             "waypoints-from-the-long-weekend-in-the-mountains.kmz", "beep.wav"})
        std::ofstream(fs::path(dir) / file) << "sample\n";
    return fs::is_directory(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    wrdemo::CommandLine cl;
    switch (wrdemo::read_command_line(
        argc, argv, "app_dialogs_demo",
        {"--skin", "--lang", "--form", "--folder", "--sample-folder", "--select", "--extension"}, cl)) {
        case wrdemo::Read::platform_error: return 64;
        case wrdemo::Read::usage: return usage();
        case wrdemo::Read::ok: break;
    }
    const std::string skin = cl.get("--skin"), lang = cl.get("--lang"), form_name = cl.get("--form"),
                      select = cl.get("--select");
    std::string folder = cl.get("--folder");
    // A sample folder is made here and shown in place of --folder.
    if (const std::string sample = cl.get("--sample-folder"); !sample.empty()) {
        if (!make_sample_folder(sample)) {
            std::cerr << "app_dialogs_demo: cannot make " << sample << "\n";
            return 65;
        }
        folder = sample;
    }
    std::vector<std::wstring> extensions;
    for (const std::string& e : cl.values["--extension"]) extensions.push_back(liba::to_wide(e));
    plat::Options& options = cl.platform;
    if (skin.empty() || form_name.empty()) return usage();
    if (!wrdemo::start_platform(options, "app_dialogs_demo")) return 65;
    plat::shell_start();
    CActiveScheduler scheduler;
    skinner::Point wa_origin, wa_size;
    skinner::get_work_area(wa_origin, wa_size, false);
    int status = 0;
    {
        skinner::Properties properties(liba::to_wide(skin), skinner::get_screen_size(), wa_size);
        if (!lang.empty() && !properties.load_language(liba::to_wide(lang)))
            std::cerr << "app_dialogs_demo: cannot load language file " << lang << "\n";
        const std::wstring wfolder = liba::to_wide(folder);
        std::wstring answer;
        if (form_name == "FileExplorerDialog" || form_name == "PluginBrowser") {
            const bool plugin = form_name == "PluginBrowser";
            file_browser::FileExplorerDialog dialog(
                nullptr, &properties, plugin ? L"Load QZR" : properties.translate(L"mitTrackExport") + L" KMZ");
            if (plugin) dialog.files().add_extension(L"qzr");
            for (const std::wstring& e : extensions) dialog.files().add_extension(e);
            if (select.empty())
                dialog.files().set_directory(wfolder);
            else
                dialog.files().select_path(liba::path_join(wfolder, liba::to_wide(select)), true);
            answer = dialog.run();
        } else if (form_name == "FormAbout") {
            dialogs::FormAbout about(nullptr, &properties, L"FormAbout", L"Wayrune v1.11");
            skinner::Form::do_modal(&about);
        } else if (form_name == "Replace") {
            skinner::FormMessage question(
                nullptr, &properties, properties.translate(L"REPLACE_FILE_CAPTION"),
                L"\"waypoints from the long weekend.kmz\" " + properties.translate(L"REPLACE_FILE_TEXT"),
                L"MessageYesNo");
            answer = skinner::run_message_form(&question);
        } else if (form_name == "Save" || form_name == "Open") {
            dialogs::FileRequest request;
            request.properties = &properties;
            request.save = form_name == "Save";
            request.title = properties.translate(request.save ? L"mitTrackExport" : L"mitTrackImport") + L" KMZ";
            request.filters = {{L"Google Earth ( *.kmz )", L"*.kmz"}};
            request.preselected = L"Google Earth ( *.kmz )";
            request.folder = wfolder;
            request.smartphone = skinner::is_smartphone();
            answer = dialogs::ask_file_path(request);
        } else {
            std::cerr << "app_dialogs_demo: unknown form " << form_name << "\n";
            status = 64;
        }
        if (status == 0) std::cout << "answer: " << liba::to_narrow(answer) << "\n";
    }
    for (const auto& e : plat::headless::script_errors()) {
        std::cerr << "app_dialogs_demo: script: " << e << "\n";
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
