// Shortening a path in its middle: whole names first, then characters; and
// the longest shortening that fits a measure.
#include <gtest/gtest.h>

#include <string>

#include "util/shorten.h"

namespace {

// keep counts the path's own characters left beside the ellipsis, not the ellipsis itself. At 36,
// "/home/user/Documents/" (21) plus "/summer.kmz" (11) keep 32, so 32 still shows "Documents" and
// 31 drops it. Below 12, only characters go.
TEST(ShortenPath, DropsWholeNamesNearestTheLastFirstThenCharacters) {
    const std::wstring path = L"/home/user/Documents/trips/summer.kmz";  // 37 characters
    struct Case {
        size_t keep;
        const wchar_t* shown;
    } cases[] = {
        {37, L"/home/user/Documents/trips/summer.kmz"},
        {100, L"/home/user/Documents/trips/summer.kmz"},
        {36, L"/home/user/Documents/\u2026/summer.kmz"},
        {32, L"/home/user/Documents/\u2026/summer.kmz"},
        {31, L"/home/user/\u2026/summer.kmz"},
        {22, L"/home/user/\u2026/summer.kmz"},
        {21, L"/home/\u2026/summer.kmz"},
        {17, L"/home/\u2026/summer.kmz"},
        {16, L"/\u2026/summer.kmz"},
        {12, L"/\u2026/summer.kmz"},
        {11, L"/home/\u2026r.kmz"},
        {1, L"/\u2026"},
        {0, L"\u2026"},
    };
    // Any keep at or above the path's length returns the path unchanged, as 37 and 100 show; on
    // failure the keep value is printed.
    for (const Case& c : cases) EXPECT_EQ(util::shorten_path(path, c.keep), c.shown) << c.keep;
    // A name alone, and a path without folders between its start and its name:
    // characters around the middle.
    EXPECT_EQ(util::shorten_path(L"the-whole-trip.kmz", 8), L"the-\u2026.kmz");
    // The leading slash is one of the 8 kept characters, so only "the" stays before the ellipsis.
    EXPECT_EQ(util::shorten_path(L"/the-whole-trip.kmz", 8), L"/the\u2026.kmz");
    // An empty path stays empty rather than becoming a lone ellipsis.
    EXPECT_EQ(util::shorten_path(L"", 0), L"");
}

// The measure sees the whole result, ellipsis included. At 13, "/…/summer.kmz" is exactly 13 long;
// at 11 the name itself is cut.
TEST(FitPath, TakesTheLongestShorteningThatFits) {
    const std::wstring path = L"/home/user/Documents/trips/summer.kmz";
    // within(n) builds a measure that accepts any text of at most n characters.
    auto within = [](size_t n) { return [n](const std::wstring& t) { return t.size() <= n; }; };
    EXPECT_EQ(util::fit_path(path, within(37)), path);
    EXPECT_EQ(util::fit_path(path, within(36)), L"/home/user/Documents/\u2026/summer.kmz");
    EXPECT_EQ(util::fit_path(path, within(24)), L"/home/user/\u2026/summer.kmz");
    EXPECT_EQ(util::fit_path(path, within(13)), L"/\u2026/summer.kmz");
    EXPECT_EQ(util::fit_path(path, within(11)), L"/home\u2026r.kmz");
    // When nothing fits, the result is the ellipsis alone.
    EXPECT_EQ(util::fit_path(path, within(0)), L"\u2026");
}

TEST(FitEnd, KeepsTheLongestStartThatFitsWithTheEllipsis) {
    const std::wstring name = L"The old lighthouse";
    auto within = [](size_t n) { return [n](const std::wstring& t) { return t.size() <= n; }; };
    EXPECT_EQ(util::fit_end(name, within(18)), name);
    // Sixteen kept characters and the ellipsis make 17; at 5 the space after "The" stays.
    EXPECT_EQ(util::fit_end(name, within(17)), L"The old lighthou\u2026");
    EXPECT_EQ(util::fit_end(name, within(5)), L"The \u2026");
    EXPECT_EQ(util::fit_end(name, within(0)), L"\u2026");
    // shorten_end returns a name shorter than its limit unchanged.
    EXPECT_EQ(util::shorten_end(name, 40), name);
}

}  // namespace
