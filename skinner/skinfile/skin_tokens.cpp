// The tokens of the skin text form.
#include "skinner/skinfile/skin_text.h"
#include "util/hex.h"
#include "util/utf.h"

namespace skinner::skin_text {

namespace {

// The words is_keyword checks against; a name spelled like one of them must be written quoted.
const char* const kKeywords[] = {"end",  "auto",    "control", "form", "kind",
                                 "skin", "variant", "picture", "font", "image"};

}  // namespace

bool is_keyword(const std::u16string& s) {
    // Each keyword is widened byte by byte to UTF-16 units, so the match is exact and
    // case-sensitive: "End" is not a keyword.
    for (const char* k : kKeywords) {
        std::u16string u;
        for (const char* c = k; *c; ++c) u.push_back(static_cast<char16_t>(*c));
        if (u == s) return true;
    }
    return false;
}

bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    out.clear();
    std::size_t i = 0, n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // '#' starts a comment only where a token would begin: "a#b" stays one token, and inside
        // quotes '#' is plain text.
        if (i >= n || line[i] == '#') return true;
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            std::string chunk;
            auto flush = [&]() -> bool {
                std::u16string u;
                if (!util::utf16_from_utf8(chunk, u)) return false;
                t.units += u;
                chunk.clear();
                return true;
            };
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    chunk.push_back(c);
                    continue;
                }
                if (i >= n) {
                    error = "backslash at the end of the line";
                    return false;
                }
                char e = line[i++];
                switch (e) {
                    case '\\': chunk.push_back('\\'); break;
                    case '"': chunk.push_back('"'); break;
                    case 'n': chunk.push_back('\n'); break;
                    case 't': chunk.push_back('\t'); break;
                    case 'r': chunk.push_back('\r'); break;
                    case 'u': {
                        if (i + 4 > n) {
                            error = "short \\u escape";
                            return false;
                        }
                        int v = 0;
                        for (int k = 0; k < 4; ++k) {
                            int h = util::hex_digit_value(static_cast<unsigned char>(line[i + k]));
                            if (h < 0) {
                                error = "bad \\u escape";
                                return false;
                            }
                            v = v * 16 + h;
                        }
                        i += 4;
                        if (!flush()) {
                            error = "invalid UTF-8";
                            return false;
                        }
                        t.units.push_back(static_cast<char16_t>(v));
                        break;
                    }
                    default: error = std::string("unknown escape \\") + e; return false;
                }
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            // A quoted token ends at its closing quote even with no space after it: `"a"b` yields
            // the two tokens a and b.
            if (!flush()) {
                error = "invalid UTF-8";
                return false;
            }
        } else {
            std::string chunk;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') chunk.push_back(line[i++]);
            if (!util::utf16_from_utf8(chunk, t.units)) {
                error = "invalid UTF-8";
                return false;
            }
        }
        // text is always rebuilt from units, so both fields hold the same characters.
        t.text = util::utf8_from_utf16(t.units);
        out.push_back(std::move(t));
    }
}

// Accepts an optional sign followed by one or more decimal digits and nothing else; on failure v
// is left unchanged. For example, "+" and "1 2" fail, and "-5" fails when lo is 0.
bool parse_long(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
        // Stopping once the magnitude passes 2^40 keeps r far from overflow and rejects over-long
        // digit strings before the lo..hi check.
        if (r > 1LL << 40) return false;
    }
    if (neg) r = -r;
    if (r < lo || r > hi) return false;
    v = r;
    return true;
}

}  // namespace skinner::skin_text
