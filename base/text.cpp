/*
 * Converts between wide text and narrow UTF-8 through util's converters, formats numbers with
 * vsnprintf in C-locale notation, and parses integers and doubles from half-open ranges. The
 * wrappers that report success build into a local string and swap it into the output only at the
 * end, so a failed call leaves the output untouched. Both parsers are templates over the character
 * type that share parse_prefix, so narrow and wide ranges follow the same rules; space_of chooses
 * the narrow or the wide blank set. The rest are small helpers for blanks, tokens, saturation and
 * dividing points.
 */
#include "base/text.h"

#include "util/utf.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <vector>

namespace liba {

namespace {

// Appends to out and has no failure result, so every caller treats widening as succeeding.
void widen_into(std::wstring& out, const char* first, const char* last) {
    util::append_wide_from_utf8(out, std::string_view(first, static_cast<std::size_t>(last - first)));
}

// Converts into a temporary first, so out gains nothing when the range holds a character that
// cannot be narrowed; false reports that case.
bool narrow_into(std::string& out, const wchar_t* first, const wchar_t* last) {
    std::string part;
    if (!util::utf8_from_wide_checked(std::wstring_view(first, static_cast<std::size_t>(last - first)), part))
        return false;
    out += part;
    return true;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Most results fit the 64-byte stack buffer in one pass. Otherwise the length vsnprintf returned
// sizes a heap buffer and the arguments are walked again, which needs a fresh va_start because the
// first va_list is spent.
std::string format(const char* fmt, ...) {
    char small[64];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    // A negative count is an encoding error, and the result is then empty.
    if (n < 0) return std::string();
    // n excludes the terminator, so n == 63 still fits; n == 64 was truncated and goes to the big
    // buffer.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

// The six blanks of isspace in the C locale, tested directly so the process locale cannot change
// them.
bool narrow_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename Ch>
bool space_of(Ch c) {
    // Narrow ranges use only the ASCII blanks; wide ranges also accept the Unicode spaces of
    // is_space.
    if constexpr (sizeof(Ch) == 1)
        return narrow_space(c);
    else
        return is_space(c);
}
template <typename Ch>
bool digit_of(Ch c) {
    return c >= Ch('0') && c <= Ch('9');
}

// Steps 1 to 3 of both parsers: blanks, then an optional sign. Returns null
// when the range ends before a character that could start the number.
template <typename Ch>
const Ch* parse_prefix(const Ch* first, const Ch* last, bool& negative) {
    negative = false;
    if (first == nullptr || first >= last) return nullptr;
    while (first < last && space_of(*first)) ++first;
    // Blanks alone, or a sign with nothing after it, are no number: " -" fails.
    if (first == last) return nullptr;
    if (*first == Ch('-') || *first == Ch('+')) {
        negative = *first == Ch('-');
        ++first;
        if (first == last) return nullptr;
    }
    return first;
}

// Integer digits accumulate in unsigned arithmetic, so a long digit run wraps
// like two's complement instead of overflowing.
template <typename Ch>
const Ch* parse_int_impl(int& out, const Ch* first, const Ch* last) {
    bool negative;
    const Ch* p = parse_prefix(first, last, negative);
    if (p == nullptr) return nullptr;
    uint32_t value = 0;
    const Ch* digits = p;
    // Each digit multiplies by ten modulo 2^32: "4294967297" wraps to 1 and "2147483648" becomes
    // INT_MIN.
    while (p < last && digit_of(*p)) {
        value = value * 10u + static_cast<uint32_t>(*p - Ch('0'));
        ++p;
    }
    // A sign or blanks with no digit after them fail, leaving out unchanged.
    if (p == digits) return nullptr;
    // Negation in unsigned arithmetic: for "-2147483648", 2147483648u negated is itself, which
    // converts to INT_MIN without overflow.
    if (negative) value = 0u - value;
    out = static_cast<int>(value);
    return p;
}

template <typename Ch>
const Ch* parse_double_impl(double& out, const Ch* first, const Ch* last) {
    bool negative;
    const Ch* p = parse_prefix(first, last, negative);
    if (p == nullptr) return nullptr;
    double value = 0.0;
    bool any_digit = false;
    while (p < last && digit_of(*p)) {
        value = value * 10.0 + static_cast<double>(*p - Ch('0'));
        any_digit = true;
        ++p;
    }
    // The fraction adds each digit times a shrinking scale: "2.25" is 2 + 2*0.1 + 5*0.01. Digits
    // on either side of the point set any_digit, so both ".5" and "5." are accepted.
    if (p < last && *p == Ch('.')) {
        ++p;
        double scale = 0.1;
        while (p < last && digit_of(*p)) {
            value += static_cast<double>(*p - Ch('0')) * scale;
            scale *= 0.1;
            any_digit = true;
            ++p;
        }
    }
    // A lone "." has no digit and fails.
    if (!any_digit) return nullptr;
    // The exponent goes through the integer parser, so blanks and a sign may follow the 'e': "1e3"
    // and "1e 3" both give 1000. An 'e' without an integer fails the whole parse rather than
    // stopping before the 'e'.
    if (p < last && (*p == Ch('e') || *p == Ch('E'))) {
        int exponent = 0;
        const Ch* after = parse_int_impl(exponent, p + 1, last);
        if (after == nullptr) return nullptr;
        value = scale_by_power_of_ten(value, exponent);
        p = after;
    }
    // The sign is applied last, so "-0" gives negative zero.
    out = negative ? -value : value;
    return p;
}

}  // namespace

bool widen_chars(const char* p, int n, std::wstring& out) {
    // A negative length is rejected, and so is a null pointer with characters; a null pointer with
    // n == 0 gives an empty result.
    if (n < 0 || (p == nullptr && n > 0)) return false;
    std::wstring result;
    if (n > 0) widen_into(result, p, p + n);
    out.swap(result);
    return true;
}

bool narrow_chars(const wchar_t* p, int n, std::string& out) {
    if (n < 0 || (p == nullptr && n > 0)) return false;
    std::string result;
    if (n > 0 && !narrow_into(result, p, p + n)) return false;
    out.swap(result);
    return true;
}

// Returns last so callers can continue after the converted range; a reversed range gives null.
const char* widen_range(std::wstring& out, const char* first, const char* last) {
    if (first == nullptr || last < first) return nullptr;
    std::wstring result;
    widen_into(result, first, last);
    out.swap(result);
    return last;
}

// Also null when a character in the range cannot be narrowed; out is then untouched.
const wchar_t* narrow_range(std::string& out, const wchar_t* first, const wchar_t* last) {
    if (first == nullptr || last < first) return nullptr;
    std::string result;
    if (!narrow_into(result, first, last)) return nullptr;
    out.swap(result);
    return last;
}

bool widen_string(const std::string& text, std::wstring& out) {
    return widen_chars(text.data(), static_cast<int>(text.size()), out);
}

bool narrow_string(const std::wstring& text, std::string& out) {
    // Needs no length or null check, because the string's own range is always valid.
    std::string result;
    if (!narrow_into(result, text.data(), text.data() + text.size())) return false;
    out.swap(result);
    return true;
}

std::wstring to_wide(const std::string& text) {
    std::wstring out;
    widen_into(out, text.data(), text.data() + text.size());
    return out;
}

std::string to_narrow(const std::wstring& text) { return util::utf8_from_wide(text, "?"); }

// Copies without conversion and without checks, so first and last must form a valid range.
const wchar_t* assign_wide_range(std::wstring& out, const wchar_t* first, const wchar_t* last) {
    out.assign(first, last);
    return last;
}

const char* assign_narrow_range(std::string& out, const char* first, const char* last) {
    out.assign(first, last);
    return last;
}

void append_utf16le(std::string& out, const wchar_t* first, const wchar_t* last) {
    util::append_utf16le(out, std::wstring_view(first, static_cast<std::size_t>(last - first)));
}

std::string encode_utf16le(const std::wstring& text) { return util::utf16le_from_wide(text); }

std::wstring decode_utf16le(const void* bytes, std::size_t size) { return util::wide_from_utf16le(bytes, size); }

std::string int_to_text(int value) { return format("%d", value); }
std::string long_to_text(long value) { return format("%ld", value); }
// "%.Nf" of the C locale whatever the process locale says: files written
// under a locale with a decimal comma must still read back. printf's fixed
// notation is exact and rounds as the C locale's does; only its decimal
// point follows the locale, so whatever stands between the whole digits and
// the fraction is put back to '.'. (std::to_chars would do the same through
// tables that cost a start hundreds of KiB of pages.)
std::string double_to_text_fixed(double value, int decimals) {
    // Out-of-range counts are clamped, so -1 acts as 0 and 150 as 99.
    if (decimals < 0) decimals = 0;
    if (decimals > 99) decimals = 99;
    std::string text = format("%.*f", decimals, value);
    // Infinity and NaN print no decimal point, and printf writes none for zero decimals, so both
    // cases return as printed.
    if (!std::isfinite(value) || decimals == 0) return text;
    // whole stops at the first non-digit after an optional sign, which is where the locale's point
    // begins.
    std::size_t whole = text[0] == '-' ? 1 : 0;
    while (whole < text.size() && text[whole] >= '0' && text[whole] <= '9') ++whole;
    // The last decimals characters are the fraction digits, so whatever lies between them and the
    // whole digits is the point. Example: "-3,14" with 2 decimals gives whole = 2 and fraction =
    // 3, and the "," becomes "."; a point of several bytes is replaced as a whole.
    const std::size_t fraction = text.size() - static_cast<std::size_t>(decimals);
    if (whole < fraction) text.replace(whole, fraction - whole, ".");
    return text;
}

std::string double_to_text(double value) { return double_to_text_fixed(value, 6); }

std::string format_fixed(double x, int decimals, int int_digits) {
    std::string text = double_to_text_fixed(x, decimals);
    // Negative and non-finite values come back without padding.
    if (!std::isfinite(x) || x < 0) return text;
    // k counts the zeros still missing. A value below 1 already prints one "0", so one digit fewer
    // is needed.
    int k = std::trunc(x) != 0 ? int_digits : int_digits - 1;
    // Each step by a tenth accounts for one printed whole digit. Example: x = 5.3 with int_digits
    // 3 starts at k = 3, and one step to 0.53 leaves k = 2, giving "005.30" for 2 decimals; x =
    // 0.5 gives k = 2 and "000.50".
    while (std::trunc(x) > 0) {
        x *= 0.1;
        --k;
    }
    // When k is zero or negative the integer part is already that wide, and nothing is cut.
    if (k > 0) text.insert(0, static_cast<std::size_t>(k), '0');
    return text;
}

const wchar_t* parse_int_wide(int& out, const wchar_t* first, const wchar_t* last) {
    return parse_int_impl(out, first, last);
}
const char* parse_int_narrow(int& out, const char* first, const char* last) { return parse_int_impl(out, first, last); }
const wchar_t* parse_double_wide(double& out, const wchar_t* first, const wchar_t* last) {
    return parse_double_impl(out, first, last);
}
const char* parse_double_narrow(double& out, const char* first, const char* last) {
    return parse_double_impl(out, first, last);
}

const wchar_t* skip_spaces(const wchar_t* first, const wchar_t* last) {
    while (first < last && is_space(*first)) ++first;
    return first;
}

// The token is the run of non-blanks from first, with no blanks skipped: starting on a blank gives
// an empty out and returns first.
const wchar_t* read_token(std::wstring& out, const wchar_t* first, const wchar_t* last) {
    out.clear();
    const wchar_t* p = first;
    while (p < last && !is_space(*p)) ++p;
    out.assign(first, p);
    return p;
}

WideRange parse_int_advance(WideRange range, int& out) {
    // A null first marks a range whose earlier parse failed; it passes through unchanged and out
    // is not written.
    if (range.first == nullptr) return range;
    // A failed parse returns null here, which makes the range inert for every later call.
    range.first = parse_int_wide(out, range.first, range.last);
    return range;
}

WideRange parse_int_text(const std::wstring& text, int& out) {
    WideRange r{text.data(), text.data() + text.size()};
    return parse_int_advance(r, out);
}

bool is_space(wchar_t c) {
    // The ASCII blanks, NEL and the Unicode spaces and separators below; the no-break spaces
    // U+00A0, U+2007 and U+202F are not in the set.
    switch (static_cast<uint32_t>(c)) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x205F:
        case 0x3000: return true;
        default: return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A);
    }
}

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Used for the exponent of parsed doubles: "2.5e2" becomes 2.5 * 100.
double scale_by_power_of_ten(double x, int n) { return x * std::pow(10.0, n); }

int saturate_to_int(double v) {
    // NaN has no int value, so it gives 0; the two bounds also catch the infinities.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    // Inside the range the cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<int>(v);
}

Point divide_point(Point p, double d) {
    if (d == 0.0 || !std::isfinite(d)) return Point{};
    // One reciprocal serves both coordinates.
    double r = 1.0 / d;
    double x = std::trunc(p.x * r);
    double y = std::trunc(p.y * r);
    // The test is written negated so that a NaN quotient fails it too and gives (0, 0) instead of
    // reaching the cast.
    if (!(x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX)) return Point{};
    return Point{static_cast<int>(x), static_cast<int>(y)};
}

void divide_point_in_place(Point& p, double d) { p = divide_point(p, d); }

}  // namespace liba

// Widens a null-terminated narrow string; a null text appends nothing.
std::wstring& operator+=(std::wstring& s, const char* text) {
    if (text != nullptr) {
        const char* end = text;
        while (*end) ++end;
        std::wstring w;
        liba::widen_range(w, text, end);
        s.append(w);
    }
    return s;
}

std::wstring& operator+=(std::wstring& s, int value) {
    s.append(liba::to_wide(liba::int_to_text(value)));
    return s;
}

std::string& operator+=(std::string& s, int value) {
    s.append(liba::int_to_text(value));
    return s;
}

// A text holding a character that cannot be narrowed appends nothing at all, not a partial string.
std::string& operator+=(std::string& s, const wchar_t* text) {
    if (text != nullptr) {
        std::string n;
        const wchar_t* end = text;
        while (*end) ++end;
        if (liba::narrow_range(n, text, end) != nullptr) s.append(n);
    }
    return s;
}
