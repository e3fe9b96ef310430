#pragma once
// Input: what the backends feed in and what window code asks about it.
//
// Backends (and tests) inject events in screen coordinates; the queue turns
// them into messages when they are retrieved (see queue.h for the order):
// the pointer goes to the capture window, else to the topmost visible window
// under the point; a press on a disabled window is dropped; a second press
// within the profile's double-click time and distance, on a window whose class
// has CS_DBLCLKS, becomes WM_LBUTTONDBLCLK. Keys go to the focus window, else
// the active window; disabled windows get none.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/core/window.h"

namespace plat {

// Virtual keys the program uses (the device's numbers).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_APPS = 0x5D;
constexpr int VK_F1 = 0x70;  // soft key 1 on a Smartphone
constexpr int VK_F2 = 0x71;  // soft key 2 on a Smartphone
constexpr int VK_F3 = 0x72;  // call (talk) key
constexpr int VK_F4 = 0x73;  // end (hang-up) key
constexpr int VK_TSOFT1 = VK_F1;
constexpr int VK_TSOFT2 = VK_F2;
constexpr int VK_TBACK = VK_ESCAPE;

// --- Injection (backends, scripts, tests). Thread-safe. ---
void inject_pointer_down(Point screen);
void inject_pointer_move(Point screen);
void inject_pointer_up(Point screen);
// A press whose tap-and-hold is complete at once (the SDL backend's right
// button): recognize_gesture() answers GN_CONTEXTMENU for it without waiting.
void inject_hold_press(Point screen);
// A key press. ch is the character the key makes (0 for none); it becomes the
// WM_CHAR of translate_message().
void inject_key_down(int vk, char32_t ch = 0);
void inject_key_up(int vk);
// Committed text: one character arrives as WM_CHAR, a longer text as
// WM_IME_COMPOSITION(GCS_RESULTSTR) with ime_result() holding it.
void inject_text(const std::wstring& text);
// Soft keys (1 or 2) and the Back key: key presses of VK_TSOFT1/VK_TSOFT2 and
// VK_TBACK, which the shell's key filter may turn into its own messages.
void inject_soft_key(int index);
void inject_back_key();

// A filter consulted on the UI thread when a key message (WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN, WM_SYSKEYUP) is about to be retrieved: true swallows it (the
// shell turns Back into WM_HOTKEY for a menu bar that overrides it, and
// F1/F2 into soft keys). One filter; installing replaces the previous one,
// an empty function removes it.
using KeyFilter = std::function<bool(uint32_t message, int vk)>;
void set_key_filter(KeyFilter filter);

// --- Questions window code asks ---
// Whether the key is down as of the key message being handled (GetKeyState).
bool key_down(int vk);
// The screen position of the pointer as of the message being handled.
Point pointer_position();
// The text of the last WM_IME_COMPOSITION retrieved for this window.
std::wstring ime_result(Window w);

// Tap-and-hold, called while handling WM_LBUTTONDOWN at client point p: waits
// (dispatching posted messages and timers, not pointer input) until the hold
// time passes with the stylus down and near p, or the stylus comes up or
// moves away. Returns GN_CONTEXTMENU for a completed hold, else 0; the up or
// move stays queued for the window.
int recognize_gesture(Window w, Point client_p);

}  // namespace plat
