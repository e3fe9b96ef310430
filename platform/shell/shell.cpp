/*
 * Hosts the shell chrome: a top bar showing the active program window's title and its optional OK
 * button, and the bottom bar owned by the menu bar code. Both are non-activating tool windows
 * placed by screen size. One leaked ShellState holds the bar windows, the per-window full-screen
 * and OK-button flags, the soft keyboard state, a Back counter and the trace sink. shell_start
 * creates the bars and installs key_filter, which turns soft keys and Back into bar presses, menu
 * dismissal, WM_HOTKEY or navigate_back. shell_refresh runs after every change to re-place, show
 * or hide and repaint the bars and to reset the work area.
 */
#include "platform/shell/shell.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/shell/filedialog.h"
#include "platform/shell/menubar.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/shell_private.h"
#include "util/utf.h"
#include "platform/backend/headless.h"

namespace plat {

namespace shell_detail {

int shell_unit() {
    const Rect s = screen_rect();
    // One unit per 240 pixels of the shorter screen side, at least 1. For example, a 480x640
    // screen gives 2.
    return std::max(1, std::min(s.width(), s.height()) / 240);
}

Font* shell_font() {
    // One font per size, kept until exit.
    static auto* fonts = new std::unordered_map<int, Font*>();
    // Keyed by unit, so a screen change that alters the unit gets a new font while the old ones
    // stay. As in LOGFONT, the negative height asks for a character height of 12 pixels per unit.
    Font*& f = (*fonts)[shell_unit()];
    if (!f) {
        LogFont lf;
        lf.height = -12 * shell_unit();
        lf.face = L"Tahoma";
        f = create_font(lf);
    }
    return f;
}

namespace {
Dc* measure_dc() {
    static Dc* dc = create_compatible_dc(nullptr);
    // The font is selected again on each call so that measurements follow the current unit.
    if (dc) select_font(dc, shell_font());
    return dc;
}
}  // namespace

int shell_line_height() {
    Dc* dc = measure_dc();
    const int h = dc ? get_text_metrics(dc).height : 0;
    // 12 is the fallback when there is no DC or the metrics report no height.
    return h > 0 ? h : 12;
}

int text_width(const std::wstring& text) {
    Dc* dc = measure_dc();
    if (!dc || text.empty()) return 0;
    return text_extent(dc, text.data(), static_cast<int>(text.size())).cx;
}

Window create_tool_window(const std::wstring& class_name, WindowProc proc, const Rect& screen, uint32_t ex_style) {
    WindowClass cls;
    cls.name = class_name;
    cls.proc = proc;
    register_class(cls);
    WindowDesc d;
    d.class_name = class_name;
    d.style = WS_POPUP;
    d.ex_style = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | ex_style;
    d.x = screen.left;
    d.y = screen.top;
    d.width = screen.width();
    d.height = screen.height();
    return create_window(d);
}

// Pumps messages until finished() holds or w is gone. finished() is checked only between messages,
// so whoever makes it true must post a message to wake the loop. It returns false on WM_QUIT with
// that message's code in quit_code, so the caller can post the quit again after cleaning up.
bool modal_loop(Window w, const std::function<bool()>& finished, int& quit_code) {
    Message msg;
    while (!finished() && is_window(w)) {
        if (!get_message(msg)) {
            quit_code = static_cast<int>(msg.wparam);
            return false;
        }
        translate_message(msg);
        dispatch_message(msg);
    }
    return true;
}

// The caption that scripts match against: the text before the first tab, with every '&' removed.
// For example, '&File\tAlt+F' becomes 'File'.
std::wstring plain_caption(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\t') break;
        if (c != L'&') out += c;
    }
    return out;
}

// The foreground window unless it belongs to the shell, otherwise the topmost visible window that
// is not the shell's, and null when there is none.
Window active_program_window() {
    const Window fg = foreground_window();
    if (fg && !is_shell_window(fg)) return fg;
    for (Window w : windows_in_z_order())
        if (is_visible(w) && !is_shell_window(w)) return w;
    return Window{};
}

}  // namespace shell_detail

namespace {

using namespace shell_detail;

struct ShellState {
    Window top;
    Window bottom;
    std::unordered_map<Window, unsigned> full_screen;
    std::unordered_map<Window, bool> done_button;
    bool sip_up = false;
    // Stays -1 until the first sip_preference call, then holds 1 for up and 0 for down.
    int last_sip_request = -1;
    int back_count = 0;
    bool back_to_menu = false;  // the Back key's press went to a pop-up menu
    ShellTrace trace;
};

ShellState& shell_state() {
    static auto* s = new ShellState();  // leaked on purpose: used until exit
    return *s;
}

Rect top_bar_rect() {
    const Rect s = screen_rect();
    return Rect{0, 0, s.right, shell_bar_height()};
}

Rect bottom_bar_rect() {
    const Rect s = screen_rect();
    const int h = shell_bar_height();
    return Rect{0, s.bottom - h, s.right, s.bottom};
}

// The OK button sits at the top bar's right end, is at least 24 wide, and is inset 2 pixels.
Rect ok_button_rect() {
    const Rect r = top_bar_rect();
    const int w = std::max(24, text_width(L"ok") + 12);
    return Rect{r.right - w - 2, 2, r.right - 2, r.bottom - 2};
}

// The work area loses one bar height at the top and one at the bottom, or nothing when the active
// window is full screen.
void update_work_area() {
    const Rect s = screen_rect();
    const Window active = active_program_window();
    const bool full = active && (is_full_screen(active));
    const int h = full ? 0 : shell_bar_height();
    set_work_area(Rect{0, h, s.right, s.bottom - h});
}

void paint_top(Window w) {
    paint_window(w, [&](Dc* dc, const Rect& client) {
        fill_rect(dc, client, kBarBack);
        const Window active = active_program_window();
        set_text_color(dc, kBarText);
        Rect tr{4, 0, client.right - 4, client.bottom};
        const bool ok = active && done_button_shown(active);
        // When the OK button shows, the title is clipped to end 2 pixels before it.
        if (ok) tr.right = ok_button_rect().left - 2;
        if (active) draw_text(dc, window_text(active), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (ok) {
            Rect b = ok_button_rect();
            fill_rect(dc, b, kBarText);
            fill_rect(dc, Rect{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, kBarBack);
            draw_text(dc, L"ok", &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    });
}

LResult top_proc(Window w, uint32_t message, WParam wp, LParam lp) {
    switch (message) {
        case WM_PAINT: paint_top(w); return 0;
        case WM_LBUTTONUP:
            if (ok_button_rect().contains(Point{param_x(lp), param_y(lp)})) press_done_button();
            return 0;
        // wp names the window the OK was pressed for. IDOK is posted there only if that window
        // still exists, so a press posted before the window closed is dropped.
        case WM_SHELL_DONE: {
            const Window target = window_from_param(wp);
            if (is_window(target)) post_message(target, WM_COMMAND, IDOK, 0);
            return 0;
        }
        default: return def_window_proc(w, message, wp, lp);
    }
}

// Turns the soft keys and the Back key into the shell's actions.
bool key_filter(uint32_t message, int vk) {
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (!down && !up) return false;
    // An open pop-up menu keeps the keys from the form below it: a soft key
    // (the one that opened it, or the other) only closes it, and Back goes
    // to the menu as Escape, which closes one level.
    if (vk == VK_TSOFT1 || vk == VK_TSOFT2) {
        // Only presses act, but soft-key releases are consumed as well.
        if (down && tracked_menu())
            dismiss_tracked_menu();
        else if (down && shell_state().bottom)
            post_message(shell_state().bottom, WM_SHELL_SOFTKEY, vk == VK_TSOFT1 ? 1 : 2, 0);
        return true;
    }
    // Back is handled only on smartphone profiles; on other devices it passes through unchanged.
    if (vk == VK_TBACK && is_smartphone()) {
        // A release belongs where its press went: to the menu, or nowhere
        // once the press closed it.
        if (down) shell_state().back_to_menu = tracked_menu() != 0;
        if (shell_state().back_to_menu) {
            if (up) shell_state().back_to_menu = false;
            return up && !tracked_menu();
        }
        const MenuBar bar = shown_menubar();
        // With the override on, both the press and the release reach the bar's owner as WM_HOTKEY,
        // with MOD_KEYUP marking the release. Without it, only the release navigates back.
        if (bar && menubar_overrides_back(bar)) {
            const LParam lp = make_lparam(up ? MOD_KEYUP : 0, static_cast<uint32_t>(VK_TBACK));
            post_message(menubar_owner(bar), WM_HOTKEY, 0, lp);
        } else if (up) {
            navigate_back();
        }
        return true;
    }
    return false;
}

}  // namespace

// Registers each shell script command with the headless backend and sends failures to the trace as
// 'script: ' plus the reason. 'softkey' is registered separately so it also accepts '1' and '2'.
// The softkey branch inside shell_script_command, which takes only left or right, is therefore not
// reached through these registrations.
void install_shell_script_commands() {
    for (const char* name :
         {"titleok", "menubar", "menu", "menu-dismiss", "msgbox", "expect-msgbox", "sip", "filedialog"}) {
        const std::string n = name;
        headless::add_script_command(n, [n](const std::vector<std::string>& args) {
            std::string error;
            const bool ok = shell_script_command(n, args, &error);
            if (!ok) shell_trace(L"script: " + util::wide_from_utf8(error));
            return ok;
        });
    }
    // Soft keys by side as well as by number.
    headless::add_script_command("softkey", [](const std::vector<std::string>& args) {
        if (args.size() != 1) return false;
        const std::string& a = args[0];
        if (a == "left" || a == "1") return press_soft_key(1);
        if (a == "right" || a == "2") return press_soft_key(2);
        return false;
    });
}

int shell_bar_height() {
    const DeviceProfile& p = device_profile();
    // Smartphone bar heights are fixed per screen width, and an unlisted width gives 0, which
    // leaves no bar space and no work-area margin. Other devices get 26 below 480 pixels wide and
    // 52 from 480 on.
    if (p.kind == DeviceKind::smartphone) {
        switch (p.width) {
            case 176: return 20;
            case 240: return 27;
            case 352: return 40;
            case 480: return 54;
            default: return 0;
        }
    }
    return p.width < 480 ? 26 : 52;
}

void shell_start() {
    ShellState& s = shell_state();
    // Returns at once while both bars live, and a destroyed bar is recreated on its own. The
    // bottom bar is created hidden, and shell_refresh decides whether it shows.
    if (is_window(s.top) && is_window(s.bottom)) return;
    if (!is_window(s.top)) {
        s.top = create_tool_window(L"#shell_top", top_proc, top_bar_rect(), 0);
        show_window(s.top, SW_SHOWNA);
    }
    if (!is_window(s.bottom)) s.bottom = create_bottom_bar(bottom_bar_rect());
    set_key_filter(key_filter);
    update_work_area();
    // Script commands are installed again each time the bars have to be created.
    if (headless::running()) install_shell_script_commands();
}

// The per-window full-screen and OK-button flags are kept, so a later shell_start finds them
// again.
void shell_stop() {
    ShellState& s = shell_state();
    destroy_window(s.top);
    destroy_window(s.bottom);
    s.top = s.bottom = Window{};
    set_key_filter(KeyFilter());
}

void shell_refresh() {
    ShellState& s = shell_state();
    if (!is_window(s.top)) return;
    // The bars follow the screen size (rotation) and the active window.
    if (window_rect(s.top) != top_bar_rect()) move_window(s.top, top_bar_rect(), true);
    if (window_rect(s.bottom) != bottom_bar_rect()) move_window(s.bottom, bottom_bar_rect(), true);
    const Window active = active_program_window();
    const bool hide_top = active && (is_full_screen(active));
    // Visibility equal to the wish to hide means the top bar is in the wrong state and must be
    // toggled.
    if (hide_top == is_visible(s.top)) show_window(s.top, hide_top ? SW_HIDE : SW_SHOWNA);
    // The bottom bar stands while a program window is active and not full
    // screen, empty when that window has no bar of its own.
    const bool show_bottom = (active && !hide_top) || shown_menubar() != 0;
    if (show_bottom != is_visible(s.bottom)) show_window(s.bottom, show_bottom ? SW_SHOWNA : SW_HIDE);
    invalidate_rect(s.top, nullptr);
    invalidate_rect(s.bottom, nullptr);
    update_work_area();
}

bool is_shell_window(Window w) {
    if (!w) return false;
    const ShellState& s = shell_state();
    if (w == s.top || w == s.bottom) return true;
    const std::wstring cls = class_name(w);
    // Menus and message boxes count as shell windows by their class, so active_program_window
    // skips them.
    return cls == L"#menu" || cls == L"#32770";
}

Window shell_top_bar() { return shell_state().top; }
Window shell_bottom_bar() { return shell_state().bottom; }

bool full_screen(Window w, unsigned flags) {
    if (!is_window(w)) return false;
    // The first call creates the entry. The SHOW flags are applied after the HIDE flags, so
    // passing both ends up showing.
    unsigned& f = shell_state().full_screen[w];
    if (flags & SHFS_HIDETASKBAR) f |= SHFS_HIDETASKBAR;
    if (flags & SHFS_SHOWTASKBAR) f &= ~SHFS_HIDETASKBAR;
    if (flags & SHFS_HIDESIPBUTTON) f |= SHFS_HIDESIPBUTTON;
    if (flags & SHFS_SHOWSIPBUTTON) f &= ~SHFS_HIDESIPBUTTON;
    shell_refresh();
    return true;
}

bool is_full_screen(Window w) {
    auto it = shell_state().full_screen.find(w);
    // Entries of destroyed windows stay in the map but read as false.
    return it != shell_state().full_screen.end() && is_window(w) && (it->second & SHFS_HIDETASKBAR);
}

bool done_button(Window w, bool show) {
    if (!is_window(w)) return false;
    shell_start();
    shell_state().done_button[w] = show;
    shell_refresh();
    return true;
}

bool done_button_shown(Window w) {
    auto it = shell_state().done_button.find(w);
    return it != shell_state().done_button.end() && it->second && is_window(w);
}

bool press_done_button() {
    const Window active = active_program_window();
    if (!active || !done_button_shown(active) || !is_window(shell_state().top)) return false;
    shell_trace(L"titleok");
    // Posted to the top bar, which checks the window again before posting IDOK to it.
    post_message(shell_state().top, WM_SHELL_DONE, to_wparam(active), 0);
    return true;
}

bool sip_info(SipInfo& out) {
    out = SipInfo{};
    const Rect s = screen_rect();
    if (shell_state().sip_up) {
        out.flags = SIPF_ON;
        // With the soft keyboard up, the visible desktop loses the panel height at the bottom.
        out.visible_desktop = Rect{0, 0, s.right, s.bottom - sip_panel_height()};
    } else {
        out.visible_desktop = s;
    }
    return true;
}

// Only records the request; it neither raises nor lowers the keyboard.
void sip_preference(Window, bool up) { shell_state().last_sip_request = up ? 1 : 0; }
int last_sip_request() { return shell_state().last_sip_request; }

// 80 pixels at 96 dpi, scaled linearly; for example, 192 dpi gives 160.
int sip_panel_height() { return 80 * screen_dpi() / 96; }

void set_sip(bool up) {
    if (shell_state().sip_up == up) return;
    shell_state().sip_up = up;
    shell_trace(up ? L"sip up" : L"sip down");
    // Broadcast only on a real change, so windows can query sip_info again.
    broadcast_message(WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

void navigate_back() {
    // Only counts and traces; no window is told.
    ++shell_state().back_count;
    shell_trace(L"navigate back");
}
int navigate_back_count() { return shell_state().back_count; }

void set_shell_trace(ShellTrace trace) { shell_state().trace = std::move(trace); }
void shell_trace(const std::wstring& line) {
    if (shell_state().trace) shell_state().trace(line);
}

}  // namespace plat

namespace plat {

namespace {
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}
}  // namespace

// Dispatches by command name, and each branch returns true or false with a reason in *error. fail
// always returns false, so 'x || fail(...)' sets the reason only when x fails.
bool shell_script_command(const std::string& name, const std::vector<std::string>& args, std::string* error) {
    const std::string a0 = args.empty() ? std::string() : args[0];
    if (name == "softkey") {
        if (a0 != "left" && a0 != "right") return fail(error, "softkey wants left or right");
        return press_soft_key(a0 == "left" ? 1 : 2) || fail(error, "no soft-key bar");
    }
    if (name == "titleok") return press_done_button() || fail(error, "no title-bar OK button shows");
    if (name == "menubar")
        return press_menubar_caption(util::wide_from_utf8(a0)) || fail(error, "no bar button '" + a0 + "'");
    if (name == "menu")
        return choose_in_tracked_menu(util::wide_from_utf8(a0)) || fail(error, "no pop-up menu is open");
    if (name == "menu-dismiss") return dismiss_tracked_menu() || fail(error, "no pop-up menu is open");
    if (name == "msgbox") {
        if (a0 == "auto" || a0 == "manual") {
            set_message_box_auto(a0 == "auto");
            return true;
        }
        if (a0 == "ok") return answer_message_box() || fail(error, "no message box is open");
        return fail(error, "msgbox wants auto, manual or ok");
    }
    if (name == "expect-msgbox") {
        const auto& log = message_box_log();
        for (const auto& r : log)
            if (r.caption == util::wide_from_utf8(a0)) return true;
        return fail(error, "no message box captioned '" + a0 + "' was shown");
    }
    if (name == "filedialog") {
        if (args.size() != 1 || a0.empty()) return fail(error, "filedialog wants a path or cancel");
        // 'cancel' is passed both as the path and as the cancel flag.
        return answer_file_dialog(util::wide_from_utf8(a0), a0 == "cancel") || fail(error, "no file dialog is open");
    }
    if (name == "sip") {
        if (a0 != "up" && a0 != "down") return fail(error, "sip wants up or down");
        set_sip(a0 == "up");
        return true;
    }
    return fail(error, "unknown command " + name);
}

}  // namespace plat
