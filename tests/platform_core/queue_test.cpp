// The message queue: cross-thread posts, filters, retrieval order,
// translation, timers in virtual time, idle end, descriptor watches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/input.h"
#include "recorder.h"

using namespace plat;
using namespace test_support;

namespace {

// SetUp calls fresh_start before every test, and each test then builds the windows, timers and
// posts it checks.
class Queue : public ::testing::Test {
protected:
    void SetUp() override { fresh_start(); }
};

// The poster sleeps 30 ms so the filtered get_message is already blocking when the first post
// arrives. All 200 must then come back in posting order, and the five-second bound catches a get
// that the posts never woke.
TEST_F(Queue, CrossThreadPostsArriveInOrderAndWakeABlockedGet) {
    Window w = make_window(0, 0, 10, 10);
    KeepAlive hold;  // another thread will post: wait for it instead of ending
    constexpr int kCount = 200;
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the get below is blocked by then
        for (int i = 0; i < kCount; ++i) post_message(w, WM_USER + 5, static_cast<WParam>(i), 0);
    });
    auto start = std::chrono::steady_clock::now();
    std::vector<WParam> got;
    Message m;
    while (got.size() < kCount && get_message(m, w, WM_USER + 5, WM_USER + 5)) got.push_back(m.wparam);
    poster.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(got[i], static_cast<WParam>(i));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The two posters run at the same time, so their messages may interleave freely; the test checks
// only that each poster's own lparam count, 0 to 499, arrives in order.
TEST_F(Queue, TwoThreadsPostingKeepEachThreadsOrder) {
    Window w = make_window(0, 0, 10, 10);
    KeepAlive hold;
    constexpr int kEach = 500;
    auto post_run = [w](WParam tag) {
        for (int i = 0; i < kEach; ++i) post_message(w, WM_USER + 1, tag, i);
    };
    std::thread a(post_run, 1), b(post_run, 2);
    // The array is indexed by the tag, 1 or 2, and slot 0 is unused. For example, after tag 2 has
    // brought lparam 0 and 1, next[2] is 2, so the next tag-2 message must carry 2.
    LParam next[3] = {0, 0, 0};
    Message m;
    int total = 0;
    bool in_order = true;
    while (total < 2 * kEach && get_message(m, w, WM_USER + 1, WM_USER + 1)) {
        // This is asserted before next[m.wparam] is used, so a stray tag can never index outside
        // the array.
        ASSERT_TRUE(m.wparam == 1 || m.wparam == 2);
        in_order = in_order && m.lparam == next[m.wparam];
        ++next[m.wparam];
        ++total;
    }
    a.join();
    b.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(total, 2 * kEach);
}

TEST_F(Queue, FilteredPeekAndGetLeaveTheRestInOrder) {
    Window a = make_window(0, 0, 10, 10);
    Window b = make_window(0, 0, 10, 10);
    post_message(a, WM_USER + 1, 1, 0);
    post_message(b, WM_USER + 2, 2, 0);
    post_message(a, WM_USER + 3, 3, 0);
    post_message(b, WM_USER + 2, 4, 0);
    post_message(a, WM_USER + 1, 5, 0);
    Message m;
    // A 0-to-0 range matches any message, so this is b's first post (wparam 2). PM_NOREMOVE leaves
    // it in place, so the PM_REMOVE peek below returns the same one.
    ASSERT_TRUE(peek_message(m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wparam, 2u);
    ASSERT_TRUE(peek_message(m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wparam, 2u);
    // Window{} matches any window, and only wparam 3 was posted as WM_USER + 3.
    ASSERT_TRUE(peek_message(m, Window{}, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.wparam, 3u);
    // b never got a WM_USER + 1 post, so the peek finds nothing and removes nothing.
    EXPECT_FALSE(peek_message(m, b, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    ASSERT_TRUE(get_message(m, Window{}, WM_USER + 2, WM_USER + 2));
    EXPECT_EQ(m.wparam, 4u);
    std::vector<WParam> rest;
    while (peek_message(m, Window{}, WM_USER, WM_USER + 10, PM_REMOVE)) rest.push_back(m.wparam);
    EXPECT_EQ(rest, (std::vector<WParam>{1, 5}));
}

// All four kinds are ready at once, but they were set up in the order timer, paint, pointer, post.
// Retrieval must still take the post first, then input, then paint, then the timer.
TEST_F(Queue, RetrievalOrderIsPostedInputPaintTimer) {
    Window w = make_window(0, 0, 100, 100);
    run_until_idle();  // first paint and activation out of the way
    seen().clear();
    set_timer(w, 7, 10);
    // The timer period is 10 ms, so moving the virtual clock ahead by 10 makes it due without any
    // real waiting.
    set_virtual_clock(now_ms() + 10);  // the timer is due
    invalidate_rect(w, nullptr);
    inject_pointer_down(Point{5, 5});
    post_message(w, WM_USER + 9, 0, 0);
    std::vector<uint32_t> order;
    Message m;
    for (int i = 0; i < 4 && peek_message(m, Window{}, 0, 0, PM_REMOVE); ++i) {
        order.push_back(m.message);
        dispatch_message(m);  // WM_PAINT stays until painted
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 9, WM_LBUTTONDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(Queue, PaintComesOnlyWhileTheUpdateRectIsNotEmpty) {
    Window w = make_window(0, 0, 50, 40);
    Rect r;
    EXPECT_TRUE(get_update_rect(w, r));  // showing invalidates
    EXPECT_EQ(r, (Rect{0, 0, 50, 40}));
    run_until_idle();
    EXPECT_EQ(seen_of(WM_PAINT).size(), 1u);  // the default procedure validated it
    Rect part{10, 10, 20, 20};
    invalidate_rect(w, &part);
    Rect part2{30, 5, 35, 8};
    invalidate_rect(w, &part2);
    ASSERT_TRUE(get_update_rect(w, r));
    // The two invalid parts merge into their bounding rectangle: left min(10,30)=10, top
    // min(10,5)=5, right max(20,35)=35, bottom max(20,8)=20.
    EXPECT_EQ(r, (Rect{10, 5, 35, 20}));
    PaintInfo p;
    ASSERT_TRUE(begin_paint(w, p));
    EXPECT_EQ(p.update, (Rect{10, 5, 35, 20}));
    // The surface covers the whole 50 by 40 window even though the update area is smaller.
    EXPECT_EQ(p.surface.width, 50);
    EXPECT_EQ(p.surface.height, 40);
    end_paint(w, p);
    // end_paint empties the update area, so get_update_rect returns false and no WM_PAINT is
    // waiting.
    EXPECT_FALSE(get_update_rect(w, r));
    Message m;
    EXPECT_FALSE(peek_message(m, Window{}, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Queue, TranslatedCharacterIsTheNextWmChar) {
    Window w = make_window(0, 0, 10, 10);
    run_until_idle();
    inject_key_down('A', U'a');
    Message m;
    ASSERT_TRUE(get_message(m));
    ASSERT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.window, w);
    EXPECT_TRUE(key_down('A'));
    // Another character posted meanwhile (say from a worker) must not come first.
    post_message(w, WM_CHAR, 'z', 0);
    // The first translation of this key-down queues its character 'a' and returns true.
    EXPECT_TRUE(translate_message(m));
    EXPECT_FALSE(translate_message(m));  // one character per key press
    // The translated 'a' comes out before the 'z', even though 'z' was posted before the
    // translation.
    ASSERT_TRUE(peek_message(m, Window{}, WM_CHAR, WM_CHAR, PM_REMOVE));
    EXPECT_EQ(m.wparam, static_cast<WParam>('a'));
    ASSERT_TRUE(peek_message(m, Window{}, WM_CHAR, WM_CHAR, PM_REMOVE));
    EXPECT_EQ(m.wparam, static_cast<WParam>('z'));
}

TEST_F(Queue, TextInputOneCharacterOrAComposition) {
    Window w = make_window(0, 0, 10, 10);
    run_until_idle();
    seen().clear();
    // A single character arrives as one WM_CHAR carrying its code point. A longer text arrives as
    // one WM_IME_COMPOSITION whose lparam has GCS_RESULTSTR set, and ime_result then returns that
    // text.
    inject_text(L"\u00e9");
    inject_text(L"Stra\u00dfe");
    run_until_idle();
    auto chars = seen_of(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wparam, 0xE9u);
    auto ime = seen_of(WM_IME_COMPOSITION);
    ASSERT_EQ(ime.size(), 1u);
    EXPECT_EQ(ime[0].lparam & GCS_RESULTSTR, GCS_RESULTSTR);
    EXPECT_EQ(ime_result(w), L"Stra\u00dfe");
}

TEST_F(Queue, KeyFilterSwallowsKeys) {
    make_window(0, 0, 10, 10);
    run_until_idle();
    seen().clear();
    std::vector<std::pair<uint32_t, int>> filtered;
    // The filter is called for key messages and returning true swallows that one; here it swallows
    // only VK_TBACK.
    set_key_filter([&](uint32_t msg, int vk) {
        filtered.push_back({msg, vk});
        return vk == VK_TBACK;
    });
    inject_back_key();
    inject_soft_key(1);
    run_until_idle();
    auto downs = seen_of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wparam, static_cast<WParam>(VK_TSOFT1));
    // The filter was called four times for the two injected keys, yet only the soft key's down
    // reached the window as WM_KEYDOWN.
    EXPECT_EQ(filtered.size(), 4u);
    // The swallowed back key never counts as held down.
    EXPECT_FALSE(key_down(VK_TBACK));
}

TEST_F(Queue, TimersFireAtExactVirtualTimes) {
    Window w = make_window(0, 0, 10, 10);
    uint64_t t0 = now_ms();
    set_timer(w, 1, 100);
    set_timer(w, 2, 250);
    run_for(1000);
    std::vector<std::pair<uint64_t, WParam>> ticks;
    // s.at is the virtual time at which the tick was recorded, so subtracting t0 gives the offset
    // from when the timers were set.
    for (const Seen& s : seen_of(WM_TIMER)) ticks.push_back({s.at - t0, s.wparam});
    // Timer 1 ticks at every multiple of 100 and timer 2 at every multiple of 250. Where both are
    // due, at 500 and 1000, the test expects timer 1's tick first.
    std::vector<std::pair<uint64_t, WParam>> expected = {{100, 1}, {200, 1}, {250, 2},  {300, 1}, {400, 1},
                                                         {500, 1}, {500, 2}, {600, 1},  {700, 1}, {750, 2},
                                                         {800, 1}, {900, 1}, {1000, 1}, {1000, 2}};
    EXPECT_EQ(ticks, expected);
}

TEST_F(Queue, ATimerHasOneTickPendingAndIsResetFromWhenItWasTaken) {
    Window w = make_window(0, 0, 10, 10);
    uint64_t t0 = now_ms();
    set_timer(w, 3, 100);
    set_virtual_clock(t0 + 1050);  // the UI thread was busy for ten periods
    Message m;
    // The due times 100 through 1000 have all passed, but only one WM_TIMER is pending, so the
    // second peek finds none.
    ASSERT_TRUE(peek_message(m, Window{}, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(peek_message(m, Window{}, WM_TIMER, WM_TIMER, PM_REMOVE));
    ASSERT_TRUE(get_message(m, Window{}, WM_TIMER, WM_TIMER));
    // The timer restarted from 1050, when its tick was taken, so the next tick is due at 1150. The
    // blocking get moved the virtual clock to exactly that time.
    EXPECT_EQ(now_ms() - t0, 1150u);
    EXPECT_TRUE(kill_timer(w, 3));
    // The first kill removes the timer, so a second kill has nothing to remove.
    EXPECT_FALSE(kill_timer(w, 3));
}

TEST_F(Queue, TimersDieWithTheirWindowAndARunWithNothingLeftEnds) {
    Window w = make_window(0, 0, 10, 10);
    set_timer(w, 1, 100);
    // The first tick destroys the window. That leaves no window, timer or post, so get_message
    // returns false with WM_QUIT and QUIT_IDLE.
    reactions()[WM_TIMER] = [](Window win, WParam, LParam) {
        destroy_window(win);
        return 0;
    };
    uint64_t t0 = now_ms();
    auto start = std::chrono::steady_clock::now();
    Message m;
    int n = 0;
    while (get_message(m)) {
        dispatch_message(m);
        ++n;
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(m.wparam), QUIT_IDLE);
    EXPECT_EQ(seen_of(WM_TIMER).size(), 1u);
    // Virtual time moved only to the single tick at 100 ms, and the two-second wall-clock bound
    // shows the run ended without waiting in real time.
    EXPECT_EQ(now_ms() - t0, 100u);
    // Destroying the window also removed its timer.
    EXPECT_FALSE(kill_timer(w, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Queue, QuitEndsTheLoopAfterEarlierPosts) {
    Window w = make_window(0, 0, 10, 10);
    post_message(w, WM_USER, 1, 0);
    post_quit_message(3);
    post_message(w, WM_USER, 2, 0);
    Message m;
    ASSERT_TRUE(get_message(m));
    EXPECT_EQ(m.wparam, 1u);
    // The quit is returned before the post made after it, as a false get carrying the exit code 3.
    EXPECT_FALSE(get_message(m));
    EXPECT_EQ(m.wparam, 3u);
}

TEST_F(Queue, MessagesForADestroyedWindowAreDroppedAndRefused) {
    Window w = make_window(0, 0, 10, 10);
    post_message(w, WM_USER, 1, 0);
    destroy_window(w);
    // The post queued before the destroy is dropped, and any new post to the destroyed window
    // fails.
    EXPECT_FALSE(post_message(w, WM_USER, 2, 0));
    Message m;
    EXPECT_FALSE(peek_message(m, Window{}, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(send_message(w, WM_USER, 0, 0), 0);
    // A hand-built message for the destroyed window still dispatches to 0, the same result as
    // send_message above.
    m.window = w;
    m.message = WM_USER;
    EXPECT_EQ(dispatch_message(m), 0);
}

TEST_F(Queue, DescriptorWatchRunsInsideGet) {
    Window w = make_window(0, 0, 10, 10);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    // The callback runs while get_message is blocked. It reads the three written bytes and posts
    // their count, which the filtered get then returns.
    add_fd_watch(fds[0], [&](int fd) {
        char buf[16];
        ssize_t n = read(fd, buf, sizeof buf);
        ++calls;
        if (n > 0) post_message(w, WM_USER + 7, static_cast<WParam>(n), 0);
    });
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ssize_t n = write(fds[1], "abc", 3);
        (void)n;
    });
    // Without hold, the get could end as idle before the writer's 20 ms sleep is over.
    KeepAlive hold;
    Message m;
    ASSERT_TRUE(get_message(m, w, WM_USER + 7, WM_USER + 7));
    EXPECT_EQ(m.wparam, 3u);
    EXPECT_EQ(calls, 1);
    writer.join();
    close(fds[0]);
    close(fds[1]);
}

// A queue that never empties (each message posts the next, as a receiver
// faster than the machine keeps it) still serves a readable descriptor: a
// later start's hand-over and the termination signals come that way.
TEST_F(Queue, ABusyQueueStillServesADescriptor) {
    Window w = make_window(0, 0, 10, 10);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool served = false;
    add_fd_watch(fds[0], [&](int fd) {
        char buf[16];
        served = read(fd, buf, sizeof buf) > 0;
    });
    // The byte is written before the loop starts, so the descriptor is readable from the very
    // first get.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    post_message(w, WM_USER + 3, 0, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Message m;
    int handled = 0;
    // Each handled message posts the next one, so the queue never empties. The loop ends when the
    // watch has read the byte, after ten seconds, or when a get returns false.
    while (!served && std::chrono::steady_clock::now() < give_up && get_message(m, w, 0, 0)) {
        ASSERT_EQ(m.message, static_cast<uint32_t>(WM_USER + 3)) << "only the busy stream is in the queue";
        post_message(w, WM_USER + 3, 0, 0);
        ++handled;
    }
    EXPECT_TRUE(served) << "the descriptor waited through " << handled << " messages";
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Queue, WaitingForAPostWithNothingScheduledEndsInsteadOfHanging) {
    make_window(0, 0, 10, 10);
    run_until_idle();
    auto start = std::chrono::steady_clock::now();
    Message m;
    // After run_until_idle nothing is pending or scheduled, so a get for a message nobody will
    // post returns false with QUIT_IDLE within a second instead of blocking.
    EXPECT_FALSE(get_message(m, Window{}, WM_USER + 5, WM_USER + 5));
    EXPECT_EQ(static_cast<int>(m.wparam), QUIT_IDLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
