/*
 * Runs the splash window that covers the main program's start. start refuses to run when another
 * launcher is found, first by a window in this process and then through the named lock. It then
 * picks and loads the splash picture, opens a centred popup window that carries `this` as its user
 * data, starts the program and sets two timers. run pumps messages until WM_DESTROY of the current
 * window posts a quit. window_proc routes paint and timer messages back to the object, and the
 * destructor takes down the window, the channel listener and the picture.
 */
#include "launcher/launcher.h"

#include <cstdio>

#include "base/path.h"
#include "base/text.h"
#include "launcher/splash.h"
#include "platform/codec/picture.h"
#include "platform/core/instance.h"
#include "platform/core/queue.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/program.h"
#include "skinner/core/canvas.h"
#include "skinner/core/screen.h"
#include "util/utf.h"

namespace launcher {
namespace {

// How long a look-up waits for the other process's answer: the main program
// answers from its message loop, which may be busy while it starts.
constexpr int kLookupTimeoutMs = 500;

// Diagnostics go to stderr with a fixed prefix; they do not stop the launch.
void note(const std::string& text) { std::fprintf(stderr, "launcher: %s\n", text.c_str()); }

}  // namespace

Services system_services() {
    Services s;
    // This looks first in this process, then asks other processes over the single-instance channel
    // with a 500 ms wait. A timeout or any answer other than found counts as absent.
    s.main_window_exists = [] {
        return static_cast<bool>(plat::find_window(kMainWindowClass, kProgramName)) ||
               plat::instance_find_window(kMainWindowClass, kMainWindowClass, kProgramName, false, kLookupTimeoutMs) ==
                   plat::WindowLookup::found;
    };
    // The look-up's result is ignored; start returns false either way.
    s.raise_other_launcher = [] {
        plat::instance_find_window(kLauncherClass, kLauncherClass, kProgramName, true, kLookupTimeoutMs);
    };
    s.start_program = [](const std::string& path, const std::vector<std::string>& arguments, std::string* error) {
        return plat::start_program(path, arguments, error);
    };
    return s;
}

Launcher::Launcher(Services services) : services_(std::move(services)) {}

// This never waits for the child: collect_child only reaps it if it has already ended.
Launcher::~Launcher() {
    close_window();
    if (listening_) plat::instance_stop_listening();
    if (splash_) plat::delete_object(splash_);
    collect_child();
}

bool Launcher::start(const std::vector<std::string>& arguments, int show_command) {
    // A launcher of this process, then one of another process.
    if (plat::Window other = plat::find_window(kLauncherClass, kProgramName)) {
        plat::set_foreground_window(other);
        plat::bring_window_to_top(other);
        return false;
    }
    // lock_ lives as long as the Launcher, so the lock stays held for the whole splash.
    lock_ = std::make_unique<plat::NamedMutex>(kLauncherClass);
    if (!lock_->ok()) {
        // Without the lock file the rule cannot be kept; starting is better
        // than never starting.
        note("no single-instance lock: " + lock_->error());
    } else if (!lock_->try_lock()) {
        // start_error_ stays empty here, so main exits with 0 rather than 1.
        if (services_.raise_other_launcher) services_.raise_other_launcher();
        return false;
    }

    // This also fails with start_error_ empty, so nothing is started and the exit code is 0.
    if (!plat::register_class(plat::WindowClass{kLauncherClass, window_proc, plat::CS_VREDRAW | plat::CS_HREDRAW}))
        return false;

    const skinner::Point screen = skinner::get_screen_size();
    const int index = splash_index(screen.x, screen.y);
    const std::string picture = liba::path_expanded_narrow(L"%app_path%/splash_" + std::to_wstring(index) + L".bmp");
    std::string why;
    splash_ = plat::load_picture_file(picture, &why);
    // Without a picture the width and height stay 0, and the window is created with zero size at
    // the screen's centre.
    if (splash_) {
        width_ = splash_->width();
        height_ = splash_->height();
    } else {
        note("no splash picture " + picture + ": " + why);
    }
    const std::string program = liba::path_expanded_narrow(std::wstring(L"%app_path%/") + kProgramName);

    plat::WindowDesc desc;
    desc.class_name = kLauncherClass;
    desc.title = kProgramName;
    desc.style = plat::WS_POPUP;
    // Centred; a picture larger than the screen hangs over its edges.
    desc.x = (screen.x - width_) / 2;
    desc.y = (screen.y - height_) / 2;
    desc.width = width_;
    desc.height = height_;
    window_ = plat::create_window(desc);
    if (!window_) return false;
    // Messages that arrive before this line find no user data; window_proc copes with a null self.
    plat::set_user_data(window_, this);
    // listening_ records whether the destructor must stop listening.
    listening_ = plat::instance_listen(kLauncherClass, &why);
    if (!listening_) note("a second start cannot raise this splash: " + why);
    plat::show_window(window_, show_command);
    plat::update_window(window_);

    // The program is started only after the splash is painted, so the splash is visible while the
    // program starts.
    child_ = services_.start_program(program, arguments, &start_error_);
    if (child_ < 0) {
        // Nothing will come: say why and take the splash down now instead of
        // leaving it up for the whole time limit.
        if (start_error_.empty()) start_error_ = "cannot start " + program;
        note(start_error_);
        // Closing before any loop runs: close_window clears window_ first, so its WM_DESTROY posts
        // no quit.
        close_window();
        return false;
    }
    // The 20 s limit timer and the 5 s look timer both keep running until the window closes.
    plat::set_timer(window_, kLimitTimer, kLimitMs);
    plat::set_timer(window_, kLookTimer, kLookMs);
    return true;
}

int Launcher::run() {
    plat::Message msg;
    // get_message is false once the quit arrives, and msg.wparam then holds the quit code.
    while (plat::get_message(msg)) {
        plat::translate_message(msg);
        plat::dispatch_message(msg);
    }
    collect_child();
    return static_cast<int>(msg.wparam);
}

void Launcher::close_window() {
    // Forgotten first, so its WM_DESTROY posts no quit for a loop that never runs.
    const plat::Window w = window_;
    window_ = plat::Window{};
    if (plat::is_window(w)) plat::destroy_window(w);
}

void Launcher::collect_child() {
    // A child that is still running keeps its id. Once it is reaped, -1 makes later calls skip it.
    if (child_ > 0 && plat::reap_program(child_) != plat::ProgramState::running) child_ = -1;
}

void Launcher::paint() {
    plat::PaintInfo info;
    // When begin_paint fails, end_paint is not called.
    if (!plat::begin_paint(window_, info)) return;
    if (plat::Dc* dc = plat::create_surface_dc(info.surface)) {
        skinner::HDCSelector picture(dc, splash_);
        // The picture is copied only when the selector yields a DC.
        if (picture.dc()) plat::bit_blt(dc, 0, 0, width_, height_, picture.dc(), 0, 0, plat::SRCCOPY);
        plat::delete_dc(dc);
    }
    plat::end_paint(window_, info);
}

void Launcher::on_timer(uintptr_t id) {
    // The child is collected on every tick of either timer.
    collect_child();
    // The limit timer always closes the window. The look timer closes it only when the service
    // exists and finds the main window. The close goes through the queue, not directly.
    if (id == kLimitTimer || (id == kLookTimer && services_.main_window_exists && services_.main_window_exists()))
        plat::post_message(window_, plat::WM_CLOSE, 0, 0);
}

plat::LResult Launcher::window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
    // self is null for messages that come before set_user_data.
    auto* self = static_cast<Launcher*>(plat::user_data(w));
    switch (message) {
        case plat::WM_DESTROY:
            // The window_ == w test keeps a window already dropped by close_window from ending the
            // loop.
            if (self && self->window_ == w) plat::post_quit_message(0);
            return 0;
        case plat::WM_PAINT:
            // Without an object the window is simply validated, so the paint request is cleared.
            if (self)
                self->paint();
            else
                plat::validate_rect(w, nullptr);
            return 0;
        case plat::WM_TIMER:
            if (self) self->on_timer(static_cast<uintptr_t>(wp));
            return 0;
        default: return plat::def_window_proc(w, message, wp, lp);
    }
}

}  // namespace launcher
