#pragma once
// State shared by the core's own files (window table, queue, input). Not for
// use outside platform/core and platform/backend.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/core/window.h"

namespace plat::detail {

struct WindowRec {
    uint32_t handle = 0;
    std::wstring class_name;
    uint32_t class_style = 0;
    WindowProc proc = nullptr;
    std::wstring title;
    uint32_t style = 0;
    uint32_t ex_style = 0;
    Rect rect;  // screen
    Window owner;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    void* user_data = nullptr;
    std::map<std::string, void*> props;
    Rect update;  // client coordinates; empty when valid
    // The retained surface, rect-sized, allocated when first asked for (a
    // window that is never drawn into, e.g. one that stays hidden, costs no
    // pixels). Until then it counts as all white.
    std::vector<uint32_t> pixels;
    std::wstring ime_text;
    static constexpr uint32_t kBlankPixel = 0x00FFFFFFu;

    bool activatable() const { return (ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) == 0; }
    int level() const { return (ex_style & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) ? 1 : 0; }
    PixelBuffer surface() {
        PixelBuffer b;
        b.width = rect.width();
        b.height = rect.height();
        b.stride = b.width;
        if (pixels.empty() && b.width > 0 && b.height > 0)
            pixels.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), kBlankPixel);
        b.pixels = pixels.empty() ? nullptr : pixels.data();
        return b;
    }
};

struct Timer {
    Window window;
    uintptr_t id = 0;
    uint32_t period = 0;
    uint64_t due = 0;
    uint64_t seq = 0;
};

struct InputEvent {
    enum Kind { pointer_down, pointer_move, pointer_up, key_down, key_up, text_input } kind = pointer_move;
    Point pt;
    int vk = 0;
    char32_t ch = 0;
    std::wstring text;
    bool instant_hold = false;
    uint64_t stamp = 0;  // now_ms() when injected
};

struct FdWatch {
    int id = 0;
    int fd = -1;
    FdCallback callback;
};

struct Core {
    // --- UI thread only ---
    std::vector<std::unique_ptr<WindowRec>> slots;  // index 0 unused
    std::vector<uint16_t> generations;
    std::deque<uint32_t> free_slots;
    std::vector<Window> z;  // topmost first
    std::map<std::wstring, WindowClass> classes;
    Window active, focus, capture;
    std::vector<Timer> timers;
    uint64_t timer_seq = 0;
    uintptr_t next_thread_timer_id = 0x7F00;
    std::vector<FdWatch> fd_watches;
    int next_fd_watch = 1;
    std::map<int, bool> key_state;
    Point pointer;
    // double-click tracking
    Window last_down_window;
    uint64_t last_down_time = 0;
    Point last_down_pt;
    bool last_down_valid = false;
    // the character of the last key-down retrieved, for translate_message
    int last_key_vk = -1;
    char32_t last_key_char = 0;
    KeyFilter key_filter;
    bool instant_hold = false;  // the press being handled is a completed hold
    std::thread::id ui_thread;
    bool ui_thread_set = false;
    bool screen_dirty = true;

    // --- shared with other threads, under mutex ---
    std::mutex mutex;
    std::deque<Message> posted;
    std::deque<InputEvent> input;
    std::unordered_set<uint32_t> live;  // handles of live windows, for post_message
    int event_fd = -1;
    std::atomic<int> keep_alive{0};
    Point injected_pointer;  // last pointer position injected (thread-safe copy)
};

Core& core();
WindowRec* lookup(Window w);
void note_ui_thread();
void mark_screen_dirty();

// Runs one idle step: file descriptors, backend input, script events, then
// time. Answers false when a headless run has nothing left to do.
// extra_deadline (0 = none) is one more moment to wake at (gesture holds).
bool wait_for_work(uint64_t extra_deadline);

// Timer and paint helpers used by window.cpp
void kill_window_timers(Window w);
void purge_window_messages(Window w);

}  // namespace plat::detail
