#pragma once
// The window table: top-level windows with owners, replaceable window
// procedures, visibility, enabling, z-order, activation, focus, capture,
// paint state and a retained 32-bit surface per window.
//
// Everything here belongs to the UI thread (see queue.h for what other
// threads may do). A Window is a checked handle: once a window is destroyed
// its handle stays invalid for good, and every call given a stale or null
// handle does nothing and answers 0 / false / an empty value.
//
// There are no child windows and no non-client area: the client rectangle is
// the window rectangle, and its origin is (0, 0).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/messages.h"
#include "platform/core/pixels.h"

namespace plat {

// A window handle: slot index | generation << 16. Zero is "no window".
struct Window {
    uint32_t value = 0;

    explicit operator bool() const { return value != 0; }
    bool operator==(Window o) const { return value == o.value; }
    bool operator!=(Window o) const { return value != o.value; }
    bool operator<(Window o) const { return value < o.value; }
};

// Windows inside message parameters (WM_ACTIVATE's lParam, WM_SETFOCUS's
// wParam, WM_CAPTURECHANGED's lParam, ...).
inline LParam to_lparam(Window w) { return static_cast<LParam>(w.value); }
inline WParam to_wparam(Window w) { return static_cast<WParam>(w.value); }
inline Window window_from_param(uintptr_t p) { return Window{static_cast<uint32_t>(p)}; }
inline Window window_from_param(intptr_t p) { return Window{static_cast<uint32_t>(p)}; }

// A window procedure. Replace it with set_window_proc() and chain to the one
// it returned with call_window_proc(); the end of every chain is
// def_window_proc().
using WindowProc = LResult (*)(Window, uint32_t message, WParam, LParam);

// --- Classes ---
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;  // a second press nearby becomes WM_LBUTTONDBLCLK

struct WindowClass {
    std::wstring name;
    WindowProc proc = nullptr;  // nullptr: def_window_proc
    uint32_t style = 0;         // CS_*
};
// Registers a class. Registering a name again is harmless: it answers true
// and keeps the first registration. The class "STATIC" always exists.
bool register_class(const WindowClass& cls);
bool is_class_registered(const std::wstring& name);

// --- Creation ---
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;    // accepted; the window is top-level all the same
constexpr uint32_t WS_VISIBLE = 0x10000000u;  // shown (and activated) at once
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;        // accepted, no effect
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;     // above every normal window (message boxes)
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080u;  // never activated; above every normal window
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000u;  // never activated
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

struct WindowDesc {
    std::wstring class_name;  // a registered class
    std::wstring title;
    uint32_t style = 0;     // WS_*
    uint32_t ex_style = 0;  // WS_EX_*
    // Screen position and size; CW_USEDEFAULT in x (or width) means the work area.
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    Window owner;                  // stays below this window; none for an unowned window
    void* create_param = nullptr;  // handed to WM_CREATE as lParam
};

// Creates a top-level window and sends it WM_CREATE (then WM_SIZE). Returns
// no window when the class is unknown, the owner is stale, or WM_CREATE
// answers -1.
Window create_window(const WindowDesc& desc);

// Destroys the window and, first, every window it owns. Sends WM_DESTROY
// synchronously, kills its timers, drops its queued messages, gives up
// capture/focus/activation. A stale handle is ignored; answers false then.
bool destroy_window(Window w);
bool is_window(Window w);

// --- Procedures and per-window data ---
WindowProc window_proc(Window w);
// Installs a new procedure and returns the one it replaces (nullptr if stale).
WindowProc set_window_proc(Window w, WindowProc proc);
LResult call_window_proc(WindowProc proc, Window w, uint32_t message, WParam wp, LParam lp);
// The default handling: WM_CLOSE destroys, WM_ERASEBKGND answers 1, the rest 0.
LResult def_window_proc(Window w, uint32_t message, WParam wp, LParam lp);

void* user_data(Window w);
void* set_user_data(Window w, void* data);  // returns the previous value
// Named properties, for code that needs more than one slot.
bool set_prop(Window w, const std::string& name, void* value);
void* get_prop(Window w, const std::string& name);
void* remove_prop(Window w, const std::string& name);

// --- State ---
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;  // show without activating
// Returns whether the window was visible before. Showing a window that can be
// activated activates it; hiding the active window activates its owner (if
// visible and enabled) or the topmost visible enabled window. Sends
// WM_SHOWWINDOW; showing invalidates the whole window.
bool show_window(Window w, int cmd);
bool is_visible(Window w);
// Returns whether the window was disabled before. A disabled window gets no
// pointer or key input, and loses the focus and capture.
bool enable_window(Window w, bool enable);
bool is_enabled(Window w);

// Moves and sizes (screen coordinates); WM_MOVE/WM_SIZE are sent before it
// returns. The surface is resized (its content kept where it overlaps).
bool move_window(Window w, const Rect& screen_rect, bool repaint);
Rect window_rect(Window w);  // screen
Rect client_rect(Window w);  // (0, 0, width, height)
Point client_to_screen(Window w, Point p);
Point screen_to_client(Window w, Point p);

Window owner(Window w);
// Changes the owner (none: unowned). Refuses a cycle.
bool set_owner(Window w, Window new_owner);
std::vector<Window> owned_windows(Window w);  // directly owned, top first

bool set_window_text(Window w, const std::wstring& text);
std::wstring window_text(Window w);
std::wstring class_name(Window w);
uint32_t window_style(Window w);
uint32_t window_ex_style(Window w);

// Top-level windows in z-order, topmost first. The callback answers false to stop.
void enum_windows(const std::function<bool(Window)>& callback);
std::vector<Window> windows_in_z_order();
// First window (topmost first) whose class and title match; an empty string matches any.
Window find_window(const std::wstring& class_name, const std::wstring& title);
// The topmost visible window under a screen point.
Window window_from_point(Point screen);

// --- Z-order, activation, focus, capture ---
// Raises the window with the windows it owns (owned windows stay above).
bool bring_window_to_top(Window w);
// Activates: WM_ACTIVATE(WA_INACTIVE) to the old active window, WM_ACTIVATE
// (WA_ACTIVE) to the new one, then moves the keyboard focus to it. Refuses
// hidden, disabled and tool windows.
bool set_foreground_window(Window w);
Window foreground_window();
// Gives the keyboard focus (WM_KILLFOCUS / WM_SETFOCUS). Returns the previous
// focus window. A tool window may take the focus without being activated.
// none removes the focus.
Window set_focus(Window w);
Window get_focus();
// Pointer capture. WM_CAPTURECHANGED (lParam = the new capture window) is sent
// to the window losing it before these return.
Window set_capture(Window w);
bool release_capture();
Window get_capture();

// --- Paint ---
// Grows the update rectangle (nullptr: the whole client).
bool invalidate_rect(Window w, const Rect* client_rect_or_null);
bool validate_rect(Window w, const Rect* client_rect_or_null);
// The update rectangle; false when empty.
bool get_update_rect(Window w, Rect& out);
// Sends WM_PAINT at once when the update rectangle is not empty.
bool update_window(Window w);

struct PaintInfo {
    PixelBuffer surface;  // the window's whole surface
    Rect update;          // client rectangle to paint (the clip)
};
// Hands out the surface with the update rectangle and validates it. Works
// outside WM_PAINT too (the update rectangle is then empty).
bool begin_paint(Window w, PaintInfo& out);
// Tells the backend the screen has to be composed again.
void end_paint(Window w, const PaintInfo& info);
// The retained surface of the window (same pixels begin_paint hands out).
PixelBuffer window_surface(Window w);
// Marks the screen as changed after drawing into a surface outside paint.
void surface_changed(Window w);

}  // namespace plat

template <>
struct std::hash<plat::Window> {
    size_t operator()(plat::Window w) const noexcept { return std::hash<uint32_t>()(w.value); }
};
