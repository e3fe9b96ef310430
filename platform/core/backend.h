#pragma once
// What the message queue asks of a backend (headless or SDL). One backend at
// a time; none is fine too (tests of the core run without one).
#include <cstdint>

#include "platform/core/pixels.h"

namespace plat {

class Backend {
public:
    virtual ~Backend() = default;
    // UI thread, when the queue has nothing ready: bring in input, apply a due
    // script step, present the screen. True when something happened.
    virtual bool pump() = 0;
    // The next moment (now_ms) at which the backend has something to do, e.g.
    // the next script step. False when nothing is planned.
    virtual bool next_event_time(uint64_t& ms) {
        (void)ms;
        return false;
    }
    // How long the queue may block before calling pump() again (-1: only
    // wake for posts, file descriptors and deadlines).
    virtual int wait_slice_ms() { return -1; }
};

// Installs (or, with nullptr, removes) the backend. The caller keeps ownership.
void set_backend(Backend* b);
Backend* current_backend();

// The screen composed from the visible windows, bottom to top, over the
// background colour. buffer must be screen-sized (device_profile()).
void compose_screen(const PixelBuffer& screen);
// One row of it (y in 0..height-1) into row[0..width-1], width the screen's.
void compose_screen_row(int y, uint32_t* row, int width);
constexpr uint32_t SCREEN_BACKGROUND = 0x00404040u;
// Whether a window changed (drawn, moved, shown, hidden) since the last call;
// clears the flag.
bool take_screen_dirty();

}  // namespace plat
