#pragma once
// Screen, platform and key services shared by the form window, the placement
// of forms, the skin holder and the menu managers.
#include "skinner/core/keys.h"
#include "skinner/core/listener.h"

namespace skinner {

class Form;

// The platform answers, computed on first use and then fixed.
bool is_smartphone();
bool is_newer_os();
// Tests running several profiles in one process may drop the cached answers.
void reset_platform_cache();

Point get_screen_size();
// The work area left by the system bars (and the input panel when asked).
void get_work_area(Point& origin, Point& size, bool honour_input_panel);

// The work-area arithmetic, without the platform: the bars have fixed heights
// by screen width; the input panel's visible desktop counts on a Pocket PC
// when it is up and full screen is off.
struct WorkAreaInput {
    bool smartphone = false;
    int screen_width = 0;
    int screen_height = 0;
    bool full_screen = false;
    bool honour_input_panel = false;
    bool input_panel_up = false;
    int visible_desktop_right = 0;
    int visible_desktop_bottom = 0;
};
void compute_work_area(const WorkAreaInput& in, Point& origin, Point& size);
// Height of the system's top bar (and of the assumed bottom bar) for a width.
int system_bar_height(bool smartphone, int screen_width);

// The process-wide full-screen state (changed by Form::apply_full_screen).
bool full_screen_state();
void set_full_screen_state(bool on);

void show_input_panel(Form* form, bool show);
bool is_modifier_down(Key key);

// Shows the wait cursor from construction to destruction.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    int previous_;
};

}  // namespace skinner
