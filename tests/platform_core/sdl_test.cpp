// The SDL backend under the offscreen driver: the window shows the composed
// screen at its zoom, SDL input reaches the windows, posts wake the queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/backend/sdl.h"
#include "platform/backend/sdl_module.h"
#include "platform/core/backend.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/platform.h"
#include "recorder.h"

using namespace plat;
using namespace test_support;

namespace {

LResult red_proc(Window w, uint32_t m, WParam wp, LParam lp) {
    if (m == WM_PAINT) {
        PaintInfo p;
        begin_paint(w, p);
        for (int y = p.update.top; y < p.update.bottom; ++y)
            for (int x = p.update.left; x < p.update.right; ++x) p.surface.row(y)[x] = 0xFF0000;
        end_paint(w, p);
        return 0;
    }
    return recording_proc(w, m, wp, lp);
}

// Dispatches until a message of the id arrives for w, or a 3-second guard timer fires.
bool wait_for(Window w, uint32_t id) {
    set_timer(w, 0x5AFE, 3000);
    Message m;
    bool found = false;
    while (!found && get_message(m)) {
        if (m.message == WM_TIMER && m.wparam == 0x5AFE) break;
        found = m.window == w && m.message == id;
        dispatch_message(m);
    }
    kill_timer(w, 0x5AFE);
    return found;
}

TEST(Sdl, OffscreenWindowShowsTheScreenAndTakesInput) {
    fresh_start();
    setenv("SDL_VIDEODRIVER", WR_SDL_TEST_DRIVER, 0);  // offscreen, or dummy under the sanitizers
    std::vector<std::string> args = {"prog", "--backend", "sdl", "--zoom=2", "--device", "pocketpc:240x320", "map.qzr"};
    Options o;
    std::string error;
    ASSERT_TRUE(take_options(args, o, &error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"prog", "map.qzr"}));
    ASSERT_TRUE(init(o, &error)) << error;
    EXPECT_EQ(active_backend(), BackendKind::sdl);
    EXPECT_FALSE(clock_is_virtual());
    EXPECT_EQ(sdl::zoom(), 2);

    register_class(WindowClass{L"Red", red_proc, 0});
    WindowDesc d;
    d.class_name = L"Red";
    d.style = WS_VISIBLE;
    d.x = 10;
    d.y = 10;
    d.width = 50;
    d.height = 50;
    Window w = create_window(d);
    pump_ready_messages();
    sdl::present();
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE(sdl::read_window(px, width, height));
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 640);
    EXPECT_EQ(px[static_cast<size_t>(2 * 30) * width + 2 * 30], 0xFF0000u);
    EXPECT_EQ(px[static_cast<size_t>(2 * 100) * width + 2 * 100], SCREEN_BACKGROUND);

    // A click at window pixel (40, 40) is screen (20, 20), client (10, 10).
    seen().clear();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 40;
    e.button.y = 40;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_TRUE(wait_for(w, WM_LBUTTONDOWN));
    auto downs = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(param_x(downs[0].lparam), 10);
    EXPECT_EQ(param_y(downs[0].lparam), 10);

    // A key with its character, and typed text. Enter (either key) is the
    // device's action key, Escape its Back key.
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&k);
    ASSERT_TRUE(wait_for(w, WM_KEYDOWN));
    EXPECT_EQ(seen_of(WM_KEYDOWN)[0].wparam, static_cast<WParam>(VK_RETURN));
    for (auto [sym, vk] : {std::pair{SDLK_KP_ENTER, VK_RETURN}, std::pair{SDLK_ESCAPE, VK_TBACK}}) {
        seen().clear();
        k.key.keysym.sym = sym;
        SDL_PushEvent(&k);
        ASSERT_TRUE(wait_for(w, WM_KEYDOWN));
        EXPECT_EQ(seen_of(WM_KEYDOWN)[0].wparam, static_cast<WParam>(vk));
    }

    // A post from another thread wakes the blocked queue in real time.
    auto start = std::chrono::steady_clock::now();
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        post_message(w, WM_USER + 5, 0, 0);
    });
    EXPECT_TRUE(wait_for(w, WM_USER + 5));
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The window's close button is the desktop's request to end: the
    // program's handler takes it, and no window sees a WM_CLOSE; without a
    // handler it is WM_CLOSE to the active window, as a device's request.
    ASSERT_TRUE(set_foreground_window(w));
    int asked = 0;
    set_desktop_close_handler([&asked, w] {
        ++asked;
        post_message(w, WM_USER + 6, 0, 0);
    });
    seen().clear();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_TRUE(wait_for(w, WM_USER + 6));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(seen_of(WM_CLOSE).empty());
    set_desktop_close_handler(nullptr);
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_TRUE(wait_for(w, WM_CLOSE));
    EXPECT_EQ(asked, 1);
    shutdown();
    EXPECT_FALSE(sdl::running());
}

// The SDL window the backend opened (the only one).
SDL_Window* backend_window() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// A window the window system makes larger or smaller than the device screen
// still shows the whole screen: at a whole zoom, centred, when it is larger;
// shrunk to fit when it is smaller. Clicks land where the screen shows.
TEST(Sdl, AResizedWindowShowsTheWholeScreenCentredOrShrunk) {
    fresh_start();
    setenv("SDL_VIDEODRIVER", WR_SDL_TEST_DRIVER, 0);
    Options o;
    o.backend = BackendKind::sdl;
    o.device = "pocketpc:240x320";
    o.zoom = 1;
    std::string error;
    ASSERT_TRUE(init(o, &error)) << error;
    register_class(WindowClass{L"Red", red_proc, 0});
    WindowDesc d;
    d.class_name = L"Red";
    d.style = WS_VISIBLE;
    d.x = 0;
    d.y = 280;  // the bottom 40 rows of the screen, where the soft keys are
    d.width = 240;
    d.height = 40;
    Window w = create_window(d);
    pump_ready_messages();
    SDL_Window* window = backend_window();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* what;
        int window_width, window_height;
        SDL_Rect view;  // where the screen should show
    } cases[] = {
        {"larger: centred at zoom 1", 600, 400, {180, 40, 240, 320}},
        {"twice as large and more: zoom 2", 500, 700, {10, 30, 480, 640}},
        {"narrower: shrunk to the width", 120, 320, {0, 80, 120, 160}},
        {"lower: shrunk to the height", 300, 160, {90, 0, 120, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_SetWindowSize(window, c.window_width, c.window_height);
        pump_ready_messages();
        sdl::present();
        std::vector<uint32_t> px;
        int width = 0, height = 0;
        ASSERT_TRUE(sdl::read_window(px, width, height));
        ASSERT_EQ(width, c.window_width);
        ASSERT_EQ(height, c.window_height);
        auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * width + x]; };
        // The screen's last row (the red window) shows at the view's bottom.
        EXPECT_EQ(at(c.view.x + c.view.w / 2, c.view.y + c.view.h - 1), 0xFF0000u);
        EXPECT_EQ(at(c.view.x + c.view.w - 1, c.view.y + c.view.h - 1), 0xFF0000u);
        // Its top-left corner is the screen's.
        EXPECT_EQ(at(c.view.x, c.view.y), SCREEN_BACKGROUND);
        // Nothing of the screen lies outside the view.
        if (c.view.y > 0) {
            EXPECT_EQ(at(c.view.x + c.view.w / 2, c.view.y - 1), 0u);
        }
        if (c.view.y + c.view.h < height) {
            EXPECT_EQ(at(c.view.x + c.view.w / 2, c.view.y + c.view.h), 0u);
        }
        if (c.view.x > 0) {
            EXPECT_EQ(at(c.view.x - 1, c.view.y + c.view.h - 1), 0u);
        }
        // A click in the middle of the red band reaches it there.
        seen().clear();
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = c.view.x + c.view.w / 2;
        e.button.y = c.view.y + c.view.h - c.view.h / 16;  // 20 screen rows up from the bottom
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        ASSERT_TRUE(wait_for(w, WM_LBUTTONDOWN));
        auto downs = seen_of(WM_LBUTTONDOWN);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_NEAR(param_x(downs[0].lparam), 120, 1);
        EXPECT_NEAR(param_y(downs[0].lparam), 20, 1);
        SDL_Event up = e;
        up.type = SDL_MOUSEBUTTONUP;
        up.button.state = SDL_RELEASED;
        SDL_PushEvent(&up);
        ASSERT_TRUE(wait_for(w, WM_LBUTTONUP));
    }
    shutdown();
}

// Without its module the SDL backend refuses to start with a plain reason,
// and the headless backend starts as before.
TEST(Sdl, MissingModuleIsAPlainErrorAndHeadlessStillStarts) {
    if (sdl::loaded_module()) GTEST_SKIP() << "the window backend is already loaded in this process";
    fresh_start();
    const std::string missing = std::string(WR_BINARY_DIR) + "/no-such-folder/libwrplat_sdl.so";
    sdl::use_module_path(missing);
    Options o;
    o.backend = BackendKind::sdl;
    std::string error;
    EXPECT_FALSE(init(o, &error));
    EXPECT_EQ(error.rfind("cannot load the window backend: ", 0), 0u) << error;
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(sdl::running());
    EXPECT_EQ(sdl::loaded_module(), nullptr);

    sdl::use_module_path("");
    o.backend = BackendKind::headless;
    ASSERT_TRUE(init(o, &error)) << error;
    EXPECT_EQ(active_backend(), BackendKind::headless);
    shutdown();
}

TEST(Options, BadValuesAreRefusedWithAReason) {
    const char* bad[][2] = {{"--device", "desktop:1x1"},
                            {"--backend", "x11"},
                            {"--zoom", "0"},
                            {"--local-time", "tomorrow"},
                            {"--fonts", "big"}};
    for (auto& b : bad) {
        std::vector<std::string> args = {"prog", b[0], b[1]};
        Options o;
        std::string error;
        EXPECT_FALSE(take_options(args, o, &error)) << b[0];
        EXPECT_FALSE(error.empty()) << b[0];
        EXPECT_EQ(args.size(), 3u);
    }
    std::vector<std::string> args = {"prog", "--device"};
    Options o;
    EXPECT_FALSE(take_options(args, o));
}

TEST(Options, HeadlessStartRunsTheScriptAtTheGivenLocalTime) {
    fresh_start();
    std::string script = std::string(WR_BINARY_DIR) + "/options_script_" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("wait 1500\n", f);
    std::fclose(f);
    std::vector<std::string> args = {"prog",         "--backend=headless",      "--script",           script,
                                     "--local-time", "2008-05-01 15:30:00.500", "--device=smartphone"};
    Options o;
    std::string error;
    ASSERT_TRUE(take_options(args, o, &error)) << error;
    ASSERT_TRUE(init(o, &error)) << error;
    EXPECT_EQ(active_backend(), BackendKind::headless);
    EXPECT_TRUE(is_smartphone());
    Message m;
    EXPECT_FALSE(get_message(m));
    EXPECT_EQ(m.wparam, 0u);  // the end of the script
    EXPECT_EQ(format_local_time(local_time()), "2008-05-01 15:30:02.000");
    shutdown();
    std::remove(script.c_str());
    o.script = "/nonexistent/script";
    EXPECT_FALSE(init(o, &error));
}

}  // namespace
