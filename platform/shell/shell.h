#pragma once
// The device's shell, drawn by the platform: the top bar (title of the active
// window and the title-bar OK button), the bottom menu bar or soft-key bar,
// the input panel state, full-screen mode and back navigation. The bars are
// tool windows of their own, so the screen composition and the pointer
// routing of the window table serve them like any other window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/shell_window.h"

namespace plat {

// Bar heights the work area leaves for the system (top bar; a bottom bar of
// the same height is assumed): Pocket PC 26 below a width of 480, else 52;
// Smartphone 20/27/40/54 for widths 176/240/352/480, else 0.
int shell_bar_height();

// Creates the shell's bar windows if they do not exist yet and sets the work
// area. Called by everything that needs the shell; harmless to call again.
void shell_start();
// Destroys the bar windows (tests, end of program).
void shell_stop();
// The shell repaints its bars (the active window, a title or a bar changed).
void shell_refresh();
// The shell's own windows (bars, menus, message boxes) are not the program's.
bool is_shell_window(Window w);
Window shell_top_bar();
Window shell_bottom_bar();

// --- Full screen: flags as the device's (hide task bar 2, hide input-panel button 8) ---
constexpr unsigned SHFS_SHOWTASKBAR = 0x1;
constexpr unsigned SHFS_HIDETASKBAR = 0x2;
constexpr unsigned SHFS_SHOWSIPBUTTON = 0x4;
constexpr unsigned SHFS_HIDESIPBUTTON = 0x8;
bool full_screen(Window w, unsigned flags);
bool is_full_screen(Window w);

// --- Title-bar OK button: shown in the top bar while its window is active;
// a tap posts WM_COMMAND(IDOK) to the window ---
bool done_button(Window w, bool show);
bool done_button_shown(Window w);
// Taps the OK button of the active window (script "titleok"); false when none shows.
bool press_done_button();

// --- Input panel ---
constexpr uint32_t SIPF_ON = 1;
struct SipInfo {
    uint32_t flags = 0;    // SIPF_ON while the panel is up
    Rect visible_desktop;  // the screen above the panel
};
bool sip_info(SipInfo& out);
// The program's raise/lower request (recorded; the panel follows it).
void sip_preference(Window w, bool up);
// The last request (tests): 1 up, 0 down, -1 none yet.
int last_sip_request();
// Raises or lowers the panel (script "sip up|down") and tells every window
// WM_SETTINGCHANGE(SPI_SETSIPINFO).
void set_sip(bool up);
int sip_panel_height();

// --- Back navigation of a top-level window that ignores Back ---
void navigate_back();
int navigate_back_count();

// Observers for traces (the demo prints what the shell does).
using ShellTrace = std::function<void(const std::wstring&)>;
void set_shell_trace(ShellTrace trace);
void shell_trace(const std::wstring& line);

}  // namespace plat

namespace plat {
// Script commands the shell serves (the headless script hands over those it
// does not know): softkey left|right, titleok, menubar "Caption",
// menu "Path/Caption", menu-dismiss, msgbox auto|manual, msgbox-ok,
// expect-msgbox "Caption", sip up|down, filedialog PATH|cancel (see
// filedialog.h). Answers false for an unknown command
// or a failed expectation (error says why).
bool shell_script_command(const std::string& name, const std::vector<std::string>& args, std::string* error);
// Registers those commands (and "softkey left|right|1|2") with the headless
// script; shell_start() does it when the headless backend runs.
void install_shell_script_commands();
}  // namespace plat
