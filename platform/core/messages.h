#pragma once
// Message ids and their parameter helpers. The numbers are the device's, so
// code written in its vocabulary (WM_USER + 5, WM_TIMER, ...) keeps them.
#include <cstdint>

namespace plat {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Window lifetime and state
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;     // sent; lParam = WindowDesc::create_param; return -1 to refuse
constexpr uint32_t WM_DESTROY = 0x0002;    // sent from destroy_window, owned windows first
constexpr uint32_t WM_MOVE = 0x0003;       // sent; lParam = x | y << 16 (screen)
constexpr uint32_t WM_SIZE = 0x0005;       // sent; wParam SIZE_*; lParam = width | height << 16
constexpr uint32_t WM_ACTIVATE = 0x0006;   // sent; wParam WA_INACTIVE / WA_ACTIVE; lParam = the other window
constexpr uint32_t WM_SETFOCUS = 0x0007;   // sent; wParam = window that lost the focus
constexpr uint32_t WM_KILLFOCUS = 0x0008;  // sent; wParam = window that gets the focus
constexpr uint32_t WM_ENABLE = 0x000A;     // sent; wParam = enabled
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_PAINT = 0x000F;  // synthesised while the update rectangle is not empty
constexpr uint32_t WM_CLOSE = 0x0010;  // default: destroy_window
constexpr uint32_t WM_QUIT = 0x0012;   // wParam = exit code; get_message returns false
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;  // sent; wParam = shown
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_COPYDATA = 0x004A;  // sent; lParam = const CopyData*
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;  // wParam = virtual key; lParam bit 30 = was down, bit 31 = up
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;  // wParam = character (one UTF-16 unit)
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_KEYLAST = 0x0108;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;  // lParam GCS_RESULTSTR: ime_result() holds the text
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;  // wParam = timer id; synthesised when due
constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;  // lParam = client x | y << 16 (signed 16-bit each)
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_MOUSELAST = 0x0209;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;  // sent to the loser; lParam = the new capture window
constexpr uint32_t WM_HOTKEY = 0x0312;          // lParam = modifiers | vk << 16
constexpr uint32_t WM_USER = 0x0400;

// WM_SIZE
constexpr WParam SIZE_RESTORED = 0;
constexpr WParam SIZE_MINIMIZED = 1;
// WM_ACTIVATE
constexpr WParam WA_INACTIVE = 0;
constexpr WParam WA_ACTIVE = 1;
constexpr WParam WA_CLICKACTIVE = 2;
// WM_IME_COMPOSITION
constexpr LParam GCS_RESULTSTR = 0x0800;
// WM_HOTKEY low word bit: the key went up
constexpr uint32_t MOD_KEYUP = 0x1000;
// WM_SETTINGCHANGE wParam values
constexpr WParam SPI_SETWORKAREA = 47;
constexpr WParam SPI_SETSIPINFO = 0xE0;
constexpr WParam SETTINGCHANGE_RESET = 0x3002;
// WM_COMMAND ids
constexpr WParam IDOK = 1;
constexpr WParam IDCANCEL = 2;

// Gesture answer of recognize_gesture()
constexpr int GN_CONTEXTMENU = 1000;

// WM_COPYDATA payload. The hand-over of a command line uses id 0 and UTF-16LE
// text without a terminator; size is in bytes.
struct CopyData {
    uintptr_t id = 0;
    uint32_t size = 0;
    const void* data = nullptr;
};

constexpr uint32_t low_word(uintptr_t v) { return static_cast<uint32_t>(v & 0xFFFFu); }
constexpr uint32_t high_word(uintptr_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFFu); }
constexpr LParam make_lparam(uint32_t low, uint32_t high) {
    return static_cast<LParam>(static_cast<int32_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16)));
}
// The signed coordinates of a pointer message's lParam.
constexpr int param_x(LParam l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
constexpr int param_y(LParam l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }

}  // namespace plat
