// The message queue of the UI thread: posted messages, input, paint and
// timers, the idle wait, file-descriptor watches and input translation.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/core/clock.h"
#include "platform/core/core_internal.h"
#include "platform/core/device.h"

namespace plat {

using detail::Core;
using detail::core;
using detail::InputEvent;
using detail::lookup;
using detail::WindowRec;

namespace {

// The key_state entry that pointer presses and releases set, which WM_MOUSEMOVE reads to report
// MK_LBUTTON.
constexpr int VK_LBUTTON = 0x01;
constexpr WParam MK_LBUTTON = 0x0001;
constexpr int KEEP_ALIVE_LIMIT_MS = 30000;  // the longest an idle headless queue waits for others

// Atomic so that set_backend and the queue's waits may run on different threads.
std::atomic<Backend*> g_backend{nullptr};

// Created once, on first use from any thread. It is non-blocking, so the drain loops stop as soon
// as the counter is empty.
int event_fd() {
    Core& c = core();
    static std::once_flag once;
    std::call_once(once, [&c] {
        c.event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (c.event_fd < 0) std::perror("plat: eventfd");
    });
    return c.event_fd;
}

bool on_ui_thread() {
    Core& c = core();
    // Until a UI thread has been noted, every thread counts as the UI thread.
    return !c.ui_thread_set || c.ui_thread == std::this_thread::get_id();
}

// WM_QUIT passes every filter so that a filtered loop still sees it. A range of 0..0 means every
// message; otherwise both ends are inclusive. Example: with the window A and
// WM_KEYFIRST..WM_KEYLAST, a WM_CHAR to A matches and a WM_TIMER to A does not.
bool matches(const Message& m, Window filter, uint32_t lo, uint32_t hi) {
    if (m.message == WM_QUIT) return true;
    if (filter && m.window != filter) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Time and pointer position are taken at the moment of the call, which is correct for the paint
// and timer messages made up on demand.
Message make_message(Window w, uint32_t id, WParam wp, LParam lp) {
    Message m;
    m.window = w;
    m.message = id;
    m.wparam = wp;
    m.lparam = lp;
    m.time = tick_count();
    m.pt = core().pointer;
    return m;
}

// Returns the first match in posting order; earlier messages that do not match stay queued. With
// remove false this only peeks.
bool take_posted(Message& out, Window filter, uint32_t lo, uint32_t hi, bool remove) {
    Core& c = core();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.posted.begin(); it != c.posted.end(); ++it) {
        if (!matches(*it, filter, lo, hi)) continue;
        out = *it;
        if (remove) c.posted.erase(it);
        return true;
    }
    return false;
}

// The focus window receives keys only while it is visible; otherwise the active window does. With
// neither, resolve drops the event.
Window key_target() {
    Core& c = core();
    WindowRec* f = lookup(c.focus);
    if (f && f->visible) return c.focus;
    if (lookup(c.active)) return c.active;
    return Window{};
}

// Turns the input event at the head into a message. Answers nullopt when the
// event has no receiver (it is then dropped).
std::optional<Message> resolve(const InputEvent& ev, bool& is_double) {
    // Pointer events go to the capture window if it is still alive, otherwise to the window under
    // the point, with lParam converted to that window's client coordinates. A press becomes a
    // double click only for a CS_DBLCLKS window within the profile's time and distance of the last
    // recorded press on the same window. Example: with a 500 ms limit, a press at 1000 followed by
    // one at 1400 a few pixels away gives WM_LBUTTONDBLCLK.
    Core& c = core();
    is_double = false;
    Message m;
    m.time = static_cast<uint32_t>(ev.stamp);
    m.pt = ev.pt;
    if (ev.kind == InputEvent::pointer_down || ev.kind == InputEvent::pointer_move ||
        ev.kind == InputEvent::pointer_up) {
        Window target = lookup(c.capture) ? c.capture : window_from_point(ev.pt);
        WindowRec* r = lookup(target);
        if (!r || !r->enabled) return std::nullopt;
        const DeviceProfile& dp = device_profile();
        if (ev.kind == InputEvent::pointer_down) {
            is_double = (r->class_style & CS_DBLCLKS) && c.last_down_valid && c.last_down_window == target &&
                        ev.stamp - c.last_down_time <= static_cast<uint64_t>(dp.double_click_ms) &&
                        std::abs(ev.pt.x - c.last_down_pt.x) <= dp.double_click_distance &&
                        std::abs(ev.pt.y - c.last_down_pt.y) <= dp.double_click_distance;
            m.message = is_double ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
            m.wparam = MK_LBUTTON;
        } else if (ev.kind == InputEvent::pointer_move) {
            m.message = WM_MOUSEMOVE;
            m.wparam = c.key_state[VK_LBUTTON] ? MK_LBUTTON : 0;
        } else {
            m.message = WM_LBUTTONUP;
            m.wparam = 0;
        }
        m.window = target;
        m.lparam =
            make_lparam(static_cast<uint32_t>(ev.pt.x - r->rect.left), static_cast<uint32_t>(ev.pt.y - r->rect.top));
        return m;
    }
    Window target = key_target();
    WindowRec* r = lookup(target);
    if (!r || !r->enabled) return std::nullopt;
    m.window = target;
    if (ev.kind == InputEvent::key_down) {
        m.message = WM_KEYDOWN;
        m.wparam = static_cast<WParam>(ev.vk);
        // Repeat count 1; bit 30 is set when the key is already down, that is, on auto-repeat.
        m.lparam = 1 | (c.key_state[ev.vk] ? (1L << 30) : 0);
    } else if (ev.kind == InputEvent::key_up) {
        m.message = WM_KEYUP;
        m.wparam = static_cast<WParam>(ev.vk);
        // Repeat count 1 with bits 30 and 31 set: the key was down and is now going up.
        m.lparam = static_cast<LParam>(static_cast<int32_t>(0xC0000001u));
    } else if (ev.text.size() == 1 && static_cast<uint32_t>(ev.text[0]) <= 0xFFFFu) {
        m.message = WM_CHAR;
        m.wparam = static_cast<WParam>(ev.text[0]);
        m.lparam = 1;
    } else {
        m.message = WM_IME_COMPOSITION;
        m.wparam = 0;
        m.lparam = GCS_RESULTSTR;
    }
    return m;
}

// Records what retrieving the message means for the input state.
void commit_input(const InputEvent& ev, const Message& m, bool is_double) {
    // This runs only when the message is actually removed, so peeking never changes key state, the
    // pointer or the double-click record.
    Core& c = core();
    c.pointer = ev.pt;
    switch (ev.kind) {
        case InputEvent::pointer_down:
            c.key_state[VK_LBUTTON] = true;
            c.instant_hold = ev.instant_hold;
            // A double click clears the record, so a third quick press starts a new single click
            // rather than another double click.
            if (is_double) {
                c.last_down_valid = false;
            } else {
                c.last_down_valid = true;
                c.last_down_window = m.window;
                c.last_down_time = ev.stamp;
                c.last_down_pt = ev.pt;
            }
            break;
        case InputEvent::pointer_up: c.key_state[VK_LBUTTON] = false; break;
        case InputEvent::key_down:
            c.key_state[ev.vk] = true;
            c.last_key_vk = ev.vk;
            c.last_key_char = ev.ch;
            break;
        case InputEvent::key_up: c.key_state[ev.vk] = false; break;
        case InputEvent::text_input:
            if (m.message == WM_IME_COMPOSITION) {
                if (WindowRec* r = lookup(m.window)) r->ime_text = ev.text;
            }
            break;
        default: break;
    }
}

// The head event is copied under the lock but resolved outside it, because resolving reads window
// state. Only the head is considered: if it does not match the filter, nothing is returned, so
// input is never reordered. An event with no receiver is popped and the next one is tried, even
// when only peeking.
bool take_input(Message& out, Window filter, uint32_t lo, uint32_t hi, bool remove) {
    Core& c = core();
    for (;;) {
        InputEvent ev;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (c.input.empty()) return false;
            ev = c.input.front();
        }
        bool is_double = false;
        std::optional<Message> m = resolve(ev, is_double);
        bool is_key = ev.kind == InputEvent::key_down || ev.kind == InputEvent::key_up;
        if (m && !matches(*m, filter, lo, hi)) return false;  // input keeps its order
        if (!remove && m) {
            out = *m;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (!c.input.empty()) c.input.pop_front();
        }
        if (!m) continue;
        if (is_key && c.key_filter) {
            // A copy is called so that the filter can replace or clear itself while it runs.
            KeyFilter filter_copy = c.key_filter;
            if (filter_copy(m->message, ev.vk)) {
                // Swallowed; the key state still follows the key.
                c.key_state[ev.vk] = ev.kind == InputEvent::key_down;
                continue;
            }
        }
        if (ev.kind == InputEvent::pointer_down) {
            // A press on an inactive window activates it (tool windows never).
            WindowRec* r = lookup(m->window);
            // Activation can run window code that destroys the target; the press is then dropped
            // without updating the input state.
            if (r && r->activatable() && c.active != m->window) set_foreground_window(m->window);
            if (!lookup(m->window)) continue;
        }
        commit_input(ev, *m, is_double);
        out = *m;
        return true;
    }
}

// Nothing is removed here: WM_PAINT is made again, in z order, for as long as the window's update
// area is not empty.
bool take_paint(Message& out, Window filter, uint32_t lo, uint32_t hi) {
    Core& c = core();
    for (Window w : c.z) {
        WindowRec* r = lookup(w);
        if (!r || !r->visible || r->update.empty()) continue;
        Message m = make_message(w, WM_PAINT, 0, 0);
        if (!matches(m, filter, lo, hi)) continue;
        out = m;
        return true;
    }
    return false;
}

// Picks the earliest due timer, breaking ties by creation order. Removal reschedules it from now
// rather than from its old due time. Example: a 100 ms timer due at 1000 and taken at 1250 next
// falls due at 1350, giving one WM_TIMER instead of a burst of three.
bool take_timer(Message& out, Window filter, uint32_t lo, uint32_t hi, bool remove) {
    Core& c = core();
    uint64_t now = now_ms();
    detail::Timer* best = nullptr;
    for (detail::Timer& t : c.timers) {
        if (t.due > now) continue;
        if (filter && t.window != filter) continue;
        if (!(lo == 0 && hi == 0) && (WM_TIMER < lo || WM_TIMER > hi)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
    }
    if (!best) return false;
    out = make_message(best->window, WM_TIMER, best->id, 0);
    if (remove) best->due = now + best->period;
    return true;
}

// Priority order: posted messages, then input, then paint, then timers.
bool take_any(Message& out, Window filter, uint32_t lo, uint32_t hi, bool remove) {
    return take_posted(out, filter, lo, hi, remove) || take_input(out, filter, lo, hi, remove) ||
           take_paint(out, filter, lo, hi) || take_timer(out, filter, lo, hi, remove);
}

// When the watches were last polled, in real time.
std::chrono::steady_clock::time_point g_fds_polled_at;

// Polls the wake-up descriptor and the watches; runs the callbacks of the
// readable ones. True when anything was readable.
bool poll_fds(int timeout_ms) {
    // Stamped first so that poll_fds_when_due counts from the start of this poll. The watches are
    // copied because callbacks may add or remove watches while the loop runs.
    g_fds_polled_at = std::chrono::steady_clock::now();
    Core& c = core();
    int efd = event_fd();
    std::vector<detail::FdWatch> watches = c.fd_watches;
    std::vector<pollfd> fds;
    fds.push_back(pollfd{efd, POLLIN, 0});
    for (const auto& w : watches) fds.push_back(pollfd{w.fd, POLLIN, 0});
    int n = poll(fds.data(), fds.size(), timeout_ms);
    // An interrupted poll reports activity, so the caller looks at the queue again instead of
    // giving up.
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    bool any = false;
    if (fds[0].revents) {
        uint64_t v;
        while (read(efd, &v, sizeof v) > 0) {}
        any = true;
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const detail::FdWatch& w = watches[i - 1];
        bool still = std::any_of(c.fd_watches.begin(), c.fd_watches.end(),
                                 [&](const detail::FdWatch& x) { return x.id == w.id; });
        // Skips a watch that an earlier callback in this round removed.
        if (!still) continue;
        any = true;
        if (fds[i].revents & POLLNVAL) {
            remove_fd_watch(w.id);  // closed behind our back: stop watching it
            continue;
        }
        w.callback(w.fd);
    }
    return any;
}

// A queue that never empties (a receiver sending faster than a slow machine
// handles it) still serves its watches this often: the hand-over of a later
// start and the termination signals come through them, and waiting for an
// idle moment could keep them waiting for ever.
constexpr auto kWatchesServedEvery = std::chrono::milliseconds(50);

// Runs a non-waiting poll only when at least 50 ms of real time have passed since the last poll.
void poll_fds_when_due() {
    if (std::chrono::steady_clock::now() - g_fds_polled_at >= kWatchesServedEvery) poll_fds(0);
}

}  // namespace

namespace detail {

void kill_window_timers(Window w) {
    Core& c = core();
    c.timers.erase(std::remove_if(c.timers.begin(), c.timers.end(), [w](const Timer& t) { return t.window == w; }),
                   c.timers.end());
}

void purge_window_messages(Window w) {
    Core& c = core();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.posted.erase(std::remove_if(c.posted.begin(), c.posted.end(), [w](const Message& m) { return m.window == w; }),
                   c.posted.end());
}

// Returns true when the caller should look at the queue again and false only under the virtual
// clock when nothing can ever arrive. Deadlines already past are ignored, because take_timer
// serves timers that are due. Under the virtual clock, time jumps straight to the earliest
// deadline: at now 1000, with timers due at 1200 and 1500 and a script event at 1300, the clock is
// set to 1200. Under real time the wait ends at the deadline or after the backend's slice,
// whichever comes first, so a deadline 40 ms away with a 16 ms slice waits 16 ms.
bool wait_for_work(uint64_t extra_deadline) {
    Core& c = core();
    if (poll_fds(0)) return true;
    Backend* b = g_backend.load();
    if (b && b->pump()) return true;
    if (poll_fds(0)) return true;

    uint64_t now = now_ms();
    std::optional<uint64_t> deadline;
    auto consider = [&](uint64_t t) {
        if (t > now && (!deadline || t < *deadline)) deadline = t;
    };
    for (const Timer& t : c.timers) consider(t.due);
    uint64_t script_time = 0;
    if (b && b->next_event_time(script_time)) consider(script_time);
    if (extra_deadline) consider(extra_deadline);

    if (clock_is_virtual()) {
        if (deadline) {
            set_virtual_clock(*deadline);
            return true;
        }
        if (c.keep_alive.load() > 0) {
            // Somebody expects a post or a file descriptor: wait in real time,
            // bounded so that a forgotten keep-alive cannot hang a test.
            for (int waited = 0; waited < KEEP_ALIVE_LIMIT_MS && c.keep_alive.load() > 0; waited += 50)
                if (poll_fds(50)) return true;
            std::fprintf(stderr, "plat: idle for %d ms with a keep-alive held; ending the run\n", KEEP_ALIVE_LIMIT_MS);
        }
        return false;
    }
    int timeout = -1;
    if (deadline) timeout = static_cast<int>(std::min<uint64_t>(*deadline - now, INT_MAX));
    int slice = b ? b->wait_slice_ms() : -1;
    if (slice >= 0 && (timeout < 0 || slice < timeout)) timeout = slice;
    poll_fds(timeout);
    return true;
}

}  // namespace detail

void set_backend(Backend* b) { g_backend.store(b); }
Backend* current_backend() { return g_backend.load(); }

// A null window makes a thread message; a window that is no longer alive is refused. The position
// recorded is the last injected pointer position. The wake-up is written after the lock is
// released.
bool post_message(Window w, uint32_t message, WParam wp, LParam lp) {
    Core& c = core();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (w && !c.live.count(w.value)) return false;
        Message m;
        m.window = w;
        m.message = message;
        m.wparam = wp;
        m.lparam = lp;
        m.time = tick_count();
        m.pt = c.injected_pointer;
        c.posted.push_back(m);
    }
    wake_queue();
    return true;
}

// Calls the window procedure directly and synchronously; a call from another thread is refused and
// answers 0.
LResult send_message(Window w, uint32_t message, WParam wp, LParam lp) {
    WindowRec* r = lookup(w);
    if (!r) return 0;
    if (!on_ui_thread()) {
        std::fprintf(stderr, "plat: send_message(0x%x) from another thread refused; post instead\n", message);
        return 0;
    }
    return r->proc(w, message, wp, lp);
}

void broadcast_message(uint32_t message, WParam wp, LParam lp) {
    // Works on a snapshot, and send_message skips windows that an earlier receiver destroyed.
    std::vector<Window> snapshot = windows_in_z_order();
    for (Window w : snapshot) send_message(w, message, wp, lp);
}

bool get_message(Message& msg, Window filter, uint32_t min, uint32_t max) {
    detail::note_ui_thread();
    for (;;) {
        poll_fds_when_due();
        // If the queue is idle for good under the virtual clock, a WM_QUIT carrying QUIT_IDLE is
        // made up so that the loop ends.
        if (take_any(msg, filter, min, max, true)) return msg.message != WM_QUIT;
        if (!detail::wait_for_work(0)) {
            msg = make_message(Window{}, WM_QUIT, static_cast<WParam>(QUIT_IDLE), 0);
            return false;
        }
    }
}

bool peek_message(Message& msg, Window filter, uint32_t min, uint32_t max, uint32_t flags) {
    detail::note_ui_thread();
    poll_fds_when_due();
    if (take_any(msg, filter, min, max, (flags & PM_REMOVE) != 0)) return true;
    // Bring in whatever has arrived (input, descriptors) without waiting.
    if (poll_fds(0)) return take_any(msg, filter, min, max, (flags & PM_REMOVE) != 0);
    return false;
}

// Only the key down most recently retrieved that carries a character produces a WM_CHAR. The
// character is cleared, so translating the same message twice posts it once. It is pushed to the
// front, so it is the next message taken.
bool translate_message(const Message& msg) {
    Core& c = core();
    if (msg.message != WM_KEYDOWN || static_cast<int>(msg.wparam) != c.last_key_vk || c.last_key_char == 0)
        return false;
    Message ch = msg;
    ch.message = WM_CHAR;
    ch.wparam = static_cast<WParam>(c.last_key_char);
    ch.lparam = 1;
    c.last_key_char = 0;
    std::lock_guard<std::mutex> lock(c.mutex);
    c.posted.push_front(ch);
    return true;
}

LResult dispatch_message(const Message& msg) {
    // Thread messages have no window and are not delivered anywhere.
    if (!msg.window) return 0;
    return send_message(msg.window, msg.message, msg.wparam, msg.lparam);
}

void post_quit_message(int exit_code) { post_message(Window{}, WM_QUIT, static_cast<WParam>(exit_code), 0); }

bool has_pending_messages() {
    Message m;
    return take_any(m, Window{}, 0, 0, false);
}

bool pump_ready_messages() {
    Message m;
    while (peek_message(m, Window{}, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit is posted again at the back, so the caller's own loop still ends on it.
            post_quit_message(static_cast<int>(m.wparam));  // left for the caller's loop
            return false;
        }
        translate_message(m);
        dispatch_message(m);
    }
    return true;
}

uintptr_t set_timer(Window w, uintptr_t id, uint32_t period_ms) {
    Core& c = core();
    if (w && !lookup(w)) return 0;
    // A thread timer with id 0 gets a fresh id. Setting an existing window and id pair restarts it
    // and keeps its original order for ties.
    if (!w && id == 0) id = ++c.next_thread_timer_id;
    // Like the device, no timer runs faster than every 10 ms: a zero period
    // would otherwise stop virtual time.
    uint32_t period = std::max<uint32_t>(period_ms, 10);
    uint64_t due = now_ms() + period;
    for (detail::Timer& t : c.timers) {
        if (t.window == w && t.id == id) {
            t.period = period;
            t.due = due;
            return id;
        }
    }
    c.timers.push_back(detail::Timer{w, id, period, due, ++c.timer_seq});
    return id;
}

bool kill_timer(Window w, uintptr_t id) {
    Core& c = core();
    auto it = std::find_if(c.timers.begin(), c.timers.end(),
                           [&](const detail::Timer& t) { return t.window == w && t.id == id; });
    if (it == c.timers.end()) return false;
    c.timers.erase(it);
    return true;
}

void wake_queue() {
    uint64_t one = 1;
    ssize_t n = write(event_fd(), &one, sizeof one);
    (void)n;
}

// Answers 0 for a bad descriptor or an empty callback; valid ids come from a counter.
int add_fd_watch(int fd, FdCallback callback) {
    Core& c = core();
    if (fd < 0 || !callback) return 0;
    int id = c.next_fd_watch++;
    c.fd_watches.push_back(detail::FdWatch{id, fd, std::move(callback)});
    return id;
}

void remove_fd_watch(int id) {
    Core& c = core();
    c.fd_watches.erase(
        std::remove_if(c.fd_watches.begin(), c.fd_watches.end(), [id](const detail::FdWatch& w) { return w.id == id; }),
        c.fd_watches.end());
}

void keep_alive_acquire() { core().keep_alive.fetch_add(1); }
void keep_alive_release() {
    core().keep_alive.fetch_sub(1);
    // Wakes the queue so that a keep-alive wait notices the release at once.
    wake_queue();
}

// --- Input ---

namespace {
// Stamps the event with the current clock, virtual or real. Pointer events also update the
// position that later posts record.
void push_input(InputEvent ev) {
    Core& c = core();
    ev.stamp = now_ms();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (ev.kind <= InputEvent::pointer_up) c.injected_pointer = ev.pt;
        c.input.push_back(std::move(ev));
    }
    wake_queue();
}
InputEvent pointer_event(InputEvent::Kind k, Point p) {
    InputEvent ev;
    ev.kind = k;
    ev.pt = p;
    return ev;
}
}  // namespace

void inject_pointer_down(Point p) { push_input(pointer_event(InputEvent::pointer_down, p)); }
void inject_pointer_move(Point p) { push_input(pointer_event(InputEvent::pointer_move, p)); }
void inject_pointer_up(Point p) { push_input(pointer_event(InputEvent::pointer_up, p)); }
// Makes the next recognize_gesture answer GN_CONTEXTMENU at once, without waiting.
void inject_hold_press(Point p) {
    InputEvent ev = pointer_event(InputEvent::pointer_down, p);
    ev.instant_hold = true;
    push_input(ev);
}

void inject_key_down(int vk, char32_t ch) {
    InputEvent ev;
    ev.kind = InputEvent::key_down;
    ev.vk = vk;
    ev.ch = ch;
    push_input(ev);
}

void inject_key_up(int vk) {
    InputEvent ev;
    ev.kind = InputEvent::key_up;
    ev.vk = vk;
    push_input(ev);
}

void inject_text(const std::wstring& text) {
    if (text.empty()) return;
    InputEvent ev;
    ev.kind = InputEvent::text_input;
    ev.text = text;
    push_input(ev);
}

void inject_soft_key(int index) {
    if (index != 1 && index != 2) return;
    int vk = index == 1 ? VK_TSOFT1 : VK_TSOFT2;
    inject_key_down(vk);
    inject_key_up(vk);
}

void inject_back_key() {
    inject_key_down(VK_TBACK);
    inject_key_up(VK_TBACK);
}

void set_key_filter(KeyFilter filter) { core().key_filter = std::move(filter); }

// Uses find so that asking about a key never adds an entry for it.
bool key_down(int vk) {
    Core& c = core();
    auto it = c.key_state.find(vk);
    return it != c.key_state.end() && it->second;
}

Point pointer_position() { return core().pointer; }

std::wstring ime_result(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->ime_text : std::wstring();
}

// Waits up to hold_ms, at least 1 ms, for the press to be held. Any queued press or release, or a
// move farther than hold_distance from the starting point in screen coordinates, answers 0.
// Meanwhile posted messages and timers are dispatched, while input stays queued; a WM_QUIT is
// posted again and answers 0.
int recognize_gesture(Window w, Point client_p) {
    Core& c = core();
    if (!lookup(w)) return 0;
    if (c.instant_hold) {
        c.instant_hold = false;
        return GN_CONTEXTMENU;
    }
    const DeviceProfile& dp = device_profile();
    Point sp = client_to_screen(w, client_p);
    uint64_t deadline = now_ms() + static_cast<uint64_t>(std::max(dp.hold_ms, 1));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            for (const InputEvent& ev : c.input) {
                if (ev.kind == InputEvent::pointer_up || ev.kind == InputEvent::pointer_down) return 0;
                if (ev.kind == InputEvent::pointer_move &&
                    (std::abs(ev.pt.x - sp.x) > dp.hold_distance || std::abs(ev.pt.y - sp.y) > dp.hold_distance))
                    return 0;
            }
        }
        if (!lookup(w)) return 0;
        if (now_ms() >= deadline) return GN_CONTEXTMENU;
        // Meanwhile posted messages and timers keep running; pointer input waits.
        Message m;
        if (take_posted(m, Window{}, 0, 0, true)) {
            if (m.message == WM_QUIT) {
                post_quit_message(static_cast<int>(m.wparam));
                return 0;
            }
            dispatch_message(m);
            continue;
        }
        if (take_timer(m, Window{}, 0, 0, true)) {
            dispatch_message(m);
            continue;
        }
        if (!detail::wait_for_work(deadline)) return 0;
    }
}

}  // namespace plat

#include "platform/core/testing.h"

namespace plat::testing {

// Destroys every window, clears queues, timers, watches and input state, makes the calling thread
// the UI thread and switches on the virtual clock.
void reset() {
    Core& c = core();
    for (Window w : windows_in_z_order()) destroy_window(w);
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.posted.clear();
        c.input.clear();
    }
    c.timers.clear();
    c.fd_watches.clear();
    c.key_state.clear();
    c.key_filter = nullptr;
    c.active = c.focus = c.capture = Window{};
    c.last_down_valid = false;
    c.last_key_vk = -1;
    c.last_key_char = 0;
    c.instant_hold = false;
    c.pointer = Point{};
    c.ui_thread = std::this_thread::get_id();
    c.ui_thread_set = true;
    set_backend(nullptr);
    set_device_profile(DeviceProfile{});
    use_virtual_clock(true);
    uint64_t drain;
    // Drains the wake-up counter so that a stale wake does not count as work in the next test.
    while (read(event_fd(), &drain, sizeof drain) > 0) {}
}

}  // namespace plat::testing
