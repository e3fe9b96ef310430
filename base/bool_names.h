#pragma once
// The bool-name table shared by the log stream, the settings and the skins:
// "true", "false", "True", "False", "TRUE", "FALSE", "1", "0", in that order.
#include <string>

namespace liba {

// The first name whose value equals the given one.
bool find_bool_name(bool value, const char** name, int* length);
// Exact, case-sensitive match against the table; out unchanged when nothing matches.
bool parse_bool(const std::wstring& text, bool* out);
// Leading blanks, an optional sign and decimal digits; out unchanged on failure.
bool parse_int(const std::wstring& text, int* out);
bool parse_double(const std::wstring& text, double* out);

}  // namespace liba
