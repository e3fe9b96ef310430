#pragma once
// The message queue of the UI thread.
//
// Retrieval order (get_message / peek_message):
//   1. posted messages, first in first out;
//   2. input (pointer to the capture window or the topmost enabled window under
//      the point, keys to the focus window or else the active window);
//   3. WM_PAINT for a visible window with a non-empty update rectangle;
//   4. WM_TIMER for the timer whose deadline is earliest and has passed.
// A filter (window and/or message-id range) takes the first matching message
// and leaves every other message where it was, in order.
//
// Threads: post_message, post_quit_message and wake_queue may be called from
// any thread; a post wakes a get_message blocked on the UI thread. Everything
// else belongs to the UI thread (the thread that first used the queue or
// created a window).
//
// Idle: when nothing is ready, get_message waits for the next timer deadline,
// a post, input, or a registered file descriptor. Under the virtual clock
// (headless) it does not wait: time jumps to the next deadline. When there is
// no deadline, no script event and no keep-alive, a headless run has nothing
// left to do: get_message answers as if WM_QUIT had been posted (exit code
// QUIT_IDLE) instead of hanging.
#include <cstdint>
#include <functional>

#include "platform/core/geometry.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"

namespace plat {

struct Message {
    Window window;
    uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    uint32_t time = 0;  // tick_count() when it was queued
    Point pt;           // pointer position (screen) when it was queued
};

// Posts to a window (or, with no window, to the thread). Thread-safe. Refuses a
// stale window handle.
bool post_message(Window w, uint32_t message, WParam wp, LParam lp);
// Calls the window's procedure now (UI thread). A stale handle answers 0.
LResult send_message(Window w, uint32_t message, WParam wp, LParam lp);
// Sends to every top-level window, topmost first.
void broadcast_message(uint32_t message, WParam wp, LParam lp);

// Takes the next matching message, waiting if needed. Returns false for
// WM_QUIT (its exit code in msg.wparam). filter: none = any window; min/max:
// both 0 = any message.
bool get_message(Message& msg, Window filter = Window{}, uint32_t min = 0, uint32_t max = 0);

constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;
// Like get_message but never waits; true when a message was found.
bool peek_message(Message& msg, Window filter, uint32_t min, uint32_t max, uint32_t flags);

// For a WM_KEYDOWN whose key made a character: puts that WM_CHAR at the head of
// the posted messages, so the very next WM_CHAR retrieved is it. True if one
// was queued.
bool translate_message(const Message& msg);
// Calls the target window's current procedure (0 for a stale window).
LResult dispatch_message(const Message& msg);

// Posts WM_QUIT with the exit code (thread-safe). The quit is retrieved after
// the posted messages before it.
void post_quit_message(int exit_code);
constexpr int QUIT_IDLE = -100;  // the exit code when a headless run ran out of work

// Whether any message (or a due timer) is waiting, without taking it.
bool has_pending_messages();

// --- Timers (keyed by window and id; repeating; die with their window) ---
// (Re)starts a timer: the first WM_TIMER comes period_ms after now, and after
// each tick taken at time t the next is due at t + period. At most one tick of
// a timer is pending at a time. Returns id, or 0 for a stale window. With no
// window, id 0 asks for a fresh id and the WM_TIMER is a thread message.
uintptr_t set_timer(Window w, uintptr_t id, uint32_t period_ms);
bool kill_timer(Window w, uintptr_t id);

// --- Wake-ups and file descriptors ---
// Wakes a blocked get_message without posting anything (thread-safe).
void wake_queue();

// Watches fd for reading on the UI thread: callback runs from inside
// get_message/peek_message when it is readable. Returns an id (> 0).
using FdCallback = std::function<void(int fd)>;
int add_fd_watch(int fd, FdCallback callback);
void remove_fd_watch(int id);

// While at least one keep-alive is held, an idle headless queue with no
// deadlines waits (in real time) for posts and file descriptors instead of
// ending the run. Hold one while another thread or process is expected to
// post. Thread-safe.
void keep_alive_acquire();
void keep_alive_release();
struct KeepAlive {
    KeepAlive() { keep_alive_acquire(); }
    ~KeepAlive() { keep_alive_release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;
};

// Takes, translates and dispatches every message that is ready now, without
// waiting. Returns false when it meets WM_QUIT, which it posts again so the
// caller's own loop still ends.
bool pump_ready_messages();

}  // namespace plat
