// UTF-8, UTF-16 and wide text.
#include <gtest/gtest.h>

#include "util/utf.h"

namespace {

TEST(Utf, WideningNeverFailsAndNarrowingRoundTrips) {
    struct Case {
        const char* bytes;
        std::wstring wide;
    } cases[] = {
        {"abc", L"abc"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         L"Gr\u00fc\u00dfe"},
        {"\xE2\x82\xAC", L"\u20ac"},
        {"\xF0\x9F\x97\xBA", L"\U0001F5FA"},
        // A byte that is not valid UTF-8 widens to the escape U+DC00 + the byte.
        {"a\xFF"
         "b",
         L"a\xDCFF"
         L"b"},
        {"\xC3", L"\xDCC3"},                                // cut short
        {"\xC0\xAF", L"\xDCC0\xDCAF"},                      // overlong '/'
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},            // a surrogate is not UTF-8
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
        {"trk\xC3\xBF\xFF", L"trk\u00ff\xDCFF"},            // the same letter, valid and not
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::wide_from_utf8(c.bytes), c.wide) << c.bytes;
        // Every byte comes back as it was.
        EXPECT_EQ(util::utf8_from_wide(c.wide), c.bytes);
        std::string checked;
        EXPECT_TRUE(util::utf8_from_wide_checked(c.wide, checked));
        EXPECT_EQ(checked, c.bytes);
    }
    // Valid UTF-8 never gives an escape, not even for the escapes' own code points.
    EXPECT_EQ(util::wide_from_utf8("\xED\xB3\xBF"), L"\xDCED\xDCB3\xDCBF");
    // Other lone surrogates are not text.
    EXPECT_EQ(util::utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(util::utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
}

TEST(Utf, EscapedBytesSurviveUtf16) {
    const std::wstring name = util::wide_from_utf8("trk\xFF.0");
    EXPECT_EQ(util::utf16_from_wide(name), u"trk\xDCFF.0");
    EXPECT_EQ(util::wide_from_utf16(util::utf16_from_wide(name)), name);
    const std::string le = util::utf16le_from_wide(name);
    EXPECT_EQ(util::utf8_from_wide(util::wide_from_utf16le(le.data(), le.size())), "trk\xFF.0");
}

TEST(Utf, UnitsJoinPairsAndReplaceLoneSurrogates) {
    const std::wstring lone_high(1, static_cast<wchar_t>(0xD83D));
    struct Case {
        std::u16string units;
        std::wstring wide;
    } cases[] = {
        {u"A\u00e9", L"A\u00e9"},
        {u"\xD83D\xDE00", L"\U0001F600"},  // a pair is one character
        {u"\xDE00"
         "B",
         L"\uFFFDB"},                            // a low surrogate alone
        {std::u16string(u"\xD83D"), L"\uFFFD"},  // a high surrogate at the end
    };
    for (const Case& c : cases) EXPECT_EQ(util::wide_from_utf16(c.units), c.wide);
    EXPECT_EQ(util::utf16_from_wide(L"\U0001F600x"), u"\xD83D\xDE00x");
    EXPECT_EQ(util::utf16_from_wide(lone_high + L"x"), u"\uFFFDx");
    EXPECT_EQ(util::utf8_from_utf16(u"\xD83D\xDE00\xDC00"), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // The little-endian bytes of the same rules.
    const std::string bytes = util::utf16le_from_wide(L"A\U0001F600");
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(util::wide_from_utf16le(bytes.data(), bytes.size() + 0), L"A\U0001F600");
    EXPECT_EQ(util::wide_from_utf16le("A\0B", 3), L"A");  // an odd last byte is dropped
}

TEST(Utf, StrictDecodingRefusesWhatLenientDecodingWidens) {
    std::u16string units;
    EXPECT_TRUE(
        util::utf16_from_utf8("Stra\xC3\x9F"
                              "e \xF0\x9F\x98\x80",
                              units));
    EXPECT_EQ(units, u"Stra\u00dfe \xD83D\xDE00");
    for (const char* bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(util::utf16_from_utf8(bad, units)) << bad;
    std::string out = "kept";
    EXPECT_FALSE(util::utf8_from_wide_checked(std::wstring(1, static_cast<wchar_t>(0x110000)), out));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(util::utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0x110000)), "?"), "?");
}

}  // namespace

TEST(Utf, ValidUtf8) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},      {"abc", true},       {"trk\xC3\xBF", true},   {"\xF0\x9F\x97\xBA", true},  {"trk\xFF", false},
        {"\xC3", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(util::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}
