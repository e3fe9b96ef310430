// UTF-8 <-> wide text of the platform layer.
#include <gtest/gtest.h>

#include "platform/core/utf.h"

namespace {

TEST(Utf, WideningNeverFailsAndNarrowingRoundTrips) {
    struct Case {
        const char* bytes;
        std::wstring wide;
    } cases[] = {
        {"abc", L"abc"},
        {"Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00fc\u00dfe"},
        {"\xE2\x82\xAC", L"\u20ac"},
        {"\xF0\x9F\x97\xBA", L"\U0001F5FA"},
        {"a\xFF" "b", L"a\u00ffb"},                  // a stray byte stands for itself
        {"\xC3", L"\u00c3"},                         // cut short
        {"\xC0\xAF", L"\u00c0\u00af"},               // overlong '/'
        {"\xED\xA0\x80", L"\u00ed\u00a0\u0080"},     // a surrogate is not UTF-8
        {"\xF4\x90\x80\x80", L"\u00f4\u0090\u0080\u0080"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(plat::wide_from_utf8(c.bytes), c.wide) << c.bytes;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plat::utf8_from_wide(cases[i].wide), cases[i].bytes);
    EXPECT_EQ(plat::utf8_from_wide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
