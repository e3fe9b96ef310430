#pragma once
// Text and number conversion.
//
// Wide text (std::wstring) holds Unicode code points. Narrow text is the
// "ANSI code page", which is UTF-8 here: a byte that is not part of valid
// UTF-8 widens to one escape character U+DC80..U+DCFF (U+DC00 + the byte), so
// widening never fails, and narrowing gives the same byte back: names the
// program did not make survive unchanged. Narrowing fails only for other lone
// surrogates and values above U+10FFFF.
//
// Numbers are always formatted and parsed in the C locale ("." as the point).
// Parsers take a half-open range [first, last) and return the position after
// what they consumed, or nullptr on failure; they write their output only on
// success and accept only the ASCII digits 0-9.
#include <cstdint>
#include <string>

namespace liba {

// ---- code-page conversion -------------------------------------------------

bool widen_chars(const char* p, int n, std::wstring& out);
bool narrow_chars(const wchar_t* p, int n, std::string& out);
const char* widen_range(std::wstring& out, const char* first, const char* last);
const wchar_t* narrow_range(std::string& out, const wchar_t* first, const wchar_t* last);
bool widen_string(const std::string& text, std::wstring& out);
bool narrow_string(const std::wstring& text, std::string& out);
std::wstring to_wide(const std::string& text);
// Characters that cannot be narrowed become "?".
std::string to_narrow(const std::wstring& text);
const wchar_t* assign_wide_range(std::wstring& out, const wchar_t* first, const wchar_t* last);
const char* assign_narrow_range(std::string& out, const char* first, const char* last);

// UTF-16 little-endian, for the files and messages whose format it is.
// Encoding replaces characters that UTF-16 cannot carry by U+FFFD; decoding
// joins surrogate pairs and turns a lone surrogate into U+FFFD. An odd
// trailing byte is ignored.
std::string encode_utf16le(const std::wstring& text);
void append_utf16le(std::string& out, const wchar_t* first, const wchar_t* last);
std::wstring decode_utf16le(const void* bytes, std::size_t size);

// ---- numbers to text --------------------------------------------------------

std::string int_to_text(int value);        // "%d"
std::string long_to_text(long value);      // "%ld"
std::string double_to_text(double value);  // "%f"
// "%.<n>f" with n clamped into 0..99.
std::string double_to_text_fixed(double value, int decimals);
// The integer part padded with leading zeros to int_digits digits.
std::string format_fixed(double x, int decimals, int int_digits);

// ---- parsing -----------------------------------------------------------------

const wchar_t* parse_int_wide(int& out, const wchar_t* first, const wchar_t* last);
const char* parse_int_narrow(int& out, const char* first, const char* last);
const wchar_t* parse_double_wide(double& out, const wchar_t* first, const wchar_t* last);
const char* parse_double_narrow(double& out, const char* first, const char* last);

const wchar_t* skip_spaces(const wchar_t* first, const wchar_t* last);
const wchar_t* read_token(std::wstring& out, const wchar_t* first, const wchar_t* last);

// A wide range whose first becomes null once a parse on it failed; every
// later parse on a null first does nothing.
struct WideRange {
    const wchar_t* first = nullptr;
    const wchar_t* last = nullptr;
};
WideRange parse_int_advance(WideRange range, int& out);
// Parses an integer at the start of text; returns the rest of the text after
// it (first null on failure). The range points into text.
WideRange parse_int_text(const std::wstring& text, int& out);

bool is_space(wchar_t c);
bool is_digit(wchar_t c);
double scale_by_power_of_ten(double x, int n);

// ---- points ----------------------------------------------------------------

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// (trunc(x / d), trunc(y / d)), computed as products with the reciprocal.
// A zero or non-finite divisor, or a quotient outside the int range, gives (0, 0).
Point divide_point(Point p, double d);
void divide_point_in_place(Point& p, double d);

// Converts a double to int, saturating at the int range; NaN gives 0.
int saturate_to_int(double v);

}  // namespace liba

// Appending to strings; each returns the string so calls chain.
std::wstring& operator+=(std::wstring& s, const char* text);
std::wstring& operator+=(std::wstring& s, int value);
std::string& operator+=(std::string& s, int value);
std::string& operator+=(std::string& s, const wchar_t* text);
