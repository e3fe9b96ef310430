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
// system; with a script it runs headless. Besides the platform's script
// commands the program knows:
//   command ID            the main form runs the command id (as a menu would)
//   wait-fixes N [S]      waits, in real time, until N more GPS fixes were heard
//                         (at most S seconds, default 30; a script error else)
//   wait-quiet S          waits, in real time, until no fix came for S seconds
//                         (the receiver went silent; at most a minute)
//   serve [S]             keeps running in real time until the program is
//                         asked to close (at most S seconds, default 60)
//   tap-control NAME      taps the middle of the named control of the form
//                         running now (a dialog's button)
//   zoom-in [N]           the map panel's zoom-in button, N times
//   print                 the fixes heard, the panel shown, the tracks, the
//                         follow setting, the map view, the current track's
//                         level-0 records, the number of marks, whether a
//                         destination is set and the form running over the
//                         main form
// While wait-fixes, wait-quiet and serve run, the program's clock (virtual
// when headless) follows real time, so its timers and the recording's flush
// come due as they would on a device; the script's later steps move on with it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "base/application.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"
#include "gps/comm_port.h"
#include "gps/icons.h"
#include "platform/backend/headless.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell.h"
#include "platform/sys/module.h"
#include "skinner/core/properties.h"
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

bool file_exists(const std::wstring& path) {
    struct stat st {};
    return ::stat(liba::path_expanded_narrow(path).c_str(), &st) == 0;
}

// ---- termination signals: a byte through a pipe to the UI thread ------------

int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
    (void)n;
}

void install_signal_handlers() {
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// Returns the watch's id (0 without the pipe): the watch reaches the form and
// must go with it.
int watch_signals(FormMain& form) {
    if (g_signal_pipe[0] < 0) return 0;
    return plat::add_fd_watch(g_signal_pipe[0], [&form](int fd) {
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0) {}
        liba::log_stream() << L"WinMain termination signal: closing\n";
        if (!form.close_requested()) form.request_close();
    });
}

// ---- the script commands of the program ------------------------------------

// Moves the program's clock on by the real time passed since last (headless:
// the clock is virtual and would otherwise stand still while real input is
// served, so nothing measured on it, such as the recording's flush interval,
// would ever come due).
void follow_real_time(Clock::time_point& last) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
    if (ms <= 0) return;
    plat::headless::real_time_passed(static_cast<uint64_t>(ms));
    last += std::chrono::milliseconds(ms);
}

// Runs what the UI thread has to do, in real time, until done() or the time
// is up; true when done() came first. The program's clock follows real time
// meanwhile.
template <class Done>
bool pump_real_time(double seconds, Done done) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    Clock::time_point last = Clock::now();
    for (;;) {
        follow_real_time(last);
        plat::pump_ready_messages();
        if (done()) return true;
        if (Clock::now() >= end) return false;
        ::poll(nullptr, 0, 10);
    }
}

bool seconds_argument(const std::vector<std::string>& args, size_t index, double fallback, double& out) {
    out = fallback;
    if (args.size() <= index) return true;
    char* end = nullptr;
    out = std::strtod(args[index].c_str(), &end);
    return end != args[index].c_str() && *end == '\0' && out > 0 && out < 3600;
}

using Args = std::vector<std::string>;

// The main form the script's commands reach while it runs; none once it has
// closed. A close handed over before the script's last steps ran leaves them
// pending while the program ends: they find no form then and do nothing.
FormMain* g_script_form = nullptr;

void add_form_command(const char* name, std::function<bool(FormMain&, const Args&)> fn) {
    plat::headless::add_script_command(
        name, [fn = std::move(fn)](const Args& a) { return g_script_form == nullptr || fn(*g_script_form, a); });
}

void add_script_commands() {
    add_form_command("command", [](FormMain& form, const Args& a) {
        if (a.size() != 1) return false;
        form.on_command(liba::to_wide(a[0]));
        return true;
    });
    add_form_command("wait-fixes", [](FormMain& form, const Args& a) {
        double seconds = 0;
        if (a.empty() || a.size() > 2 || !seconds_argument(a, 1, 30.0, seconds)) return false;
        const long wanted = std::strtol(a[0].c_str(), nullptr, 10);
        if (wanted <= 0) return false;
        // Counted from now, so fixes heard before (say, before the track was
        // resumed) do not count however slowly the program started.
        const long start = form.fixes();
        return pump_real_time(seconds, [&] { return form.fixes() - start >= wanted || form.close_requested(); });
    });
    add_form_command("wait-quiet", [](FormMain& form, const Args& a) {
        double quiet = 0;
        if (a.size() != 1 || !seconds_argument(a, 0, 1.0, quiet)) return false;
        long seen = form.fixes();
        Clock::time_point last = Clock::now();
        return pump_real_time(60.0, [&] {
            if (form.fixes() != seen) {
                seen = form.fixes();
                last = Clock::now();
            }
            return Clock::now() - last >= std::chrono::milliseconds(static_cast<long long>(quiet * 1000));
        });
    });
    add_form_command("serve", [](FormMain& form, const Args& a) {
        double seconds = 0;
        if (a.size() > 1 || !seconds_argument(a, 0, 60.0, seconds)) return false;
        pump_real_time(seconds, [&] { return form.close_requested(); });
        return true;
    });
    add_form_command("tap-control", [](FormMain&, const Args& a) {
        skinner::Form* form = skinner::Form::current_modal();
        skinner::Control* c = a.size() == 1 && form ? form->find_child(liba::to_wide(a[0])) : nullptr;
        if (!c) return false;
        const skinner::Point o = form->get_window_origin(), p = c->get_position(), size = c->get_size();
        plat::headless::tap(plat::Point{o.x + p.x + size.x / 2, o.y + p.y + size.y / 2});
        return true;
    });
    add_form_command("zoom-in", [](FormMain& form, const Args& a) {
        const long times = a.empty() ? 1 : std::strtol(a[0].c_str(), nullptr, 10);
        if (a.size() > 1 || times < 1 || times > 20) return false;
        map::PanelMap& panel = form.panel_map();
        for (long i = 0; i < times; ++i) panel.on_click(&panel.zoom_in_button(), skinner::ClickInfo());
        return true;
    });
    add_form_command("print", [](FormMain& form, const Args& a) {
        if (!a.empty()) return false;
        Document* d = Document::instance();
        std::printf("fixes %ld panel %s track %s logging %s background %s follow %s", form.fixes(),
                    form.panel_map().is_visible() ? "map" : "dashboard",
                    d->track() && !d->track()->has_no_points() ? "points" : "empty",
                    d->settings().track_logging ? "on" : "off", d->track_background() ? "yes" : "no",
                    d->settings().follow ? "on" : "off");
        if (map::PluginLibrary* p = form.current_plugin()) {
            const map::Transformation& t = p->transformation;
            std::printf(" plugin %d view %.6f %.6f %g", form.current_index(), t.longitude(), t.latitude(), t.scale());
        }
        const gps::Track* storage = d->track() ? d->track()->storage() : nullptr;
        std::printf(" records %d marks %d destination %s", storage ? storage->count(0) : 0,
                    d->get_marks() ? d->get_marks()->count() : 0,
                    d->settings().get_direction() == gps::Mark() ? "no" : "yes");
        skinner::Form* modal = skinner::Form::current_modal();
        if (modal && modal != &form) std::printf(" form %s", liba::to_narrow(modal->get_section()).c_str());
        std::printf("\n");
        std::fflush(stdout);
        return true;
    });
}

void flush_recording() {
    if (Document* d = Document::instance()) d->flush();
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out;
}

int run(const std::wstring& command_line) {
    // The application object: the scheduler of the UI thread and the single
    // instance. A running instance takes the command line and this one ends.
    // Until this start knows it is the one instance, its log lines go
    // nowhere: starting the log file afresh would wipe the running one's.
    liba::set_log_path(L"/dev/null");
    os::Application application;
    if (application.show_running_instance_open_bracket(command_line, kApplicationName)) return 0;
    if (command_line == L"close") return 0;
    liba::set_log_path(L"");

    auto wait = std::make_unique<skinner::WaitCursor>();
    gps::Icons icons;
    skinner::Properties properties;
    Document document;
    if (!command_line.empty()) {
        store_map_path(command_line);
        document.settings().set_map(
            liba::path_join(Settings::get_plugins_folder(), std::wstring(L"qzr") + plat::kModuleSuffixWide));
    }
    log_stage(L"* DOC '");

    document.set_driver(gps::controls::create_driver(&document.group()));
    log_stage(L"* GPS '");

    skinner::Point origin, work_area;
    skinner::get_work_area(origin, work_area, false);
    properties.load_skin(document.settings().skin, skinner::get_screen_size(), work_area);
    properties.load_language(document.settings().get_language());
    log_stage(L"* PROPERTIES '");

    FormMain form(&properties, !command_line.empty());
    log_stage(L"* FORM '");

    application.show_running_instance_close_bracket();
    wait.reset();
    const int signal_watch = watch_signals(form);
    if (plat::headless::running()) {
        g_script_form = &form;
        add_script_commands();
    }
    liba::log_stream() << L"WinMain cmd_line = '" << command_line << L"' time_launch = '" << elapsed_ms() << L"'\n";
    liba::log_stream().flush();
    document.notify_views(Hint::of(Hint::kMarks));
    liba::set_fatal_pre_exit_hook(flush_recording);
    skinner::Form::do_modal(&form);
    // The program ends: what is still pending must not reach the form.
    g_script_form = nullptr;
    if (signal_watch != 0) plat::remove_fd_watch(signal_watch);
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

    install_signal_handlers();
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
