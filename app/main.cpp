// Wayrune: the GPS navigation program.
//
//   Wayrune [platform options] [close | MAP_FILE]
//
// Starts the program: checks that the two default map plug-ins are installed,
// hands the command line to a running instance (and ends) when there is one,
// builds the icon set, the skin and language holder, the Document (settings,
// marks, tracks), the GPS driver on the saved port and the main form, and
// runs the main form until "mitExit" or a "close" from a second start. A
// termination signal (SIGTERM, SIGINT, SIGHUP) ends it the same way, so the
// recording reaches the disk.
//
// Platform options (--backend, --device, --script ...) choose the window
// system; with a script it runs headless, and the script may use the
// program's own commands besides the platform's (app/main_form/
// script_commands.h).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "app/main_form/script_commands.h"
#include "app/main_form/termination_signals.h"
#include "base/application.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"
#include "gps/receiver/comm_port.h"
#include "platform/backend/headless.h"
#include "platform/core/instance.h"
#include "platform/core/platform.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell.h"
#include "platform/sys/module.h"
#include "skinner/core/screen.h"

namespace {

const wchar_t* const kApplicationName = L"Wayrune";

using Clock = std::chrono::steady_clock;
Clock::time_point g_start;

long long elapsed_ms() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count(); }

void log_stage(const wchar_t* stage) {
    liba::log_stream() << stage << elapsed_ms() << L"'\n";
    liba::log_stream().flush();
}

bool file_exists(const std::wstring& path) { return os::path_exists(path); }

// The fatal report's last step: a plain function, run from wherever the
// report came, so it reaches the run's one Document the only way it can.
void flush_recording() {
    if (Document* d = Document::instance()) d->flush();
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out;
}

void print_usage() {
    std::cout << "usage: Wayrune [platform options] [close | MAP_FILE]\n"
                 "  MAP_FILE   open this map in the qzr map plug-in\n"
                 "  close      end the running Wayrune as its Menu > Exit does\n"
                 "Only one Wayrune runs: a second start hands its command line (a map, close,\n"
                 "or nothing: the running one comes to the front) to the running one and ends.\n"
                 "Platform options:\n"
              << plat::options_usage()
              << "With no display (DISPLAY and WAYLAND_DISPLAY unset) Wayrune runs only headless,\n"
                 "through a script: --backend headless --script FILE.\n";
}

// Exit status of a start that has nothing to show on and nothing to run.
constexpr int kNoDisplay = 69;

int run(const std::wstring& command_line) {
    // The application object: the scheduler of the UI thread and the single
    // instance. A running instance takes the command line and this one ends.
    // Until this start knows it is the one instance, its log lines go
    // nowhere: starting the log file afresh would wipe the running one's.
    liba::set_log_path(L"/dev/null");
    os::Application application;
    if (application.show_running_instance_open_bracket(command_line, kApplicationName))
        return application.start_refused() ? 1 : 0;
    if (command_line == L"close") return 0;
    // Headless without a script there is nobody to see or drive the program:
    // it would run for ever, holding the single-instance guard. A start with
    // no display says so and ends (a hand-over or "close" above needs none).
    if (plat::headless::running() && !plat::headless::script_pending()) {
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        std::cerr << (display ? "Wayrune: the headless backend was chosen, but no script was given to run.\n"
                              : "Wayrune: there is no display (DISPLAY and WAYLAND_DISPLAY are unset).\n")
                  << "Run it in a desktop session, or headless through a script: "
                     "Wayrune --backend headless --script FILE (see Wayrune --help).\n";
        return kNoDisplay;
    }
    liba::set_log_path(L"");

    auto wait = std::make_unique<skinner::WaitCursor>();
    Program program;
    Document& document = program.document();
    if (!command_line.empty()) {
        store_map_path(command_line);
        document.settings().set_map(
            liba::path_join(Settings::get_plugins_folder(), std::wstring(L"qzr") + plat::kModuleSuffixWide));
    }
    log_stage(L"* DOC '");

    document.set_driver(gps::controls::create_driver(&document.group()));
    log_stage(L"* GPS '");

    program.load_look();
    log_stage(L"* PROPERTIES '");

    FormMain& form = program.open_main_form(!command_line.empty());
    log_stage(L"* FORM '");

    application.show_running_instance_close_bracket();
    wait.reset();
    {
        const TerminationWatch signals(form);
        std::unique_ptr<ScriptCommands> script;
        if (plat::headless::running()) script = std::make_unique<ScriptCommands>(form);
        liba::log_stream() << L"WinMain cmd_line = '" << command_line << L"' time_launch = '" << elapsed_ms() << L"'\n";
        liba::log_stream().flush();
        document.notify_views(Hint::of(Hint::kMarks));
        liba::set_fatal_pre_exit_hook(flush_recording);
        skinner::Form::do_modal(&form);
        // The program ends: what is still pending must not reach the form,
        // and a later start waits for this copy's end (however its loop
        // ended) instead of finding its channel gone while it still holds
        // the running lock.
        plat::instance_end_serving(application.window_class_name());
    }
    liba::set_fatal_pre_exit_hook(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_start = Clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    plat::Options options;
    std::string error;
    if (!plat::take_options(args, options, &error)) {
        std::cerr << "Wayrune: " << error << "\n";
        return 64;
    }
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            print_usage();
            return 0;
        }
    if (!options.script.empty() && options.backend == plat::BackendKind::automatic)
        options.backend = plat::BackendKind::headless;

    const std::wstring plugins = Settings::get_plugins_folder();
    const bool complete = file_exists(liba::path_join(plugins, std::wstring(L"none") + plat::kModuleSuffixWide)) &&
                          file_exists(liba::path_join(plugins, std::wstring(L"qzr") + plat::kModuleSuffixWide));
    std::string text = join(args);
    // A map path is handed to a running instance, which has a folder of its
    // own: it goes as an absolute path.
    if (!text.empty() && text != "close" && text[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) text = std::string(cwd) + "/" + text;
    }
    const std::wstring command_line = liba::to_wide(text);

    install_termination_signals();
    if (!plat::init(options, &error)) {
        std::cerr << "Wayrune: " << error << "\n";
        return 65;
    }
    plat::shell_start();
    int status = 0;
    if (!complete) {
        std::cerr << "Wayrune: Error: One of default component is absent!\n";
        plat::message_box(plat::Window{}, L"One of default component is absent!", L"Error", plat::MB_OK);
    } else {
        status = run(command_line);
    }
    for (const auto& e : plat::headless::script_errors()) {
        std::cerr << "Wayrune: script: " << e << "\n";
        status = plat::headless::QUIT_SCRIPT_ERROR;
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
