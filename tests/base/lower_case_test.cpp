// Lower case of characters from the program's own table, against the C
// library's C.UTF-8 locale that path comparison used before.
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "base/lower_case.h"
#include "base/path.h"

namespace {

TEST(LowerCase, SameAsTheCUtf8LocaleForEveryCodePoint) {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!loc) GTEST_SKIP() << "no C.UTF-8 locale on this system";
    int differ = 0;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        const wchar_t ours = liba::lower_case(static_cast<wchar_t>(c));
        const wchar_t theirs = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
        if (ours != theirs && ++differ <= 10)
            ADD_FAILURE() << std::hex << "U+" << c << ": ours U+" << uint32_t(ours) << ", C.UTF-8 U+"
                          << uint32_t(theirs);
    }
    freelocale(loc);
    EXPECT_EQ(differ, 0);
}

TEST(LowerCase, KnownCharacters) {
    struct Case {
        wchar_t in, out;
    } cases[] = {
        {L'A', L'a'},
        {L'Z', L'z'},
        {L'@', L'@'},
        {L'[', L'['},
        {L'a', L'a'},
        {L'\u00C4', L'\u00E4'},  // Ä
        {L'\u00DF', L'\u00DF'},  // ß has no single lower case change
        {L'\u0130', L'i'},       // İ
        {L'\u0100', L'\u0101'},
        {L'\u0101', L'\u0101'},                                          // alternating upper/lower
        {L'\u03A3', L'\u03C3'},                                          // Σ
        {L'\u0416', L'\u0436'},                                          // Ж
        {L'\u1E9E', L'\u00DF'},                                          // capital sharp s
        {L'\u2160', L'\u2170'},                                          // Roman numeral one
        {static_cast<wchar_t>(0x10400), static_cast<wchar_t>(0x10428)},  // Deseret
        {static_cast<wchar_t>(0x1E900), static_cast<wchar_t>(0x1E922)},  // Adlam, the last run
        {static_cast<wchar_t>(0xDC80), static_cast<wchar_t>(0xDC80)},    // a byte escape stays
        {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x110000)},
        {static_cast<wchar_t>(-1), static_cast<wchar_t>(-1)},
    };
    for (const Case& c : cases) EXPECT_EQ(liba::lower_case(c.in), c.out) << std::hex << "U+" << uint32_t(c.in);
}

TEST(LowerCase, PathsCompareWithoutCase) {
    EXPECT_EQ(liba::to_lower_copy(L"\u0130STANBUL/\u03A3\u039F\u03A6\u0399\u0391.KMZ"),
              L"istanbul/\u03C3\u03BF\u03C6\u03B9\u03B1.kmz");
    EXPECT_TRUE(liba::path_equal(L"/Maps/\u00C4RGERLICH.qzr", L"/maps/\u00E4rgerlich.QZR"));
    EXPECT_FALSE(liba::path_equal(L"/maps/stra\u00DFe", L"/maps/strasse"));
}

}  // namespace
