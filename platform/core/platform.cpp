// Start-up of the platform from options and environment.
#include "platform/core/platform.h"

#include <cstdlib>

#include "platform/backend/headless.h"
#include "platform/backend/sdl.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/messages.h"
#include "platform/core/queue.h"
#include "platform/core/window.h"
#include "platform/gdi/gdi.h"

namespace plat {
namespace {

// The backend that the last successful init started; shutdown sets it back to automatic, so
// automatic here also means that nothing is running.
BackendKind g_active = BackendKind::automatic;

// The handler lives in a heap object that is never deleted, so a close request made while statics
// are being destroyed still finds it.
std::function<void()>& desktop_close_handler() {
    static auto* h = new std::function<void()>();
    return *h;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Anything other than the three names or an empty string is rejected and leaves out untouched; the
// empty string gives automatic, so an unset WAYRUNE_BACKEND is not an error.
bool parse_backend(const std::string& s, BackendKind& out) {
    if (s == "headless")
        out = BackendKind::headless;
    else if (s == "sdl")
        out = BackendKind::sdl;
    else if (s == "auto" || s.empty())
        out = BackendKind::automatic;
    else
        return false;
    return true;
}

bool parse_zoom(const std::string& s, int& out) {
    // Exactly one digit from 1 to 8 is accepted: "3" gives 3, while "10", "0" and " 3" are
    // rejected.
    if (s.size() != 1 || s[0] < '1' || s[0] > '8') return false;
    out = s[0] - '0';
    return true;
}

}  // namespace

// Works on a copy of out and collects the other arguments in rest, so on any error neither args
// nor out is changed. An option is matched whole or as a prefix that ends in '=', so "--zoomy"
// stays in rest while "--zoom=2" is taken. "--device" and "--local-time" are only checked here;
// the string is kept and init parses it again.
bool take_options(std::vector<std::string>& args, Options& out, std::string* error) {
    static const char* names[] = {"--device", "--backend", "--zoom", "--script", "--local-time", "--fonts"};
    std::vector<std::string> rest;
    Options o = out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string name, value;
        bool ours = false;
        for (const char* n : names) {
            std::string ns = n;
            if (a == ns) {
                // A bare option that is the last argument has no value to take.
                if (i + 1 >= args.size()) {
                    if (error) *error = ns + " needs a value";
                    return false;
                }
                name = ns;
                value = args[++i];
                ours = true;
            } else if (a.rfind(ns + "=", 0) == 0) {
                name = ns;
                value = a.substr(ns.size() + 1);
                ours = true;
            }
            if (ours) break;
        }
        if (!ours) {
            rest.push_back(a);
            continue;
        }
        bool ok = true;
        if (name == "--device") {
            DeviceProfile p;
            ok = parse_device_profile(value, p, error);
            o.device = value;
        } else if (name == "--backend") {
            ok = parse_backend(value, o.backend);
            if (!ok && error) *error = "--backend takes headless, sdl or auto";
        } else if (name == "--zoom") {
            ok = parse_zoom(value, o.zoom);
            if (!ok && error) *error = "--zoom takes 1..8";
        } else if (name == "--script") {
            o.script = value;
            ok = !value.empty();
            if (!ok && error) *error = "--script needs a file";
        } else if (name == "--local-time") {
            LocalTime t;
            ok = parse_local_time(value, t);
            o.local_time = value;
            if (!ok && error) *error = "--local-time takes \"YYYY-MM-DD hh:mm:ss[.mmm]\"";
        } else if (name == "--fonts") {
            // Only "system" (1) and "test" (2) are accepted; 0 means the backend picks its
            // default.
            o.fonts = value == "system" ? 1 : value == "test" ? 2 : 0;
            ok = o.fonts != 0;
            if (!ok && error) *error = "--fonts takes system or test";
        }
        if (!ok) return false;
    }
    args.swap(rest);
    out = o;
    return true;
}

// The environment fills only the fields the options left at their defaults, and every check runs
// before shutdown, so a bad profile, time or variable leaves a running backend as it was. Once
// shutdown has run, a failure to start SDL or to load the script leaves nothing running and the
// active backend as automatic.
bool init(const Options& given, std::string* error) {
    Options o = given;
    if (o.device.empty()) o.device = env("WAYRUNE_DEVICE");
    if (o.backend == BackendKind::automatic && !parse_backend(env("WAYRUNE_BACKEND"), o.backend)) {
        if (error) *error = "WAYRUNE_BACKEND takes headless, sdl or auto";
        return false;
    }
    if (o.script.empty()) o.script = env("WAYRUNE_TEST_SCRIPT");
    if (o.local_time.empty()) o.local_time = env("WAYRUNE_LOCAL_TIME");
    // WAYRUNE_ZOOM is read only when no zoom was given; if it is unset, zoom stays 0.
    if (o.zoom == 0 && !env("WAYRUNE_ZOOM").empty() && !parse_zoom(env("WAYRUNE_ZOOM"), o.zoom)) {
        if (error) *error = "WAYRUNE_ZOOM takes 1..8";
        return false;
    }
    DeviceProfile profile;
    if (!o.device.empty() && !parse_device_profile(o.device, profile, error)) return false;
    LocalTime start{};
    if (!o.local_time.empty() && !parse_local_time(o.local_time, start)) {
        if (error) *error = "bad local time \"" + o.local_time + "\"";
        return false;
    }
    // Example: with DISPLAY=":0" and no script the choice is SDL; the same display with --script
    // chooses headless.
    if (o.backend == BackendKind::automatic) {
        bool display = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty() || !env("SDL_VIDEODRIVER").empty();
        o.backend = (display && o.script.empty()) ? BackendKind::sdl : BackendKind::headless;
    }
    shutdown();
    set_device_profile(profile);
    if (o.backend == BackendKind::sdl) {
        sdl::SdlOptions so;
        so.zoom = o.zoom;
        if (!sdl::start(so, error)) return false;
        // The fonts value is read per backend. With 0, SDL uses the system engine and headless
        // uses the fixed test font.
        set_text_engine(o.fonts == 2 ? TextEngine::fixed : TextEngine::system);
    } else {
        headless::start();
        set_text_engine(o.fonts == 1 ? TextEngine::system : TextEngine::fixed);
        // The virtual start time is applied only to headless; under SDL the parsed time is not
        // used.
        if (!o.local_time.empty()) set_virtual_local_time(start);
        if (!o.script.empty() && !headless::load_script_file(o.script, error)) {
            headless::stop();
            return false;
        }
    }
    g_active = o.backend;
    return true;
}

void shutdown() {
    if (sdl::running()) sdl::stop();
    if (headless::running()) headless::stop();
    g_active = BackendKind::automatic;
}

BackendKind active_backend() { return g_active; }

const char* options_usage() {
    return "  --backend sdl|headless|auto        the window system (else WAYRUNE_BACKEND; auto: a window\n"
           "                                     when DISPLAY or WAYLAND_DISPLAY is set and no script is given)\n"
           "  --device KIND:WxH[@DPI][,os=N]     the device: pocketpc or smartphone, its screen (else\n"
           "                                     WAYRUNE_DEVICE; named sizes such as 240x320, 176x220, vga)\n"
           "  --script FILE                      run headless through a script (else WAYRUNE_TEST_SCRIPT)\n"
           "  --zoom 1..8                        the window's zoom (else WAYRUNE_ZOOM)\n"
           "  --fonts system|test                the text engine\n"
           "  --local-time \"YYYY-MM-DD hh:mm:ss\"  headless: the local time at the start\n";
}

void set_desktop_close_handler(std::function<void()> handler) { desktop_close_handler() = std::move(handler); }

// A set handler takes over the request entirely; with no handler the request becomes a posted
// WM_CLOSE to the foreground window, and nothing happens if there is none.
void desktop_close_request() {
    if (desktop_close_handler()) {
        desktop_close_handler()();
        return;
    }
    if (Window w = foreground_window()) post_message(w, WM_CLOSE, 0, 0);
}

}  // namespace plat
