#pragma once
// Starting the platform: the device profile, the clock and a backend, chosen
// from the command line and the environment.
//
// Options (taken out of the program's arguments by take_options):
//   --device KIND:WxH[@DPI][,os=N]   the device profile (else WAYRUNE_DEVICE)
//   --backend headless|sdl|auto      (else WAYRUNE_BACKEND; auto: SDL when a
//                                     display is there and no script is given)
//   --zoom N                         SDL window zoom (else WAYRUNE_ZOOM)
//   --script FILE                    headless input script (else WAYRUNE_TEST_SCRIPT)
//   --local-time "YYYY-MM-DD hh:mm:ss[.mmm]"   headless: virtual local time
//                                     at start (else WAYRUNE_LOCAL_TIME)
//   --fonts system|test              text engine (SDL: system by default;
//                                     headless: the fixed test font)
// Each takes its value as the next argument or after '='.
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class BackendKind { automatic, headless, sdl };

struct Options {
    BackendKind backend = BackendKind::automatic;
    std::string device;
    std::string local_time;
    std::string script;
    int zoom = 0;
    int fonts = 0;  // 0: the backend's default, 1: system, 2: test font
};

// Removes the options above from args (keeping the rest in order) and fills
// out. False with a reason on a bad or missing value.
bool take_options(std::vector<std::string>& args, Options& out, std::string* error = nullptr);

// Applies the options (environment variables fill what was not given) and
// starts the backend. False with a reason (bad profile, SDL cannot start,
// unreadable script); nothing is started then.
bool init(const Options& options, std::string* error = nullptr);
void shutdown();
BackendKind active_backend();

// The platform options above, one a line, for a program's --help.
const char* options_usage();

// The desktop's request to end the program: the close button of its window
// (or the headless script's "window-close"). A device has no such request;
// its forms' own close requests (WM_CLOSE) are a different thing. A program
// that ends on it the way its own Exit does sets a handler; without one the
// request is WM_CLOSE to the foreground window. The handler runs on the UI
// thread; an empty one removes it.
void set_desktop_close_handler(std::function<void()> handler);
void desktop_close_request();

}  // namespace plat
