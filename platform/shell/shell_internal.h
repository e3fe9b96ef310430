#pragma once
// What the shell's pieces share: the shell font, colours and window helpers.
#include <functional>
#include <string>

#include "platform/core/window.h"
#include "platform/gdi/gdi.h"

namespace plat::shell_detail {

constexpr Color kBarBack = rgb(0x20, 0x40, 0x80);
constexpr Color kBarText = rgb(0xFF, 0xFF, 0xFF);
constexpr Color kBarGrey = rgb(0x90, 0x90, 0xA0);
constexpr Color kMenuBack = rgb(0xFF, 0xFF, 0xFF);
constexpr Color kMenuText = rgb(0x00, 0x00, 0x00);
constexpr Color kMenuGrey = rgb(0x80, 0x80, 0x80);
constexpr Color kMenuHot = rgb(0x31, 0x6A, 0xC5);
constexpr Color kFrame = rgb(0x00, 0x00, 0x00);

// The shell's scale: 1 per 240 pixels of the screen's shorter side.
int shell_unit();
// The shell's text font, 12 pixels per unit (one per size, kept until exit).
Font* shell_font();
int shell_line_height();
int text_width(const std::wstring& text);

// Registers the shell's window class once and creates a tool window of it.
Window create_tool_window(const std::wstring& class_name, WindowProc proc, const Rect& screen, uint32_t ex_style);

// Paints a window: hands a DC on its surface (clipped to the update area) to draw.
template <class Fn>
void paint_window(Window w, Fn draw) {
    PaintInfo info;
    if (!begin_paint(w, info)) return;
    Dc* dc = create_surface_dc(info.surface);
    if (dc) {
        if (!info.update.empty()) intersect_clip_rect(dc, info.update);
        select_font(dc, shell_font());
        set_bk_mode(dc, TRANSPARENT);
        draw(dc, client_rect(w));
        delete_dc(dc);
    }
    end_paint(w, info);
}

// The nested message loop of a modal shell window: dispatches until
// finished() answers true or the window is gone. False when WM_QUIT came
// first, its exit code in quit_code: the caller cleans up and posts it again.
bool modal_loop(Window w, const std::function<bool()>& finished, int& quit_code);

// Strips "&" from a caption and cuts it at a tab (the shortcut part).
std::wstring plain_caption(const std::wstring& text);

// The active program window whose bars the shell shows: the foreground
// window, or when a shell window is in front, the topmost program window.
Window active_program_window();

}  // namespace plat::shell_detail
