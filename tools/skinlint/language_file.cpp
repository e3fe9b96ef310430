/*
 * Reads a language file into key/text pairs and lists the entries the format would let through by
 * mistake. The bytes are decoded to wide text once. A single cursor i then walks it, and the
 * advance lambda moves i while counting lines, so each problem can name its key's line. An entry
 * is a blank-delimited token followed by text to the end of a line. A token starting with "//"
 * makes the rest of its line a comment. A token ending in '=' has its text start right after it.
 * For any other token the text starts at the next non-blank character, even on a later line.
 */
#include "language_file.h"

#include <fstream>
#include <sstream>

#include "util/utf.h"

namespace skinlint {

namespace {

// The same six characters that isspace treats as blanks in the C locale.
bool space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f' || c == L'\v'; }

// The text of the file: UTF-16LE after FF FE (surrogate pairs joined), else
// UTF-8 bytes.
std::wstring decode(const std::string& bytes) {
    // Only the FF FE byte-order mark selects UTF-16LE; any other file is taken as UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring out;
        // A lone byte left at the end of an odd-sized file is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t u = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
            // A high surrogate joins only with a following low surrogate. D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is kept as it is.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
                const uint32_t v = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3])
                                                                                  << 8;
                if (v >= 0xDC00 && v < 0xE000) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                    i += 2;
                }
            }
            out.push_back(static_cast<wchar_t>(u));
        }
        return out;
    }
    return util::wide_from_utf8(bytes);
}

}  // namespace

LanguageFile read_language_file(const std::string& path) {
    LanguageFile out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.problems.push_back(path + ": cannot be read");
        return out;
    }
    std::ostringstream s;
    s << in.rdbuf();
    const std::wstring text = decode(s.str());
    std::map<std::string, int> first_line;
    size_t i = 0;
    int line = 1;
    // Counts each LF, and each CR not followed by LF, so CRLF adds one line and so does a lone CR.
    auto advance = [&](size_t to) {
        for (; i < to && i < text.size(); ++i)
            if (text[i] == L'\n' || (text[i] == L'\r' && (i + 1 >= text.size() || text[i + 1] != L'\n'))) ++line;
    };
    while (true) {
        while (i < text.size() && space(text[i])) advance(i + 1);
        if (i >= text.size()) break;
        // Taken before the token is passed, so problems name the line the key is on.
        const int key_line = line;
        size_t end = i;
        while (end < text.size() && !space(text[end])) ++end;
        std::wstring token = text.substr(i, end - i);
        advance(end);
        size_t value_start = i;
        // The cleared key stores nothing, but the text up to the end of the line is still skipped
        // below.
        if (token.size() >= 2 && token.compare(0, 2, L"//") == 0) {
            token.clear();
        } else if (!token.empty() && token.back() == L'=') {
            // The text starts at the character right after the token, on the same line, and may be
            // empty.
            token.pop_back();
        } else {
            // The text starts at the next non-space character, even on a
            // later line: that is the mistake to report.
            while (value_start < text.size() && space(text[value_start])) ++value_start;
            size_t probe = i;
            bool line_ended = false;
            for (; probe < value_start; ++probe)
                if (text[probe] == L'\n' || text[probe] == L'\r') line_ended = true;
            // Reported when a line break lies between the key and its text, or when the file ends
            // after the key.
            if (line_ended || value_start >= text.size())
                out.problems.push_back(path + ":" + std::to_string(key_line) + ": the key " +
                                       util::utf8_from_wide(token) +
                                       " has no text on its line (the next line would become its text)");
            // The cursor still moves to that later text, so the reading matches the program's: the
            // next line becomes this key's text.
            advance(value_start);
        }
        size_t value_end = i;
        while (value_end < text.size() && text[value_end] != L'\r' && text[value_end] != L'\n') ++value_end;
        const std::string key = util::utf8_from_wide(token);
        // A token like KEY=text, with no blank after '=', is one key holding '='. It is reported
        // but still stored.
        if (key.find('=') != std::string::npos)
            out.problems.push_back(path + ":" + std::to_string(key_line) + ": the key " + key +
                                   " holds an \"=\": a text follows \"KEY=\" only after a blank");
        if (!key.empty()) {
            // Only the first line of a key is remembered, for the message; the store below
            // overwrites, so the later text is the one kept.
            if (first_line.count(key))
                out.problems.push_back(path + ":" + std::to_string(key_line) + ": the key " + key +
                                       " is given again (first on line " + std::to_string(first_line[key]) +
                                       "); the later text wins");
            else
                first_line[key] = key_line;
            out.texts[key] = util::utf8_from_wide(text.substr(i, value_end - i));
        }
        // Moves past the text; the next loop then skips the line break as a blank.
        advance(value_end);
    }
    return out;
}

}  // namespace skinlint
