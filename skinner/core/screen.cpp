/*
 * Answers platform questions and computes screen geometry for forms. The smartphone and newer-OS
 * answers are cached in file-level tri-state ints, and the full-screen flag is kept beside them;
 * reset_platform_cache clears all three together. get_work_area gathers the screen size,
 * full-screen state and input-panel state into a WorkAreaInput, and compute_work_area does the
 * arithmetic without calling the platform. The cursor helpers switch the platform cursor and
 * restore it.
 */
#include "skinner/core/screen.h"

#include <cwctype>

#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/shell/cursor.h"
#include "platform/shell/shell.h"
#include "skinner/core/control.h"
#include "skinner/core/form.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {
// -1 means not asked yet; 0 or 1 is the cached answer.
int g_smartphone = -1;
int g_newer_os = -1;
bool g_full_screen = false;
}  // namespace

bool is_smartphone() {
    if (g_smartphone < 0) {
        const std::wstring name = plat::platform_type();
        ui_log(L"static_capability_is_smartphone=" + name + L"\n");
        std::wstring lower;
        // Lowercased so that the platform name matches in any letter case.
        for (wchar_t c : name) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        g_smartphone = lower == L"smartphone" ? 1 : 0;
    }
    return g_smartphone == 1;
}

bool is_newer_os() {
    // A smartphone counts as newer whatever its version; otherwise a major version of 5 or more
    // counts. Because this reads is_smartphone, both caches are reset together.
    if (g_newer_os < 0) g_newer_os = (is_smartphone() || plat::os_major_version() > 4) ? 1 : 0;
    return g_newer_os == 1;
}

void reset_platform_cache() {
    g_smartphone = -1;
    g_newer_os = -1;
    g_full_screen = false;
}

Point get_screen_size() {
    const plat::Rect r = plat::screen_rect();
    return Point{r.width(), r.height()};
}

int system_bar_height(bool smartphone, int width) {
    if (smartphone) {
        switch (width) {
            // Only these exact smartphone widths reserve a bar; any other width gives 0. Any other
            // platform gets 26 below 480 pixels wide and 52 from 480 up.
            case 176: return 20;
            case 240: return 27;
            case 352: return 40;
            case 480: return 54;
            default: return 0;
        }
    }
    return width < 480 ? 26 : 52;
}

void compute_work_area(const WorkAreaInput& in, Point& origin, Point& size) {
    const int top = in.full_screen ? 0 : system_bar_height(in.smartphone, in.screen_width);
    origin = Point{0, top};
    // The input panel counts only off smartphones, when asked for, when it is up and when full
    // screen is off. Otherwise both the top bar and the assumed bottom bar are taken off the
    // height: for a 240x320 smartphone that is origin (0,27) and size 240x266, while full screen
    // gives (0,0) and 240x320.
    if (!in.smartphone && in.honour_input_panel && in.input_panel_up && !in.full_screen) {
        size = Point{in.visible_desktop_right, in.visible_desktop_bottom - top};
        return;
    }
    size = Point{in.screen_width, in.screen_height - 2 * top};
}

void get_work_area(Point& origin, Point& size, bool honour_input_panel) {
    WorkAreaInput in;
    in.smartphone = is_smartphone();
    const Point screen = get_screen_size();
    in.screen_width = screen.x;
    in.screen_height = screen.y;
    in.full_screen = g_full_screen;
    in.honour_input_panel = honour_input_panel;
    plat::SipInfo sip;
    // When sip_info fails, input_panel_up stays false and the panel is ignored.
    if (honour_input_panel && plat::sip_info(sip)) {
        in.input_panel_up = (sip.flags & plat::SIPF_ON) != 0;
        in.visible_desktop_right = sip.visible_desktop.right;
        in.visible_desktop_bottom = sip.visible_desktop.bottom;
    }
    compute_work_area(in, origin, size);
}

bool full_screen_state() { return g_full_screen; }
void set_full_screen_state(bool on) { g_full_screen = on; }

void show_input_panel(Form* form, bool show) {
    if (is_smartphone()) return;
    // A null form sends an empty window with the preference.
    plat::sip_preference(form ? form->get_window() : plat::Window{}, show);
}

bool is_modifier_down(Key key) {
    switch (key) {
        case Shift: return plat::key_down(plat::VK_SHIFT);
        case Ctrl: return plat::key_down(plat::VK_CONTROL);
        case Alt: return plat::key_down(plat::VK_MENU);
        default: return false;
    }
}

// Each WaitCursor restores the cursor it found, so nested ones unwind correctly when destroyed in
// reverse order.
WaitCursor::WaitCursor() : previous_(plat::get_cursor()) { plat::set_cursor(plat::load_cursor(plat::IDC_WAIT)); }
WaitCursor::~WaitCursor() { plat::set_cursor(previous_); }

void apply_cursor(const Cursor& cursor) {
    const int id = cursor.empty() ? plat::IDC_ARROW : cursor.id;
    // The cursor is set only when it differs; an id that cannot be loaded falls back to the arrow.
    if (plat::get_cursor() != id) plat::set_cursor(plat::load_cursor(id) ? id : plat::IDC_ARROW);
}

}  // namespace skinner
