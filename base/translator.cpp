/*
 * Reads a language file into a key-to-text map. load() reads the file through read_text, drops a
 * leading byte-order mark and hands the text to load_text, which scans it entry by entry and
 * stores each keyed line in texts_. translate() and the accessors only read the map.
 */
#include "base/translator.h"

#include "base/file.h"
#include "base/stream.h"
#include "base/text.h"

namespace liba {

namespace {
// Language files are small; a bigger file is not a language file.
constexpr int kMaxLanguageFile = 16 << 20;

bool line_end(wchar_t c) { return c == L'\r' || c == L'\n'; }
}  // namespace

StringTranslator::StringTranslator(const std::wstring& path) {
    // The name is kept even when the file fails to load.
    file_name_ = path;
    load(path);
}

bool StringTranslator::load(const std::wstring& path) {
    os::File file(path, 0);
    if (!file.ok()) return false;
    std::wstring text = read_text(file, kMaxLanguageFile);
    // A UTF-8 byte-order mark widens to U+FEFF; left in place, it would become part of the first
    // key.
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    load_text(text);
    // Only a successful open updates the file name.
    file_name_ = path;
    return true;
}

void StringTranslator::load_text(const std::wstring& text) {
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    while (p < end) {
        p = skip_spaces(p, end);
        if (!p || p >= end) break;
        std::wstring key;
        const wchar_t* after = read_token(key, p, end);
        if (!after || after == p) {
            // Not a token start (should not happen after skip_spaces): step on.
            ++p;
            continue;
        }
        const wchar_t* value_start;
        // A comment token clears the key, so the scan runs to the line end and stores nothing.
        if (key.size() >= 2 && key[0] == L'/' && key[1] == L'/') {
            key.clear();
            value_start = after;
        } else if (!key.empty() && key.back() == L'=') {
            // A bare "=" leaves an empty key, which is not stored.
            key.pop_back();
            value_start = after;
        } else {
            value_start = skip_spaces(after, end);
            // A key at the very end of the text gets an empty text.
            if (!value_start) value_start = end;
        }
        const wchar_t* value_end = value_start;
        while (value_end < end && !line_end(*value_end)) ++value_end;
        if (!key.empty()) texts_[key] = std::wstring(value_start, value_end);
        // The scan resumes at the line end, which the next skip_spaces passes over.
        p = value_end;
    }
}

std::wstring StringTranslator::translate(const std::wstring& key, const std::wstring& default_text) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? default_text : it->second;
}

}  // namespace liba
