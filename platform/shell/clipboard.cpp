#include "platform/shell/clipboard.h"

#include <SDL.h>

#include <mutex>

namespace plat {

namespace {
std::mutex g_mutex;
std::optional<std::wstring>& local_text() {
    static auto* t = new std::optional<std::wstring>();  // leaked on purpose: used until exit
    return *t;
}

bool sdl_clipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::string to_utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Invalid bytes decode as U+0080..U+00FF, so decoding never fails.
std::wstring from_utf8(const std::string& s) {
    std::wstring out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t c = 0;
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        if (ok) {
            c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k < len && ok; ++k) {
                const unsigned char cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                if ((cb & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (cb & 0x3F);
            }
            const uint32_t min = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            out += static_cast<wchar_t>(b);
            ++i;
        } else {
            out += static_cast<wchar_t>(c);
            i += static_cast<size_t>(len);
        }
    }
    return out;
}

std::wstring cut_at_zero(const std::wstring& t) {
    const auto z = t.find(L'\0');
    return z == std::wstring::npos ? t : t.substr(0, z);
}
}  // namespace

bool clipboard_set_text(const std::wstring& text) {
    const std::wstring clean = cut_at_zero(text);
    if (sdl_clipboard()) return SDL_SetClipboardText(to_utf8(clean).c_str()) == 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    local_text() = clean;
    return true;
}

std::optional<std::wstring> clipboard_get_text() {
    if (sdl_clipboard()) {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* raw = SDL_GetClipboardText();
        if (!raw) return std::nullopt;
        std::wstring t = from_utf8(raw);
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
