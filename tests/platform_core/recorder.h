#pragma once
// A window procedure that records what it receives, for the core's tests.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "platform/core/window.h"

namespace test_support {

struct Seen {
    plat::Window window;
    uint32_t message;
    plat::WParam wparam;
    plat::LParam lparam;
    uint64_t at;  // now_ms() when handled
};

inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}
// Optional reactions per message id, run after recording.
inline std::map<uint32_t, std::function<plat::LResult(plat::Window, plat::WParam, plat::LParam)>>& reactions() {
    static std::map<uint32_t, std::function<plat::LResult(plat::Window, plat::WParam, plat::LParam)>> r;
    return r;
}

inline plat::LResult recording_proc(plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    seen().push_back(Seen{w, m, wp, lp, plat::now_ms()});
    auto it = reactions().find(m);
    if (it != reactions().end()) return it->second(w, wp, lp);
    return plat::def_window_proc(w, m, wp, lp);
}

// Messages of one id, in order.
inline std::vector<Seen> seen_of(uint32_t message) {
    std::vector<Seen> out;
    for (const Seen& s : seen())
        if (s.message == message) out.push_back(s);
    return out;
}

inline void fresh_start() {
    plat::testing::reset();
    seen().clear();
    reactions().clear();
    plat::register_class(plat::WindowClass{L"TestClass", recording_proc, 0});
    plat::register_class(plat::WindowClass{L"TestDbl", recording_proc, plat::CS_DBLCLKS});
}

inline plat::Window make_window(int x, int y, int w, int h, uint32_t style = plat::WS_VISIBLE, uint32_t ex = 0,
                                plat::Window owner = plat::Window{}, const wchar_t* cls = L"TestClass") {
    plat::WindowDesc d;
    d.class_name = cls;
    d.title = L"t";
    d.style = style;
    d.ex_style = ex;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.owner = owner;
    return plat::create_window(d);
}

// Runs the loop until the queue ends (idle) or until virtual time passes
// `until` (relative to now). Returns the number of messages dispatched.
inline int run_for(uint64_t ms) {
    uint64_t end = plat::now_ms() + ms;
    plat::Window keep =
        make_window(-10, -10, 1, 1, 0, 0, plat::Window{}, L"STATIC");  // hidden helper owning the end timer
    plat::set_timer(keep, 0xE0D, static_cast<uint32_t>(ms));
    int n = 0;
    plat::Message m;
    while (plat::get_message(m)) {
        if (m.window == keep) {
            if (plat::now_ms() >= end) break;
            continue;
        }
        plat::translate_message(m);
        plat::dispatch_message(m);
        ++n;
    }
    plat::destroy_window(keep);
    return n;
}

// Dispatches until the queue has nothing left to do (virtual idle end).
inline int run_until_idle() {
    int n = 0;
    plat::Message m;
    while (plat::get_message(m)) {
        plat::translate_message(m);
        plat::dispatch_message(m);
        ++n;
    }
    return n;
}

}  // namespace test_support
