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
    std::vector<std::string> args(argv + 1, argv + argc);
    plat::Options options;
    std::string error;
    if (!plat::take_options(args, options, &error)) {
        std::cerr << "app_dialogs_demo: " << error << "\n";
        return 64;
    }
    std::string skin, lang, form_name, folder, select;
    std::vector<std::wstring> extensions;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return usage();
        const std::string& a = args[i];
        const std::string v = args[++i];
        if (a == "--skin") {
            skin = v;
        } else if (a == "--lang") {
            lang = v;
        } else if (a == "--form") {
            form_name = v;
        } else if (a == "--folder") {
            folder = v;
        } else if (a == "--sample-folder") {
            if (!make_sample_folder(v)) {
                std::cerr << "app_dialogs_demo: cannot make " << v << "\n";
                return 65;
            }
            folder = v;
        } else if (a == "--select") {
            select = v;
        } else if (a == "--extension") {
            extensions.push_back(liba::to_wide(v));
        } else {
            return usage();
        }
    }
    if (skin.empty() || form_name.empty()) return usage();
    if (!options.script.empty() && options.backend == plat::BackendKind::automatic)
        options.backend = plat::BackendKind::headless;
    if (!plat::init(options, &error)) {
        std::cerr << "app_dialogs_demo: " << error << "\n";
        return 65;
    }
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
