#pragma once
// What the parser, printer, compiler and decompiler of a skin's text form
// share (internal to skinfile/): the tokens of a line and the words and
// numbers read from them, and the canonical order of sections and
// properties.
#include <string>
#include <vector>

#include "skinner/skinfile/skin_source.h"

namespace skinner::skin_text {

struct Token {
    std::string text;  // UTF-8, escapes resolved (except \u, kept in units)
    std::u16string units;
    bool quoted = false;
};

// Splits one line into tokens; false with the reason when it cannot. '#' at
// the start of a token begins a comment.
bool tokenize(const std::string& line, std::vector<Token>& out, std::string& error);

// Whether a word is one of the statements' keywords (so a name spelled so
// must be quoted).
bool is_keyword(const std::u16string& s);

// A decimal integer, optionally signed, within lo..hi.
bool parse_long(const std::string& s, long long lo, long long hi, long long& v);

// The canonical order: properties by key, then kind; sections by name.
inline bool property_less(const SkinProperty& a, const SkinProperty& b) {
    int c = compare_units(a.key, b.key);
    if (c != 0) return c < 0;
    return static_cast<int>(a.kind) < static_cast<int>(b.kind);
}

inline bool section_less(const SkinSection& a, const SkinSection& b) { return compare_units(a.name, b.name) < 0; }

}  // namespace skinner::skin_text
