/*
 * Routes clipboard text either to the loaded window module's clipboard, when that module reports
 * it ready, or to a process-local optional string guarded by a mutex. Each call picks its route
 * again, so text kept locally is not seen once the module's clipboard takes over. Text is cut at
 * its first zero before it is stored either way, and again when it is read back from the module.
 */
#include "platform/shell/clipboard.h"

#include <mutex>

#include "platform/backend/sdl_module.h"
#include "util/utf.h"

namespace plat {

namespace {
std::mutex g_mutex;
std::optional<std::wstring>& local_text() {
    static auto* t = new std::optional<std::wstring>();  // leaked on purpose: used until exit
    return *t;
}

// The system clipboard while the window backend is up; else one of our own.
const sdl::ModuleApi* sdl_clipboard() {
    const sdl::ModuleApi* api = sdl::loaded_module();
    // Null when no module is loaded or its clipboard is not ready; each public call below checks
    // this first and falls back to the local copy.
    return api && api->clipboard_ready() ? api : nullptr;
}

std::wstring cut_at_zero(const std::wstring& t) {
    const auto z = t.find(L'\0');
    return z == std::wstring::npos ? t : t.substr(0, z);
}
}  // namespace

bool clipboard_set_text(const std::wstring& text) {
    const std::wstring clean = cut_at_zero(text);
    if (const sdl::ModuleApi* api = sdl_clipboard()) return api->clipboard_set(util::utf8_from_wide(clean));
    std::lock_guard<std::mutex> lock(g_mutex);
    local_text() = clean;
    return true;
}

std::optional<std::wstring> clipboard_get_text() {
    if (const sdl::ModuleApi* api = sdl_clipboard()) {
        std::string raw;
        // A failed read from the module gives nothing, not an empty string.
        if (!api->clipboard_get(raw)) return std::nullopt;
        return cut_at_zero(util::wide_from_utf8(raw));
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return local_text();
}

void clipboard_clear() {
    if (const sdl::ModuleApi* api = sdl_clipboard()) {
        api->clipboard_clear();
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    local_text().reset();
}

}  // namespace plat
