// skinner_demo --skin S.skin [--lang L.lng] --form NAME [--dialog NAME]
//               [--device PROFILE] [--script FILE] [--backend headless|sdl]
//               [--quit-after MS]
//
// Shows a form from a skin. With a script it runs headless (virtual time)
// and prints every listener call, shell action and script result as a line;
// the script's "shot FILE" commands write PNG shots. Without a script it
// opens an SDL window when a display is there (--backend sdl forces it; with
// SDL_VIDEODRIVER=offscreen it runs without one); --quit-after closes the
// form after that many milliseconds.
//
// Besides the headless commands (tap, key, wait, shot, ...) and the shell's
// (softkey, menubar, menu, titleok, msgbox, sip), the script knows:
//   cmdline TEXT     a second instance hands its command line over
//   bar              print the menu bar or soft keys shown now
//   fullscreen 0|1   the main form's full-screen flag
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/core/device.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "platform/shell/menubar.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

#include "demo_forms.h"

namespace {

int usage() {
    std::cerr << "usage: skinner_demo --skin S.skin [--lang L.lng] --form NAME [--dialog NAME] [--quit-after MS] "
                 "[--device PROFILE] [--script FILE] [--backend headless|sdl]\n";
    return 64;
}

std::string expand_device(const std::string& d) {
    std::string base = d, extra;
    const auto comma = d.find(',');
    if (comma != std::string::npos) {
        base = d.substr(0, comma);
        extra = d.substr(comma);
    }
    struct Alias {
        const char* name;
        const char* profile;
    } aliases[] = {{"ppc-qvga", "pocketpc:240x320@96"},   {"ppc-vga", "pocketpc:480x640@192"},
                   {"ppc-square", "pocketpc:240x240@96"}, {"ppc-landscape", "pocketpc:320x240@96"},
                   {"sp-176", "smartphone:176x220@96"},   {"sp-qvga", "smartphone:240x320@96"}};
    for (const auto& a : aliases)
        if (base == a.name) return a.profile + extra;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Named device shortcuts first, then the platform's own options.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--device") args[i + 1] = expand_device(args[i + 1]);
    plat::Options options;
    std::string error;
    if (!plat::take_options(args, options, &error)) {
        std::cerr << "skinner_demo: " << error << "\n";
        return 64;
    }
    std::string skin, lang, form_name, dialog_name = "FormDialog", quit_after;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return usage();
        const std::string v = args[++i];
        if (a == "--skin")
            skin = v;
        else if (a == "--lang")
            lang = v;
        else if (a == "--form")
            form_name = v;
        else if (a == "--dialog")
            dialog_name = v;
        else if (a == "--quit-after")
            quit_after = v;
        else
            return usage();
    }
    if (skin.empty() || form_name.empty()) return usage();
    if (!options.script.empty() && options.backend == plat::BackendKind::automatic)
        options.backend = plat::BackendKind::headless;
    if (!plat::init(options, &error)) {
        std::cerr << "skinner_demo: " << error << "\n";
        return 65;
    }
    demo::set_output([](const std::string& line) { std::cout << line << "\n" << std::flush; });
    plat::set_shell_trace([](const std::wstring& line) { demo::print("shell " + liba::to_narrow(line)); });

    demo::start_clock();
    plat::shell_start();

    skinner::Point wa_origin, wa_size;
    skinner::get_work_area(wa_origin, wa_size, false);
    skinner::Properties properties(liba::to_wide(skin), skinner::get_screen_size(), wa_size);
    if (!lang.empty() && !properties.load_language(liba::to_wide(lang)))
        std::cerr << "skinner_demo: cannot load language file " << lang << "\n";

    auto form = std::make_unique<demo::DemoForm>(nullptr, &properties, liba::to_wide(form_name),
                                                 liba::to_wide(dialog_name), true);
    demo::print("form " + form_name + " at " + std::to_string(form->get_window_origin().x) + "," +
                std::to_string(form->get_window_origin().y) + " size " + std::to_string(form->get_size().x) + "," +
                std::to_string(form->get_size().y));

    demo::DemoForm* main_form = form.get();
    plat::headless::add_script_command("cmdline", [main_form](const std::vector<std::string>& args) {
        std::string text;
        for (size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + args[i];
        const std::string bytes = liba::encode_utf16le(liba::to_wide(text));
        plat::CopyData cd;
        cd.id = 0;
        cd.size = static_cast<uint32_t>(bytes.size());
        cd.data = bytes.data();
        plat::send_message(main_form->get_window(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd));
        return true;
    });
    plat::headless::add_script_command("bar", [](const std::vector<std::string>&) {
        demo::print(liba::to_narrow(plat::describe_shown_menubar()));
        return true;
    });
    plat::headless::add_script_command("fullscreen", [main_form](const std::vector<std::string>& args) {
        if (args.size() != 1) return false;
        main_form->set_full_screen(args[0] == "1");
        return true;
    });

    if (!quit_after.empty()) main_form->quit_after(std::atoi(quit_after.c_str()));
    skinner::Form::do_modal(main_form);
    demo::print("do_modal returned");
    form.reset();
    int status = 0;
    for (const auto& e : plat::headless::script_errors()) {
        std::cerr << "skinner_demo: script: " << e << "\n";
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
