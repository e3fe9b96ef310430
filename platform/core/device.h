#pragma once
// The device profile: what kind of handheld the program believes it runs on.
// Chosen once at start from `--device KIND:WxH[@DPI][,os=N]` or the
// WAYRUNE_DEVICE environment variable; default pocketpc:240x320@96,os=5.
// KIND is "pocketpc" (touch screen, menu bar) or "smartphone" (soft keys).
// Instead of WxH a named size may be given: qvga (240x320), vga (480x640),
// square (240x240), landscape (320x240), sp (176x220); the plain sizes
// "240x320" and so on work as well.
#include <string>

#include "platform/core/geometry.h"

namespace plat {

enum class DeviceKind { pocket_pc, smartphone };

struct DeviceProfile {
    DeviceKind kind = DeviceKind::pocket_pc;
    int width = 240;
    int height = 320;
    int dpi = 96;
    int os_major = 5;
    // Input rules, in ms and pixels (screen pixels at this dpi).
    int double_click_ms = 500;
    int double_click_distance = 4;
    int hold_ms = 500;
    int hold_distance = 4;
};

// Parses a profile text. On failure returns false, leaves out unchanged and
// puts a plain sentence into error (if given).
bool parse_device_profile(const std::string& text, DeviceProfile& out, std::string* error = nullptr);
std::string format_device_profile(const DeviceProfile& p);

// The profile in use. set_device_profile() is for start-up and tests; changing
// the size later is a rotation (see rotate_screen()).
const DeviceProfile& device_profile();
void set_device_profile(const DeviceProfile& p);

// "PocketPC" or "SmartPhone", as the device answers.
std::wstring platform_type();
bool is_smartphone();
int os_major_version();
int screen_dpi();
Rect screen_rect();  // (0, 0, width, height)

// The part of the screen forms may use. It starts as the whole screen; the
// shell sets it when it lays out its bars (task bar, input panel, full
// screen) and tells the windows with WM_SETTINGCHANGE itself.
Rect work_area();
void set_work_area(const Rect& r);

// Swaps width and height, resets the work area, and sends every top-level
// window WM_SETTINGCHANGE(SETTINGCHANGE_RESET), as the device does after a
// screen change. UI thread.
void rotate_screen();

}  // namespace plat
