/*
 * Converts text among UTF-8 bytes, UTF-16 code units, UTF-16LE bytes and wide text. decode_utf8
 * and append_utf8 handle one character each, and the UTF-8 functions loop over them. Two local
 * templates do UTF-16 in both directions; they take the unit source or sink as a callable, so the
 * same surrogate logic serves u16string, wstring and raw little-endian bytes. The lenient decoder
 * widens each bad UTF-8 byte to U+DC00 plus that byte, and the encoders turn such escapes back
 * into the byte or its lone unit. No state is shared between calls.
 */
#include "util/utf.h"

namespace util {

namespace {

// Low byte first: unit 0xD83D appends 0x3D, then 0xD8.
void put_unit(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

// Calls put(code point) for each character of UTF-16 code units, pairs joined,
// lone surrogates as U+FFFD.
template <typename Units, typename Put>
void each_utf16_character(std::size_t count, Units unit_at, Put put) {
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t u = unit_at(i);
        // Both the pair and the bounds check are needed, so a high surrogate in the last unit
        // stays lone. For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (is_high_surrogate(u) && i + 1 < count && is_low_surrogate(unit_at(i + 1))) {
            put(0x10000 + ((u - 0xD800) << 10) + (unit_at(i + 1) - 0xDC00));
            ++i;
        } else if (is_byte_escape(u)) {
            put(u);
        } else {
            put(is_high_surrogate(u) || is_low_surrogate(u) ? kReplacementCharacter : u);
        }
    }
}

// Calls put(unit) for the UTF-16 code units of a code point: an escape is its
// own lone unit, any other character that is not a scalar value U+FFFD.
template <typename Put>
void utf16_units_of(uint32_t c, Put put) {
    if (is_byte_escape(c)) {
        put(c);
        return;
    }
    if (!is_scalar_value(c)) c = kReplacementCharacter;
    // For example, U+1F600 becomes 0xF600 after the subtraction, which splits into D800+0x3D =
    // D83D and DC00+0x200 = DE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        put(0xD800 + (c >> 10));
        put(0xDC00 + (c & 0x3FF));
    } else {
        put(c);
    }
}

}  // namespace

long decode_utf8(const unsigned char* p, const unsigned char* end, int& len) {
    len = 1;
    const unsigned c = p[0];
    if (c < 0x80) return c;
    int need;
    unsigned long cp;
    // C0 and C1 could only start overlong two-byte forms, and F5 and above would pass U+10FFFF;
    // these leads, like continuation bytes, go to the failure branch.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    // The need continuation bytes must lie before end; a three-byte lead with two bytes left
    // fails.
    if (end - p <= need) return -1;
    for (int i = 1; i <= need; ++i) {
        const unsigned b = p[i];
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // This rejects E0 80 80 (0 < 0x800), ED A0 80 (U+D800) and F4 90 80 80 (past U+10FFFF); len is
    // still 1 from its first assignment.
    if ((need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000) || !is_scalar_value(static_cast<uint32_t>(cp)))
        return -1;
    len = need + 1;
    return static_cast<long>(cp);
}

bool append_utf8(std::string& out, uint32_t c) {
    if (is_byte_escape(c)) {
        // Subtracting 0xDC00 maps the escape range back to bytes 0x80..0xFF.
        out += static_cast<char>(c - 0xDC00);
        return true;
    }
    if (!is_scalar_value(c)) return false;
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
    return true;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        int len;
        if (decode_utf8(p, end, len) < 0) return false;
        p += len;
    }
    return true;
}

void append_wide_from_utf8(std::wstring& out, std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    out.reserve(out.size() + bytes.size());
    while (p < end) {
        int len;
        const long cp = decode_utf8(p, end, len);
        // On failure len is 1, so only *p is escaped. Bytes below 0x80 always decode, so escapes
        // fall in U+DC80..U+DCFF; a lone 0xFF becomes U+DCFF.
        out += static_cast<wchar_t>(cp < 0 ? 0xDC00 + *p : cp);
        p += len;
    }
}

std::wstring wide_from_utf8(std::string_view bytes) {
    std::wstring out;
    append_wide_from_utf8(out, bytes);
    return out;
}

std::string utf8_from_wide(std::wstring_view text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!append_utf8(out, static_cast<uint32_t>(c))) out += replacement;
    return out;
}

bool utf8_from_wide_checked(std::wstring_view text, std::string& out) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text)
        if (!append_utf8(result, static_cast<uint32_t>(c))) return false;
    // The swap happens only after every character is encoded, so out keeps its old contents when a
    // character is refused.
    out.swap(result);
    return true;
}

bool utf16_from_utf8(std::string_view bytes, std::u16string& out) {
    out.clear();
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto end = p + bytes.size();
    while (p < end) {
        int len;
        const long cp = decode_utf8(p, end, len);
        // On this early return, out keeps the units of the characters before the bad byte.
        if (cp < 0) return false;
        utf16_units_of(static_cast<uint32_t>(cp), [&out](uint32_t u) { out.push_back(static_cast<char16_t>(u)); });
        p += len;
    }
    return true;
}

std::string utf8_from_utf16(std::u16string_view units) {
    std::string out;
    each_utf16_character(
        units.size(), [&units](std::size_t i) { return static_cast<uint32_t>(units[i]); },
        [&out](uint32_t c) { append_utf8(out, c); });
    return out;
}

std::u16string utf16_from_wide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        utf16_units_of(static_cast<uint32_t>(c), [&out](uint32_t u) { out.push_back(static_cast<char16_t>(u)); });
    return out;
}

std::wstring wide_from_utf16(std::u16string_view units) {
    std::wstring out;
    out.reserve(units.size());
    each_utf16_character(
        units.size(), [&units](std::size_t i) { return static_cast<uint32_t>(units[i]); },
        [&out](uint32_t c) { out += static_cast<wchar_t>(c); });
    return out;
}

void append_utf16le(std::string& out, std::wstring_view text) {
    for (wchar_t c : text) utf16_units_of(static_cast<uint32_t>(c), [&out](uint32_t u) { put_unit(out, u); });
}

std::string utf16le_from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    append_utf16le(out, text);
    return out;
}

std::wstring wide_from_utf16le(const void* bytes, std::size_t size) {
    const auto b = static_cast<const unsigned char*>(bytes);
    std::wstring out;
    out.reserve(size / 2);
    // Halving the size drops an odd trailing byte; each unit is b[2i] plus b[2i+1] shifted up by
    // eight.
    each_utf16_character(
        size / 2, [b](std::size_t i) { return b[2 * i] | (static_cast<uint32_t>(b[2 * i + 1]) << 8); },
        [&out](uint32_t c) { out += static_cast<wchar_t>(c); });
    return out;
}

}  // namespace util
