#pragma once
// Conversions between UTF-8 bytes, UTF-16 code units and wide text.
//
// Wide text (std::wstring) holds Unicode code points. The rules are the same
// everywhere in the program:
// - Lenient decoding of UTF-8 never fails: a byte that does not start a valid,
//   shortest-form sequence of a scalar value widens to one escape character,
//   U+DC00 + the byte (U+DC80..U+DCFF, lone surrogates that valid UTF-8 never
//   gives), and decoding goes on at the next byte. Encoding turns an escape
//   back into its byte, so any bytes (a file name the program did not make)
//   survive the round trip unchanged.
// - Strict decoding (the skin text form) refuses such bytes.
// - A code point that the target cannot carry (any other lone surrogate, a
//   value past U+10FFFF) is replaced by U+FFFD, or refused where a function
//   says so.
// - UTF-16 carries the escapes as their lone code units; decoding joins
//   surrogate pairs and turns any other lone surrogate into U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether c is a Unicode scalar value (not a surrogate, not past U+10FFFF).
constexpr bool is_scalar_value(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }
// Whether c stands for a byte that was not valid UTF-8 (U+DC80..U+DCFF).
constexpr bool is_byte_escape(uint32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }
constexpr bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at p (p < end): the code point, with len set to
// its byte count; -1 with len 1 when the bytes there are not a valid,
// shortest-form sequence of a scalar value.
long decode_utf8(const unsigned char* p, const unsigned char* end, int& len);
// Appends the UTF-8 bytes of c, or the byte an escape stands for; false
// (nothing appended) for any other character that is not a scalar value.
bool append_utf8(std::string& out, uint32_t c);

// ---- UTF-8 and wide text ------------------------------------------------------

// Lenient: never fails.
std::wstring wide_from_utf8(std::string_view bytes);
void append_wide_from_utf8(std::wstring& out, std::string_view bytes);
// Escapes become their bytes; other characters that are not scalar values
// become `replacement` (by default the UTF-8 bytes of U+FFFD).
std::string utf8_from_wide(std::wstring_view text, std::string_view replacement = "\xEF\xBF\xBD");
// Refuses text with a character that is neither a scalar value nor an
// escape; out is then unchanged.
bool utf8_from_wide_checked(std::wstring_view text, std::string& out);

// Whether bytes are valid UTF-8 throughout (shortest forms of scalar values).
bool is_valid_utf8(std::string_view bytes);

// ---- UTF-16 code units ----------------------------------------------------------

// Strict: false on bytes that are not valid UTF-8 (out is then unspecified).
bool utf16_from_utf8(std::string_view bytes, std::u16string& out);
std::string utf8_from_utf16(std::u16string_view units);
std::u16string utf16_from_wide(std::wstring_view text);
std::wstring wide_from_utf16(std::u16string_view units);

// ---- UTF-16 little-endian bytes -------------------------------------------------

void append_utf16le(std::string& out, std::wstring_view text);
std::string utf16le_from_wide(std::wstring_view text);
// An odd trailing byte is ignored.
std::wstring wide_from_utf16le(const void* bytes, std::size_t size);

}  // namespace util
