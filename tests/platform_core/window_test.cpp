// The window table: handles, subclassing, z-order, activation and focus,
// capture, pointer routing, disabled windows, double click and hold.
#include <gtest/gtest.h>

#include "platform/core/backend.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "recorder.h"

using namespace plat;
using namespace test_support;

namespace {

class Windows : public ::testing::Test {
protected:
    void SetUp() override { fresh_start(); }
};

// What a window saw, as (message, wparam-as-window-or-value) pairs, for the
// focus and activation messages only.
std::vector<std::pair<uint32_t, Window>> focus_trace(Window w) {
    std::vector<std::pair<uint32_t, Window>> out;
    for (const Seen& s : seen()) {
        if (s.window != w) continue;
        if (s.message == WM_ACTIVATE) out.push_back({s.message, Window{static_cast<uint32_t>(s.wparam)}});
        if (s.message == WM_SETFOCUS || s.message == WM_KILLFOCUS)
            out.push_back({s.message, window_from_param(s.wparam)});
    }
    return out;
}

// A destroyed handle is refused everywhere, each call giving its failure value: false, an empty
// Rect, a null proc, timer id 0, an empty surface or a null window. A made-up handle is not a
// window either, and a window made afterwards gets a different handle while the old one stays
// invalid.
TEST_F(Windows, StaleHandlesAreRefused) {
    Window w = make_window(0, 0, 10, 10);
    ASSERT_TRUE(is_window(w));
    EXPECT_TRUE(destroy_window(w));
    EXPECT_FALSE(destroy_window(w));
    EXPECT_FALSE(is_window(w));
    EXPECT_FALSE(show_window(w, SW_SHOW));
    EXPECT_FALSE(move_window(w, Rect{0, 0, 5, 5}, true));
    EXPECT_EQ(window_rect(w), Rect{});
    EXPECT_EQ(set_window_proc(w, recording_proc), nullptr);
    EXPECT_EQ(set_timer(w, 1, 100), 0u);
    EXPECT_FALSE(invalidate_rect(w, nullptr));
    EXPECT_TRUE(window_surface(w).empty());
    EXPECT_FALSE(set_foreground_window(w));
    EXPECT_EQ(set_focus(w), Window{});
    EXPECT_FALSE(is_window(Window{0x12345678}));
    Window again = make_window(0, 0, 10, 10);
    EXPECT_NE(again, w);
    EXPECT_FALSE(is_window(w));
}

// A WM_CREATE answer of -1 makes creation fail with a false handle, yet the window still hears
// exactly one WM_DESTROY. The reaction is cleared before the second window so it is created
// normally.
TEST_F(Windows, CreationSendsCreateAndSizeAndRefusalDestroys) {
    reactions()[WM_CREATE] = [](Window, WParam, LParam) { return static_cast<LResult>(-1); };
    EXPECT_FALSE(make_window(0, 0, 10, 10));
    EXPECT_EQ(seen_of(WM_DESTROY).size(), 1u);
    reactions().clear();
    seen().clear();
    // Style 0 leaves the window hidden; its first message is WM_CREATE and its one WM_SIZE packs
    // width 30 in the low word and height 40 in the high word.
    Window w = make_window(3, 4, 30, 40, 0);
    auto sizes = seen_of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(low_word(sizes[0].lparam), 30u);
    EXPECT_EQ(high_word(sizes[0].lparam), 40u);
    EXPECT_EQ(seen()[0].message, WM_CREATE);
    EXPECT_FALSE(is_visible(w));
    EXPECT_FALSE(make_window(0, 0, 1, 1, 0, 0, Window{}, L"NoSuchClass"));
    WindowDesc d;
    d.class_name = L"TestClass";
    // A description giving only the class name gets the work area as its rectangle.
    Window def = create_window(d);
    EXPECT_EQ(window_rect(def), work_area());
}

TEST_F(Windows, SubclassChainInstallsAndRemoves) {
    // Statics, because the hook is a plain WindowProc pointer built from a captureless lambda and
    // can reach state no other way.
    static std::vector<int> calls;
    static WindowProc previous = nullptr;
    calls.clear();
    Window w = make_window(0, 0, 10, 10);
    // The hook counts WM_USER and forwards every message to the proc it replaced, so recording
    // still happens.
    WindowProc hook = [](Window win, uint32_t m, WParam wp, LParam lp) -> LResult {
        if (m == WM_USER) calls.push_back(1);
        return call_window_proc(previous, win, m, wp, lp);
    };
    // set_window_proc returns the proc it replaces, here the class's recording_proc.
    previous = set_window_proc(w, hook);
    EXPECT_EQ(previous, recording_proc);
    EXPECT_EQ(window_proc(w), hook);
    seen().clear();
    send_message(w, WM_USER, 0, 0);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(seen_of(WM_USER).size(), 1u);  // chained through to the original
    // Putting the original back returns the hook; WM_USER then reaches recording only, so calls
    // stays 1 while the uncleared log grows to 2.
    EXPECT_EQ(set_window_proc(w, previous), hook);
    send_message(w, WM_USER, 0, 0);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(seen_of(WM_USER).size(), 2u);
}

// Destroying a first destroys c, owned by b, then b, owned by a: WM_DESTROY runs c, b, a, all
// before destroy_window returns, leaving no windows, foreground or focus.
TEST_F(Windows, DestroyTakesOwnedWindowsFirstAndIsSynchronous) {
    Window a = make_window(0, 0, 10, 10);
    Window b = make_window(0, 0, 10, 10, WS_VISIBLE, 0, a);
    Window c = make_window(0, 0, 10, 10, WS_VISIBLE, 0, b);
    seen().clear();
    destroy_window(a);
    auto d = seen_of(WM_DESTROY);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].window, c);
    EXPECT_EQ(d[1].window, b);
    EXPECT_EQ(d[2].window, a);
    EXPECT_TRUE(windows_in_z_order().empty());
    EXPECT_FALSE(foreground_window());
    EXPECT_FALSE(get_focus());
}

TEST_F(Windows, ZOrderKeepsOwnedWindowsAboveAndTopmostOnTop) {
    Window main = make_window(0, 0, 100, 100);
    Window box = make_window(0, 0, 50, 50, WS_VISIBLE, WS_EX_TOPMOST, Window{});
    Window dialog = make_window(0, 0, 80, 80, WS_VISIBLE, 0, main);
    Window other = make_window(0, 0, 90, 90);
    // Expected top-to-bottom order: the topmost box, then the newest window, then dialog directly
    // above its owner main.
    EXPECT_EQ(windows_in_z_order(), (std::vector<Window>{box, other, dialog, main}));
    // Raising main lifts dialog with it, so both now sit above other.
    set_foreground_window(main);
    // Raising the owner raises what it owns with it, owned windows above.
    EXPECT_EQ(windows_in_z_order(), (std::vector<Window>{box, dialog, main, other}));
    EXPECT_EQ(foreground_window(), main);
    // Hit testing follows that order: (10,10) lies in box's 50x50, (60,60) only in dialog's 80x80
    // and main, (85,85) only in main.
    EXPECT_EQ(window_from_point(Point{10, 10}), box);
    EXPECT_EQ(window_from_point(Point{60, 60}), dialog);
    EXPECT_EQ(window_from_point(Point{85, 85}), main);
    EXPECT_EQ(owned_windows(main), std::vector<Window>{dialog});
    EXPECT_EQ(owner(dialog), main);
    // main cannot be made owned by dialog, which main already owns.
    EXPECT_FALSE(set_owner(main, dialog));  // no cycles
    // All four windows are titled "t", yet the empty title still finds one: box, the top of the
    // z-order.
    EXPECT_EQ(find_window(L"TestClass", L""), box);
    EXPECT_FALSE(find_window(L"Other", L""));
}

// A new visible window becomes foreground and takes the focus.
TEST_F(Windows, ActivationAndFocusFollowTheRules) {
    Window main = make_window(0, 0, 100, 100);
    EXPECT_EQ(foreground_window(), main);
    EXPECT_EQ(get_focus(), main);
    seen().clear();
    Window dialog = make_window(0, 0, 80, 80, WS_VISIBLE, 0, main);
    using P = std::vector<std::pair<uint32_t, Window>>;
    // Creating the owned dialog first deactivates main and moves its focus away, each message
    // naming the other window.
    EXPECT_EQ(focus_trace(main), (P{{WM_ACTIVATE, Window{WA_INACTIVE}}, {WM_KILLFOCUS, dialog}}));
    EXPECT_EQ(focus_trace(dialog), (P{{WM_ACTIVATE, Window{WA_ACTIVE}}, {WM_SETFOCUS, main}}));
    // The lparam of each WM_ACTIVATE names the other window, and main's deactivation (naming
    // dialog) comes before dialog's activation.
    auto act = seen_of(WM_ACTIVATE);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(window_from_param(act[0].lparam), dialog);  // the other window
    EXPECT_EQ(window_from_param(act[1].lparam), main);

    // A tool window (a drop-down) is never activated but may take the focus.
    Window drop = make_window(10, 10, 20, 20, WS_VISIBLE, WS_EX_TOOLWINDOW, dialog);
    EXPECT_EQ(foreground_window(), dialog);
    EXPECT_FALSE(set_foreground_window(drop));
    EXPECT_EQ(set_focus(drop), dialog);
    EXPECT_EQ(get_focus(), drop);
    EXPECT_EQ(foreground_window(), dialog);
    destroy_window(drop);

    // Hiding the active window activates its owner.
    show_window(dialog, SW_HIDE);
    EXPECT_EQ(foreground_window(), main);
    EXPECT_EQ(get_focus(), main);
    // A disabled owner is passed over for the topmost window that can be activated.
    show_window(dialog, SW_SHOW);
    EXPECT_EQ(foreground_window(), dialog);
    Window other = make_window(0, 0, 10, 10, WS_VISIBLE);
    // other took the foreground when created; dialog is raised again before main is disabled.
    set_foreground_window(dialog);
    enable_window(main, false);
    // Hiding dialog now skips the disabled main and activates other, and a disabled window cannot
    // be made foreground.
    show_window(dialog, SW_HIDE);
    EXPECT_EQ(foreground_window(), other);
    EXPECT_FALSE(set_foreground_window(main));
}

// The first capture returns no previous window and sends nothing; taking it for b sends a one
// WM_CAPTURECHANGED naming b, before set_capture returns.
TEST_F(Windows, CaptureChangeIsSentBeforeTheCallReturns) {
    Window a = make_window(0, 0, 50, 50);
    Window b = make_window(60, 0, 50, 50);
    seen().clear();
    EXPECT_EQ(set_capture(a), Window{});
    EXPECT_TRUE(seen_of(WM_CAPTURECHANGED).empty());
    EXPECT_EQ(set_capture(b), a);
    auto cc = seen_of(WM_CAPTURECHANGED);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(cc[0].window, a);
    EXPECT_EQ(window_from_param(cc[0].lparam), b);
    EXPECT_EQ(get_capture(), b);
    // The captured window gets the pointer even outside, in its own (negative) coordinates.
    run_until_idle();
    seen().clear();
    inject_pointer_move(Point{10, 70});
    run_until_idle();
    auto mv = seen_of(WM_MOUSEMOVE);
    ASSERT_EQ(mv.size(), 1u);
    EXPECT_EQ(mv[0].window, b);
    EXPECT_EQ(param_x(mv[0].lparam), -50);
    EXPECT_EQ(param_y(mv[0].lparam), 70);
    // Release: the loser hears of it (new capture: none) before release returns.
    seen().clear();
    bool inside = false;
    // The reaction sets inside; seeing it true right after release_capture shows the message was
    // sent before the call returned. An lparam of 0 means no new capture.
    reactions()[WM_CAPTURECHANGED] = [&](Window, WParam, LParam) {
        inside = true;
        return 0;
    };
    release_capture();
    EXPECT_TRUE(inside);
    cc = seen_of(WM_CAPTURECHANGED);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(cc[0].window, b);
    EXPECT_EQ(cc[0].lparam, 0);
    EXPECT_FALSE(get_capture());
    // Hiding or destroying the capture window also gives the capture up.
    set_capture(a);
    seen().clear();
    destroy_window(a);
    EXPECT_EQ(seen_of(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_FALSE(get_capture());
}

// w lies over under at (10,10). Once w is disabled, no window may receive any mouse message from
// that press, so it does not fall through to under, and w receives no key message.
TEST_F(Windows, DisabledWindowsGetNoInput) {
    Window under = make_window(0, 0, 100, 100);
    Window w = make_window(0, 0, 50, 50);
    run_until_idle();
    enable_window(w, false);
    EXPECT_FALSE(is_enabled(w));
    seen().clear();
    inject_pointer_down(Point{10, 10});
    inject_pointer_up(Point{10, 10});
    inject_key_down('A', U'a');
    inject_key_up('A');
    run_until_idle();
    for (const Seen& s : seen()) {
        EXPECT_FALSE(s.message >= WM_MOUSEFIRST && s.message <= WM_MOUSELAST) << s.message;
        EXPECT_FALSE(s.message >= WM_KEYFIRST && s.message <= WM_KEYLAST && s.window == w) << s.message;
    }
    // The window below still gets its own presses.
    inject_pointer_down(Point{70, 70});
    run_until_idle();
    auto downs = seen_of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, under);
}

// gap_ms is the virtual time added between the first click and the second press, dx the horizontal
// offset of the second and third presses, second the message expected for the second press.
struct ClickCase {
    const char* name;
    const wchar_t* cls;
    uint64_t gap_ms;
    int dx;
    uint32_t second;
};

class DoubleClick : public ::testing::TestWithParam<ClickCase> {
protected:
    void SetUp() override { fresh_start(); }
};

// Clicks at (20,20), advances the virtual clock, then presses, releases and presses again at
// 20+dx; only the press messages are compared.
TEST_P(DoubleClick, SecondPressIsRecognisedByTimeDistanceAndClass) {
    const ClickCase& c = GetParam();
    make_window(0, 0, 100, 100, WS_VISIBLE, 0, Window{}, c.cls);
    run_until_idle();
    seen().clear();
    inject_pointer_down(Point{20, 20});
    inject_pointer_up(Point{20, 20});
    // The first click is dispatched before the clock moves, so the gap lies between the two
    // clicks.
    run_until_idle();
    set_virtual_clock(now_ms() + c.gap_ms);
    inject_pointer_down(Point{20 + c.dx, 20});
    inject_pointer_up(Point{20 + c.dx, 20});
    inject_pointer_down(Point{20 + c.dx, 20});  // a third press is a plain press again... unless it pairs
    run_until_idle();
    std::vector<uint32_t> presses;
    for (const Seen& s : seen())
        if (s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONDBLCLK) presses.push_back(s.message);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0], WM_LBUTTONDOWN);
    EXPECT_EQ(presses[1], c.second);
    // After a double click the next press starts over; after a plain press it may pair.
    uint32_t third = c.second == WM_LBUTTONDBLCLK        ? WM_LBUTTONDOWN
                     : std::wstring(c.cls) == L"TestDbl" ? WM_LBUTTONDBLCLK
                                                         : WM_LBUTTONDOWN;
    EXPECT_EQ(presses[2], third);
}

// The limits traced: a 500 ms gap and a 4 px offset still pair, while 501 ms or 5 px give a plain
// press.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleClick,
                         ::testing::Values(ClickCase{"quick_near", L"TestDbl", 200, 3, WM_LBUTTONDBLCLK},
                                           ClickCase{"at_limit", L"TestDbl", 500, 4, WM_LBUTTONDBLCLK},
                                           ClickCase{"too_late", L"TestDbl", 501, 0, WM_LBUTTONDOWN},
                                           ClickCase{"too_far", L"TestDbl", 100, 5, WM_LBUTTONDOWN},
                                           ClickCase{"class_without", L"TestClass", 100, 0, WM_LBUTTONDOWN}),
                         [](const ::testing::TestParamInfo<ClickCase>& i) { return std::string(i.param.name); });

// Tap-and-hold: the press handler asks; the answer depends on what follows.
struct HoldCase {
    const char* name;
    // Delay before timer 1 lifts the stylus at (30,30).
    int up_after_ms;  // -1: stylus stays down
    // Offset of the move fed by timer 2 at 100 ms.
    int move_dx;      // a move this far at 100 ms (0: none)
    // What recognize_gesture should return, GN_CONTEXTMENU or 0.
    int expected;
    // Virtual milliseconds from the press to that answer.
    uint64_t answered_after;
};

class Hold : public ::testing::TestWithParam<HoldCase> {
protected:
    void SetUp() override { fresh_start(); }
};

// The press handler calls recognize_gesture and records its result and when it came; the statics
// are reached from lambdas that capture nothing.
TEST_P(Hold, RecognisedOnlyWhenTheStylusStaysDownAndStill) {
    const HoldCase& hc = GetParam();
    Window w = make_window(0, 0, 100, 100);
    run_until_idle();
    static int answer;
    static uint64_t answered_at;
    answer = -1;
    reactions()[WM_LBUTTONDOWN] = [](Window win, WParam, LParam lp) {
        answer = recognize_gesture(win, Point{param_x(lp), param_y(lp)});
        answered_at = now_ms();
        return 0;
    };
    // Timers keep running during the wait and feed the stylus events.
    static const HoldCase* current;
    current = &hc;
    // Each timer kills itself so it fires once; timer 1 lifts the stylus, timer 2 moves it by
    // move_dx.
    reactions()[WM_TIMER] = [](Window win, WParam id, LParam) {
        kill_timer(win, id);
        if (id == 1) inject_pointer_up(Point{30, 30});
        if (id == 2) inject_pointer_move(Point{30 + current->move_dx, 30});
        return 0;
    };
    // The timers are set before the press so they fire during recognize_gesture's wait.
    if (hc.up_after_ms >= 0) set_timer(w, 1, static_cast<uint32_t>(hc.up_after_ms));
    if (hc.move_dx) set_timer(w, 2, 100);
    uint64_t t0 = now_ms();
    inject_pointer_down(Point{30, 30});
    run_until_idle();
    // Traced cases: held still or wobbling 3 px gives GN_CONTEXTMENU at 500 ms. A lift at 200 ms
    // gives 0 at 200, but a lift at 700 ms comes after the 500 ms answer. A 10 px move gives 0 at
    // the 100 ms move.
    EXPECT_EQ(answer, hc.expected);
    EXPECT_EQ(answered_at - t0, hc.answered_after);
    // The up (or move) that ended the wait is still delivered afterwards.
    if (hc.up_after_ms >= 0) {
        EXPECT_EQ(seen_of(WM_LBUTTONUP).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Hold,
                         ::testing::Values(HoldCase{"held", -1, 0, GN_CONTEXTMENU, 500},
                                           HoldCase{"released_early", 200, 0, 0, 200},
                                           HoldCase{"released_after", 700, 0, GN_CONTEXTMENU, 500},
                                           HoldCase{"small_wobble", -1, 3, GN_CONTEXTMENU, 500},
                                           HoldCase{"moved_away", -1, 10, 0, 100}),
                         [](const ::testing::TestParamInfo<HoldCase>& i) { return std::string(i.param.name); });

TEST_F(Windows, MoveSendsSizeAndKeepsTheSurface) {
    Window w = make_window(0, 0, 20, 10);
    PixelBuffer s = window_surface(w);
    s.row(2)[3] = 0x123456;
    seen().clear();
    // Rect is left, top, right, bottom: {5,6,45,36} is 40x30, sent as one WM_SIZE, and the surface
    // grows to width 40 while keeping the pixel drawn at (3,2).
    move_window(w, Rect{5, 6, 45, 36}, false);
    auto sizes = seen_of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(low_word(sizes[0].lparam), 40u);
    EXPECT_EQ(high_word(sizes[0].lparam), 30u);
    s = window_surface(w);
    EXPECT_EQ(s.width, 40);
    EXPECT_EQ(s.row(2)[3], 0x123456u);
    // The client origin is now screen (5,6), so client (1,1) is screen (6,7).
    EXPECT_EQ(client_to_screen(w, Point{1, 1}), (Point{6, 7}));
    EXPECT_EQ(screen_to_client(w, Point{5, 6}), (Point{0, 0}));
    EXPECT_EQ(client_rect(w), (Rect{0, 0, 40, 30}));
    // Same place and size still tells the window (its layout runs on WM_SIZE).
    seen().clear();
    // Moving to the same rectangle still sends WM_SIZE.
    move_window(w, Rect{5, 6, 45, 36}, true);
    EXPECT_EQ(seen_of(WM_SIZE).size(), 1u);
}

// low (0,0)-(4,4) lies under the later high (2,2)-(6,6); the 8x8 hidden window is filled but never
// composed. So (0,0) is low's, (3,3) is high's on top, and (7,7), covered only by hidden, is
// background.
TEST_F(Windows, ComposedScreenStacksVisibleWindows) {
    Window low = make_window(0, 0, 4, 4);
    Window high = make_window(2, 2, 4, 4);
    Window hidden = make_window(0, 0, 8, 8, 0);
    auto fill = [](Window w, uint32_t c) {
        PixelBuffer b = window_surface(w);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) b.row(y)[x] = c;
    };
    fill(low, 0x0000FF);
    fill(high, 0x00FF00);
    fill(hidden, 0xFF0000);
    std::vector<uint32_t> px(8 * 8);
    PixelBuffer screen{px.data(), 8, 8, 8};
    compose_screen(screen);
    EXPECT_EQ(screen.row(0)[0], 0x0000FFu);
    EXPECT_EQ(screen.row(3)[3], 0x00FF00u);
    EXPECT_EQ(screen.row(7)[7], SCREEN_BACKGROUND);
}

// A surface is only made when first asked for: until then the window shows
// white, a move or resize keeps it white, and the surface then handed out
// has the window's current size, white, with the drawing kept from then on.
TEST_F(Windows, ANeverDrawnWindowShowsWhiteAtItsCurrentSize) {
    // A 3x2 window at (1,1) covers columns 1-3 and rows 1-2: row 2 column 3 is its bottom-right
    // corner, row 3 is below it.
    Window w = make_window(1, 1, 3, 2);
    std::vector<uint32_t> px(8 * 8);
    PixelBuffer screen{px.data(), 8, 8, 8};
    compose_screen(screen);
    EXPECT_EQ(screen.row(1)[1], 0x00FFFFFFu);
    EXPECT_EQ(screen.row(2)[3], 0x00FFFFFFu);
    EXPECT_EQ(screen.row(3)[1], SCREEN_BACKGROUND);
    // Moved to {2,2,7,6}, 5x4, it still shows white: (1,1) is now background, and (6,5) is its new
    // bottom-right.
    move_window(w, Rect{2, 2, 7, 6}, false);
    compose_screen(screen);
    EXPECT_EQ(screen.row(1)[1], SCREEN_BACKGROUND);
    EXPECT_EQ(screen.row(5)[6], 0x00FFFFFFu);
    // The first request makes a 5x4 all-white surface.
    PixelBuffer s = window_surface(w);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.width, 5);
    EXPECT_EQ(s.height, 4);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) ASSERT_EQ(s.row(y)[x], 0x00FFFFFFu);
    s.row(3)[4] = 0x123456;
    // Growing to 6x5 keeps client (4,3), which composes at screen (6,5); the added column shows
    // white at (7,6).
    move_window(w, Rect{2, 2, 8, 7}, false);
    EXPECT_EQ(window_surface(w).row(3)[4], 0x123456u);
    compose_screen(screen);
    EXPECT_EQ(screen.row(5)[6], 0x123456u);
    EXPECT_EQ(screen.row(6)[7], 0x00FFFFFFu);
    // An empty window has no surface and shows nothing.
    move_window(w, Rect{2, 2, 2, 2}, false);
    EXPECT_TRUE(window_surface(w).empty());
}

}  // namespace
