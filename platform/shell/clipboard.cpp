#include "platform/shell/clipboard.h"

#include <SDL.h>

#include <mutex>

#include "util/utf.h"

namespace plat {

namespace {
std::mutex g_mutex;
std::optional<std::wstring>& local_text() {
    static auto* t = new std::optional<std::wstring>();  // leaked on purpose: used until exit
    return *t;
}

bool sdl_clipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::wstring cut_at_zero(const std::wstring& t) {
    const auto z = t.find(L'\0');
    return z == std::wstring::npos ? t : t.substr(0, z);
}
}  // namespace

bool clipboard_set_text(const std::wstring& text) {
    const std::wstring clean = cut_at_zero(text);
    if (sdl_clipboard()) return SDL_SetClipboardText(util::utf8_from_wide(clean).c_str()) == 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    local_text() = clean;
    return true;
}

std::optional<std::wstring> clipboard_get_text() {
    if (sdl_clipboard()) {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* raw = SDL_GetClipboardText();
        if (!raw) return std::nullopt;
        std::wstring t = util::wide_from_utf8(raw);
        SDL_free(raw);
        return cut_at_zero(t);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return local_text();
}

void clipboard_clear() {
    if (sdl_clipboard()) {
        SDL_SetClipboardText("");
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    local_text().reset();
}

}  // namespace plat
