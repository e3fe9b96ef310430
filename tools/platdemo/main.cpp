// platdemo: a main window and an owned dialog. Each tap is counted and moves
// a marker; a one-second timer counts ticks. Runs on either backend:
//   platdemo [--backend headless|sdl] [--device ...] [--script FILE]
//            [--shot FILE] [--exit-after MS]
// It prints "backend=... taps=N ticks=N " when it ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/headless.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "platform/core/window.h"

using namespace plat;

namespace {

// Each left-button press in either window adds one here, because one window procedure serves both
// windows and shares these counters.
int g_taps = 0;
// Counts every WM_TIMER message without looking at the timer id, so the firings of the exit timer
// (id 2) are counted along with the one-second timer.
int g_ticks = 0;
// Zero means no deadline. Otherwise main sets it to now_ms() plus the --exit-after value.
uint64_t g_exit_at = 0;
// Lets the shared procedure tell the main window from the dialog, both for its colour and for what
// WM_CLOSE does.
Window g_main;

void fill(const PaintInfo& p, const Rect& r, uint32_t colour) {
    // Clipping to the update rectangle keeps the writes inside the area that begin_paint reported.
    // When the two rectangles do not overlap, both loops are skipped.
    Rect c = intersect(r, p.update);
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) p.surface.row(y)[x] = colour;
}

LResult demo_proc(Window w, uint32_t m, WParam wp, LParam lp) {
    switch (m) {
        case WM_PAINT: {
            PaintInfo p;
            begin_paint(w, p);
            bool is_main = w == g_main;
            fill(p, client_rect(w), is_main ? rgb(40, 60, 200) : rgb(40, 180, 60));
            // One small square per tap and per ten ticks, so a shot shows progress.
            for (int i = 0; i < g_taps && i < 20; ++i) fill(p, make_rect(4 + i * 8, 4, 6, 6), rgb(255, 255, 255));
            // Yellow squares go in the second row, one per ten ticks, up to 20. For example, 35
            // ticks draws 3 squares.
            for (int i = 0; i < g_ticks / 10 && i < 20; ++i) fill(p, make_rect(4 + i * 8, 14, 6, 6), rgb(255, 220, 0));
            end_paint(w, p);
            return 0;
        }
        case WM_LBUTTONDOWN:
            ++g_taps;
            // Every window is invalidated because both draw the same tap squares.
            for (Window x : windows_in_z_order()) invalidate_rect(x, nullptr);
            return 0;
        case WM_TIMER:
            ++g_ticks;
            // The drawing changes only when g_ticks reaches a multiple of ten, so repaints happen
            // only then.
            if (g_ticks % 10 == 0)
                for (Window x : windows_in_z_order()) invalidate_rect(x, nullptr);
            // The deadline is checked on every timer message, so whichever timer arrives first
            // after g_exit_at ends the loop.
            if (g_exit_at && now_ms() >= g_exit_at) post_quit_message(0);
            return 0;
        case WM_CLOSE:
            // Closing the dialog only destroys it. Closing the main window also ends the message
            // loop.
            if (w == g_main) post_quit_message(0);
            destroy_window(w);
            return 0;
        default: return def_window_proc(w, m, wp, lp);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!take_options(args, options, &error)) {
        std::fprintf(stderr, "platdemo: %s\n", error.c_str());
        return 2;
    }
    std::string shot;
    uint32_t exit_after = 0;
    // Whatever take_options leaves in args must be a --shot or --exit-after pair. Anything else,
    // including a flag with no value after it, ends the run with status 2.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--shot" && i + 1 < args.size())
            shot = args[++i];
        else if (args[i] == "--exit-after" && i + 1 < args.size())
            exit_after = static_cast<uint32_t>(std::atoi(args[++i].c_str()));
        else {
            std::fprintf(stderr, "platdemo: unknown argument %s\n", args[i].c_str());
            return 2;
        }
    }
    // The script names its screenshot "$SHOT"; the test passes the real path.
    if (!shot.empty()) setenv("SHOT", shot.c_str(), 1);
    if (!options.script.empty() && !shot.empty()) {
        // The script's "shot" command takes exactly one argument. A literal "$SHOT" is swapped for
        // the path from the environment, and any other argument is used as it is.
        headless::add_script_command("shot", [](const std::vector<std::string>& a) {
            const char* target = std::getenv("SHOT");
            return a.size() == 1 && headless::shot(a[0] == "$SHOT" && target ? target : a[0]);
        });
    }
    if (!init(options, &error)) {
        std::fprintf(stderr, "platdemo: %s\n", error.c_str());
        return 2;
    }
    register_class(WindowClass{L"PlatDemo", demo_proc, CS_DBLCLKS});
    WindowDesc d;
    d.class_name = L"PlatDemo";
    d.title = L"platdemo";
    d.style = WS_VISIBLE;
    // The dialog reuses this description with an owner set, and is centred at half the screen's
    // width and height.
    g_main = create_window(d);
    Rect s = screen_rect();
    d.title = L"dialog";
    d.owner = g_main;
    d.x = s.width() / 4;
    d.y = s.height() / 4;
    d.width = s.width() / 2;
    d.height = s.height() / 2;
    create_window(d);
    set_timer(g_main, 1, 1000);
    if (exit_after) {
        g_exit_at = now_ms() + exit_after;
        // A second timer wakes the loop at the deadline, so the check in demo_proc runs on time.
        set_timer(g_main, 2, exit_after);
    }
    Message m;
    while (get_message(m)) {
        translate_message(m);
        dispatch_message(m);
    }
    // The quit message's wparam becomes the exit status, with QUIT_IDLE reported as 0.
    int code = static_cast<int>(m.wparam);
    if (code == QUIT_IDLE) code = 0;
    std::printf("backend=%s taps=%d ticks=%d \n", active_backend() == BackendKind::sdl ? "sdl" : "headless", g_taps,
                g_ticks);
    shutdown();
    return code;
}
