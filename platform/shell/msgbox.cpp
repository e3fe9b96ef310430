/*
 * Runs the shell's message box. message_box logs and traces every call, then either answers OK at
 * once (in automatic mode, or when a box is already open) or shows one topmost popup, disables the
 * owner and runs modal_loop until the box is answered. All of this state lives in one process-wide
 * BoxState shared by the window procedure and the script hooks. answer() sets the flag and posts
 * WM_NULL, so the loop's waiting get_message returns and the flag is checked again. A WM_QUIT seen
 * inside the loop is posted again after cleanup so the outer loop still ends.
 */
#include "platform/shell/msgbox.h"

#include <algorithm>

#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/shell_private.h"

namespace plat {

namespace {

using namespace shell_detail;

struct BoxState {
    std::vector<MessageBoxRecord> log;
    // Set to 1 or 0 by set_message_box_auto, after which the mode no longer follows the clock.
    int automatic = -1;  // -1: follow the clock (virtual = automatic)
    // Also the guard against nesting: a message_box call made while a box is open is logged and
    // answered OK without showing.
    Window open;
    bool answered = false;
    std::wstring caption;
    std::wstring text;
};

BoxState& box() {
    static auto* b = new BoxState();  // leaked on purpose: used until exit
    return *b;
}

constexpr int kButtonHeight = 20;

// The OK button is 50 wide, centred, and sits 6 pixels above the bottom edge. For example, with
// client right 220 it spans x 85..135.
Rect ok_rect(const Rect& client) {
    const int w = 50;
    return Rect{(client.right - w) / 2, client.bottom - kButtonHeight - 6, (client.right + w) / 2, client.bottom - 6};
}

void answer() {
    box().answered = true;
    if (box().open) post_message(box().open, WM_NULL, 0, 0);
}

LResult box_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    switch (message) {
        case WM_PAINT:
            paint_window(w, [&](Dc* dc, const Rect& client) {
                fill_rect(dc, client, kFrame);
                fill_rect(dc, Rect{1, 1, client.right - 1, client.bottom - 1}, kMenuBack);
                // The title band is one line height plus 4, the same sum message_box uses when
                // sizing the window.
                const int lh = shell_line_height() + 4;
                fill_rect(dc, Rect{1, 1, client.right - 1, lh}, kBarBack);
                set_text_color(dc, kBarText);
                Rect cr{4, 1, client.right - 4, lh};
                draw_text(dc, box().caption, &cr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
                set_text_color(dc, kMenuText);
                Rect tr{6, lh + 4, client.right - 6, client.bottom - kButtonHeight - 10};
                draw_text(dc, box().text, &tr, DT_LEFT | DT_TOP);
                const Rect b = ok_rect(client);
                fill_rect(dc, b, kFrame);
                fill_rect(dc, Rect{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, kMenuBack);
                Rect bt = b;
                draw_text(dc, L"OK", &bt, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            });
            return 0;
        case WM_LBUTTONUP:
            if (ok_rect(client_rect(w)).contains(Point{param_x(lp), param_y(lp)})) answer();
            return 0;
        case WM_KEYDOWN:
            // Enter and Escape both answer, just as the OK button does.
            if (wp == static_cast<WParam>(VK_RETURN) || wp == static_cast<WParam>(VK_ESCAPE)) answer();
            return 0;
        case WM_CLOSE:
        // Closing the window and the script's WM_SHELL_DONE also count as an OK answer.
        case WM_SHELL_DONE: answer(); return 0;
        default: return def_window_proc(w, message, wp, lp);
    }
}

}  // namespace

int message_box(Window owner, const std::wstring& text, const std::wstring& caption, int) {
    BoxState& b = box();
    b.log.push_back(MessageBoxRecord{tick_count(), caption, text});
    shell_trace(L"msgbox '" + caption + L"' '" + text + L"'");
    if (message_box_auto() || b.open) return IDOK_ANSWER;

    shell_start();
    WindowClass cls;
    cls.name = L"#32770";
    cls.proc = box_proc;
    register_class(cls);
    const Rect s = screen_rect();
    // The width leaves 10 pixels on each side but never drops below 120. The height adds the title
    // band, 8, one line per line break plus one, the button and 16. For example, a line height of
    // 12 and two lines give 16+8+24+20+16 = 84, capped at the screen height.
    const int width = std::max(120, s.right - 20);
    int lines = 1;
    for (wchar_t c : text)
        if (c == L'\n') ++lines;
    const int height = (shell_line_height() + 4) + 8 + lines * shell_line_height() + kButtonHeight + 16;
    WindowDesc d;
    d.class_name = cls.name;
    d.title = caption;
    d.style = WS_POPUP;
    d.ex_style = WS_EX_TOPMOST;
    d.owner = owner;
    d.x = (s.right - width) / 2;
    d.y = std::max(0, (s.bottom - height) / 2);
    d.width = width;
    d.height = std::min(height, s.bottom);
    b.caption = caption;
    b.text = text;
    b.answered = false;
    // The owner is re-enabled only if this call disabled it, so an owner that was already disabled
    // stays disabled.
    const bool owner_enabled = is_window(owner) && is_enabled(owner);
    if (owner_enabled) enable_window(owner, false);
    b.open = create_window(d);
    show_window(b.open, SW_SHOWNORMAL);
    set_foreground_window(b.open);
    set_focus(b.open);
    int quit_code = 0;
    const bool quit = !modal_loop(
        b.open, [&] { return b.answered; }, quit_code);
    destroy_window(b.open);
    b.open = Window{};
    // The owner may have been destroyed while the loop ran.
    if (owner_enabled && is_window(owner)) {
        enable_window(owner, true);
        set_foreground_window(owner);
    }
    if (quit) post_quit_message(quit_code);
    return IDOK_ANSWER;
}

const std::vector<MessageBoxRecord>& message_box_log() { return box().log; }
void clear_message_box_log() { box().log.clear(); }

void set_message_box_auto(bool automatic) { box().automatic = automatic ? 1 : 0; }
bool message_box_auto() {
    const int a = box().automatic;
    return a < 0 ? clock_is_virtual() : a == 1;
}

Window open_message_box() { return box().open; }

bool answer_message_box() {
    if (!box().open) return false;
    return post_message(box().open, WM_SHELL_DONE, 0, 0);
}

}  // namespace plat
