#pragma once
// The clipboard for text. Process-local under the headless backend; the SDL
// backend's clipboard when SDL video runs. Text is Unicode code points here
// and UTF-8 at the SDL edge.
#include <optional>
#include <string>

namespace plat {

bool clipboard_set_text(const std::wstring& text);
// The text, cut at the first zero; nothing when the clipboard holds no text.
std::optional<std::wstring> clipboard_get_text();
void clipboard_clear();

}  // namespace plat
