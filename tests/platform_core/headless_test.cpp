// The headless backend: scripts in virtual time, input, screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/backend/headless.h"
#include "platform/codec/picture.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/gdi/gdi.h"
#include "recorder.h"

using namespace plat;
using namespace test_support;

namespace {

// Each test starts from fresh_start state with the headless backend running, and the backend is
// stopped afterwards.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_start();
        headless::start();
    }
    void TearDown() override { headless::stop(); }
};

// Paints the whole window in the colour kept in its user data.
LResult colour_proc(Window w, uint32_t m, WParam wp, LParam lp) {
    // Only the update rectangle is filled, with the colour held in the user data. Every other
    // message goes to recording_proc, so seen_of still records it.
    if (m == WM_PAINT) {
        PaintInfo p;
        begin_paint(w, p);
        uint32_t c = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user_data(w)));
        for (int y = p.update.top; y < p.update.bottom; ++y)
            for (int x = p.update.left; x < p.update.right; ++x) p.surface.row(y)[x] = c;
        end_paint(w, p);
        return 0;
    }
    return recording_proc(w, m, wp, lp);
}

// The class is registered again on each call. invalidate_rect with nullptr makes the first
// WM_PAINT cover the whole window, and the owner keeps the new window above it.
Window colour_window(Rect r, uint32_t colour, Window owner_w = Window{}) {
    register_class(WindowClass{L"Colour", colour_proc, CS_DBLCLKS});
    WindowDesc d;
    d.class_name = L"Colour";
    d.x = r.left;
    d.y = r.top;
    d.width = r.width();
    d.height = r.height();
    d.style = WS_VISIBLE;
    d.owner = owner_w;
    Window w = create_window(d);
    set_user_data(w, reinterpret_cast<void*>(static_cast<uintptr_t>(colour)));
    invalidate_rect(w, nullptr);
    return w;
}

// Reads the first 24 bytes of a PNG file, checks only the first four signature bytes, and takes
// the width and height as big-endian 32-bit values at offsets 16 and 20.
bool png_size(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream f(path, std::ios::binary);
    unsigned char b[24];
    if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
    if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

// The tap at 30,50 falls inside b, whose origin is 20,40, so b gets it at client point 10,10. The
// tap at 200,300 misses b and reaches a. The one-second timer fires 60 times during the 60,000 ms
// wait, all in virtual time, so the whole run takes well under a second of real time.
TEST_F(Headless, AMinuteOfScriptRunsInWellUnderASecond) {
    Window a = colour_window(Rect{0, 0, 240, 320}, 0x0000FF);
    Window b = colour_window(Rect{20, 40, 100, 100}, 0x00FF00, a);  // stays above a
    set_timer(a, 1, 1000);
    std::string png = std::string(WR_BINARY_DIR) + "/headless_shot_" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(
        headless::load_script("# two windows, a tap, a minute, a picture\n"
                              "tap 30 50\n"
                              "wait 60000\n"
                              "tap 200 300\n"
                              "shot \"" +
                                  png + "\"\n",
                              &error))
        << error;
    uint64_t t0 = now_ms();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(headless::run(), 0);
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_LT(real, std::chrono::milliseconds(1000));
    // Exactly 60000: the taps and the shot take no virtual time of their own.
    EXPECT_EQ(now_ms() - t0, 60000u);
    auto downs = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].window, b);
    EXPECT_EQ(param_x(downs[0].lparam), 10);
    EXPECT_EQ(param_y(downs[0].lparam), 10);
    EXPECT_EQ(downs[1].window, a);
    EXPECT_EQ(downs[1].at - t0, 60000u);
    int ticks = 0;
    for (const Seen& s : seen_of(WM_TIMER)) ticks += s.window == a;
    EXPECT_EQ(ticks, 60);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(png, w, h));
    EXPECT_EQ(w, 240u);
    EXPECT_EQ(h, 320u);
    PixelBuffer s = headless::screen();
    // Pixel (0,0) shows only a's blue, while pixel (30,50) lies under b and shows green.
    EXPECT_EQ(s.row(0)[0], 0x0000FFu);
    EXPECT_EQ(s.row(50)[30], 0x00FF00u);
    // The shot, composed a row at a time, holds the composed screen.
    Bitmap* shot = load_picture_file(png);
    ASSERT_NE(shot, nullptr);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) ASSERT_EQ(shot->pixels().row(y)[x] & 0xFFFFFFu, s.row(y)[x]) << x << "," << y;
    delete_object(shot);
    std::remove(png.c_str());
}

// Errors found at load time name their line, and a failed load keeps nothing. An unknown command
// is found only while the script runs: the run stops with QUIT_SCRIPT_ERROR after the first tap,
// and "tap 4 4" never runs.
TEST_F(Headless, ScriptErrorsEndTheRunWithAReason) {
    make_window(0, 0, 10, 10);
    std::string error;
    EXPECT_FALSE(headless::load_script("wait soon\n", &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(headless::load_script("tap 1 1\ntext \"open\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_FALSE(headless::script_pending());  // nothing of a bad script is kept
    ASSERT_TRUE(headless::load_script("tap 1 1\nfly 2 3\ntap 4 4\n", &error));
    EXPECT_EQ(headless::run(), headless::QUIT_SCRIPT_ERROR);
    ASSERT_FALSE(headless::script_errors().empty());
    EXPECT_NE(headless::script_errors().back().find("line 2: unknown command \"fly\""), std::string::npos);
    EXPECT_EQ(seen_of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_FALSE(headless::load_script_file("/nonexistent/script.txt", &error));
}

TEST_F(Headless, ScriptedHoldAndDoubleTap) {
    static int answer = -1;
    reactions()[WM_LBUTTONDOWN] = [](Window w, WParam, LParam lp) {
        answer = recognize_gesture(w, Point{param_x(lp), param_y(lp)});
        return 0;
    };
    make_window(0, 0, 100, 100, WS_VISIBLE, 0, Window{}, L"TestDbl");
    // The ups come in order: the hold, two from dbltap, one from the tap, and the last hold. The
    // first hold is released at 600 ms. After it, wait 100 moves the clock, dbltap and tap take no
    // virtual time, wait 600 follows, and the last hold lasts 200 ms, so the last up comes at 600
    // + 100 + 600 + 200 = 1500 ms.
    ASSERT_TRUE(headless::load_script("hold 10 10\nwait 100\ndbltap 50 50\ntap 20 20\nwait 600\nhold 20 20 200\n"));
    uint64_t t0 = now_ms();
    headless::run();
    auto ups = seen_of(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 5u);
    EXPECT_EQ(ups[0].at - t0, 600u);  // the default hold: hold time + 100
    EXPECT_EQ(seen_of(WM_LBUTTONDBLCLK).size(), 1u);
    EXPECT_EQ(answer, 0);  // the last hold was released after 200 ms
    EXPECT_EQ(ups[4].at - t0, 600u + 100 + 600 + 200);
}

TEST_F(Headless, KeysTextAndCustomCommands) {
    Window w = make_window(0, 0, 10, 10);
    std::vector<std::string> menu_args;
    headless::add_script_command("menu", [&](const std::vector<std::string>& args) {
        menu_args = args;
        return true;
    });
    ASSERT_TRUE(
        headless::load_script("key a\nkey enter\nkey f4\ntext Gr\u00fc\u00dfe\nmenu \"Tools\" Options\n"
                              "time \"2008-05-01 15:30:00.500\"\nwait 1000\n"));
    headless::run();
    // Of the three keys, only "key a" and "key enter" add a WM_CHAR ('a' and '\r'); f4 gives none.
    // The text command reaches the window as its IME result, not as WM_CHAR. The custom menu
    // command gets its arguments with the quotes removed. time sets the local clock and wait 1000
    // moves it on to 15:30:01.500.
    auto downs = seen_of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].wparam, static_cast<WParam>('A'));
    EXPECT_EQ(downs[1].wparam, static_cast<WParam>(VK_RETURN));
    EXPECT_EQ(downs[2].wparam, static_cast<WParam>(VK_F4));
    auto chars = seen_of(WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wparam, static_cast<WParam>('a'));
    EXPECT_EQ(chars[1].wparam, static_cast<WParam>('\r'));
    EXPECT_EQ(ime_result(w), L"Gr\u00fc\u00dfe");
    EXPECT_EQ(menu_args, (std::vector<std::string>{"Tools", "Options"}));
    EXPECT_EQ(format_local_time(local_time()), "2008-05-01 15:30:01.500");
}

TEST_F(Headless, CloseRotateAndImmediateCommands) {
    Window w = make_window(0, 0, 10, 10);
    std::string error;
    // Immediate commands run at once without a loaded script. Rotation turns the default 240x320
    // into 320x240 and also resizes the headless screen. "tap 1" fails for want of a second
    // coordinate.
    ASSERT_TRUE(headless::run_script_command("rotate", &error)) << error;
    EXPECT_EQ(screen_rect(), (Rect{0, 0, 320, 240}));
    EXPECT_EQ(headless::screen().width, 320);
    uint64_t t0 = now_ms();
    ASSERT_TRUE(headless::run_script_command("wait 250", &error)) << error;
    EXPECT_EQ(now_ms() - t0, 250u);
    EXPECT_FALSE(headless::run_script_command("tap 1", &error));
    // close only queues WM_CLOSE, so run_until_idle must deliver it before the window is gone.
    ASSERT_TRUE(headless::run_script_command("close", &error));
    headless::run_until_idle();
    EXPECT_FALSE(is_window(w));  // the default handling of WM_CLOSE destroys
}

// A custom command that serves real input for a while reports the real time
// it took: the clock moves on by as much, a timer due meanwhile fires, and the
// script's later steps keep their distance from it.
TEST_F(Headless, RealTimeServedMovesTheClockAndTheStepsAfterIt) {
    Window w = make_window(0, 0, 10, 10);
    // Worked times: wait 100 puts the clock at 100. serve-real reports 5000 ms, so the clock jumps
    // to 5100 and the timer due at 2000 fires there. wait 300 then brings the tap to 5400.
    set_timer(w, 7, 2000);
    headless::add_script_command("serve-real", [](const std::vector<std::string>&) {
        headless::real_time_passed(5000);
        pump_ready_messages();
        return true;
    });
    ASSERT_TRUE(headless::load_script("wait 100\nserve-real\nwait 300\ntap 1 1\n"));
    const uint64_t t0 = now_ms();
    headless::run();
    auto timers = seen_of(WM_TIMER);
    ASSERT_FALSE(timers.empty());
    EXPECT_EQ(timers[0].at - t0, 5100u) << "the timer due at 2 s fired while real time was served";
    auto downs = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, w);
    EXPECT_EQ(downs[0].at - t0, 100u + 5000 + 300);
}

}  // namespace
