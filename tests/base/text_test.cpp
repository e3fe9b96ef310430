/*
 * Tests for the text helpers. Integer and double parsers stop after what they read and leave the
 * output untouched on failure. Number-to-text functions must match the C locale's printf output.
 * The file also covers UTF-8 and UTF-16LE conversion with byte escapes, the += operators across
 * narrow and wide strings, token reading and the chained parse ranges, point division, and the
 * bool name table and parser.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/bool_names.h"
#include "base/text.h"

using namespace liba;

namespace {

struct IntCase {
    const wchar_t* text;
    bool ok;
    int value;
    int consumed;  // characters consumed when ok
};

// Leading spaces and one optional sign are skipped, then at least one ASCII digit is needed. "
// -42x" consumes 5 characters: two spaces, the sign and two digits. Full-width and Arabic-Indic
// digits are refused, and "4\x0661" stops after the 4.
TEST(ParseInt, Table) {
    const IntCase cases[] = {
        {L"  -42x", true, -42, 5},
        {L"+7", true, 7, 2},
        {L"0", true, 0, 1},
        {L"2147483647", true, INT_MAX, 10},
        {L"-2147483648", true, INT_MIN, 11},
        {L"", false, 0, 0},
        {L"   ", false, 0, 0},
        {L"+", false, 0, 0},
        {L"-", false, 0, 0},
        {L"- 5", false, 0, 0},
        {L"x1", false, 0, 0},
        // Digits of other scripts are not decimal digits here.
        {L"\xFF11\xFF12", false, 0, 0},
        {L"\x0661", false, 0, 0},
        {L"4\x0661", true, 4, 1},
    };
    for (const IntCase& c : cases) {
        std::wstring s = c.text;
        // 12345 is a marker that a failed parse must leave in place.
        int out = 12345;
        const wchar_t* end = parse_int_wide(out, s.data(), s.data() + s.size());
        // The case number is its index, found from the pointer difference.
        SCOPED_TRACE(testing::Message() << "text #" << (&c - cases));
        if (c.ok) {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(out, c.value);
            EXPECT_EQ(end - s.data(), c.consumed);
        } else {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(out, 12345) << "output must stay unchanged on failure";
        }
    }
}

TEST(ParseInt, LongDigitRunWrapsWithoutUndefinedBehaviour) {
    std::string s(400, '9');
    int out = 0;
    // Four hundred nines overflow int. Only success is required here, not a particular value.
    EXPECT_NE(parse_int_narrow(out, s.data(), s.data() + s.size()), nullptr);
    std::string hi =
        "\xff\xfe"
        "12";  // bytes >= 0x80 are not spaces or digits
    // The first byte is neither a space nor a digit, so parsing fails at once.
    EXPECT_EQ(parse_int_narrow(out, hi.data(), hi.data() + hi.size()), nullptr);
}

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
    int consumed;
};

// A number needs at least one digit before or after the point. "7." and "7.x" both consume 2. An
// "e" must be followed by exponent digits, or the whole parse fails rather than stopping before
// it, as "1e" and "1ex" show. "2e -1" shows that spaces after the e are skipped.
TEST(ParseDouble, Table) {
    const DoubleCase cases[] = {
        {"3.25", true, 3.25, 4},  {".5", true, 0.5, 2},    {"7.", true, 7.0, 2},         {"7.x", true, 7.0, 2},
        {"1e3", true, 1000.0, 3}, {"2e -1", true, 0.2, 5}, {"-1.5E+2", true, -150.0, 7}, {"  +0.125;", true, 0.125, 8},
        {"1e", false, 0, 0},      {"1ex", false, 0, 0},    {".", false, 0, 0},           {"-.", false, 0, 0},
        {"", false, 0, 0},        {"e5", false, 0, 0},
    };
    for (const DoubleCase& c : cases) {
        std::string s = c.text;
        double out = -99.0;
        const char* end = parse_double_narrow(out, s.data(), s.data() + s.size());
        SCOPED_TRACE(c.text);
        if (c.ok) {
            ASSERT_NE(end, nullptr);
            EXPECT_DOUBLE_EQ(out, c.value);
            EXPECT_EQ(end - s.data(), c.consumed);
        } else {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(out, -99.0);
        }
    }
}

TEST(ParseDouble, HugeExponentGivesInfinityNotUndefinedBehaviour) {
    std::wstring s = L"1e99999999999";
    double out = 0;
    // An exponent far beyond a double's range must give infinity, not an error.
    ASSERT_NE(parse_double_wide(out, s.data(), s.data() + s.size()), nullptr);
    EXPECT_TRUE(std::isinf(out));
}

TEST(NumberText, FormatsInTheCLocale) {
    EXPECT_EQ(int_to_text(-5), "-5");
    EXPECT_EQ(long_to_text(1234567890123L), "1234567890123");
    EXPECT_EQ(double_to_text(2.5), "2.500000");
    EXPECT_EQ(double_to_text_fixed(3.14159, 0), "3");
    EXPECT_EQ(double_to_text_fixed(1.0, 12), "1.000000000000");
    // 150 decimals clamp to 99, giving "1." plus 99 zeros, 101 characters. Negative decimals act
    // as 0, giving "1".
    EXPECT_EQ(double_to_text_fixed(1.0, 150).size(), 2u + 99u) << "decimals clamp to 99";
    EXPECT_EQ(double_to_text_fixed(1.0, -3), "1");
    // A value far longer than any small fixed buffer comes out whole.
    EXPECT_EQ(double_to_text(1e300).size(), 301u + 7u);
}

TEST(NumberText, FixedTextIsWhatTheCLocalePrintfWrites) {
    // Written without printf (so a decimal-comma locale cannot change it),
    // the text must still be the C locale's "%f", rounding included.
    const double values[] = {0.0,      -0.0, 0.5e-6,  2.5e-7,   1.0000005, 55.123456789, -83.9999995,
                             9.638731, 1e21, -1e-300, 123456.5, 0.125,     35.813689,    1.7976931348623157e308};
    // Each value is compared with snprintf's %f and %.99f, which include halfway cases such as
    // 2.5e-7 and 123456.5. The largest double has 309 integer digits, so its %.99f text needs 409
    // characters plus the terminator, which fits in 512.
    for (double v : values) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%f", v);
        EXPECT_EQ(double_to_text(v), expected) << v;
        std::snprintf(expected, sizeof expected, "%.99f", v);
        EXPECT_EQ(double_to_text_fixed(v, 99), expected) << v;
    }
    EXPECT_EQ(double_to_text(std::numeric_limits<double>::infinity()), "inf");
}

TEST(NumberText, FormatFixedPadsTheIntegerPart) {
    // The second argument is the number of decimals. The third is the least number of integer
    // digits, padded with zeros. A longer integer part, as in 123.5, is kept whole, and 0 means no
    // padding.
    EXPECT_EQ(format_fixed(5.25, 2, 3), "005.25");
    EXPECT_EQ(format_fixed(0.5, 1, 2), "00.5");
    EXPECT_EQ(format_fixed(123.5, 1, 2), "123.5");
    EXPECT_EQ(format_fixed(5.25, 2, 0), "5.25");
}

TEST(Conversion, Utf8RoundTripAndStrayBytes) {
    std::wstring w;
    ASSERT_TRUE(
        widen_string("Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC \xF0\x9F\x98\x80",
                     w));
    EXPECT_EQ(w, L"Gr\u00FC\u00DFe \u20AC \U0001F600");
    std::string n;
    ASSERT_TRUE(narrow_string(w, n));
    EXPECT_EQ(n,
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC \xF0\x9F\x98\x80");
    // Bytes that are not UTF-8 (a Latin-1 name) widen one to one to escapes
    // and narrow back to the same bytes.
    ASSERT_TRUE(widen_string("caf\xE9 \x80", w));
    // Each byte that is not valid UTF-8 becomes U+DC00 plus the byte, so E9 becomes U+DCE9.
    // Narrowing turns these back into the same bytes.
    EXPECT_EQ(w, L"caf\xDCE9 \xDC80");
    ASSERT_TRUE(narrow_string(w, n));
    EXPECT_EQ(n, "caf\xE9 \x80");
    // Overlong forms and encoded surrogates are not accepted as UTF-8.
    ASSERT_TRUE(widen_string("\xC0\xAF\xED\xA0\x80", w));
    // The overlong C0 AF and the encoded surrogate ED A0 80 are escaped byte by byte: five
    // characters for five bytes.
    EXPECT_EQ(w.size(), 5u);
    // Narrowing refuses a lone surrogate and leaves the output as it was.
    n = "keep";
    std::wstring bad = L"a";
    bad += static_cast<wchar_t>(0xD800);
    // 0xD800 lies outside the U+DC80..U+DCFF range used for escaped bytes, so narrowing refuses
    // it.
    EXPECT_FALSE(narrow_string(bad, n));
    EXPECT_EQ(n, "keep");
    EXPECT_TRUE(widen_string("", w));
    EXPECT_TRUE(w.empty());
    EXPECT_TRUE(narrow_string(L"", n));
    EXPECT_TRUE(n.empty());
}

TEST(Conversion, Utf16LeWithSurrogates) {
    std::wstring text = L"A\u00E9\U0001F600";
    std::string bytes = encode_utf16le(text);
    // U+1F600 is written as the surrogate pair D83D DE00, each unit least significant byte first.
    EXPECT_EQ(bytes, std::string("A\0\xE9\0\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(decode_utf16le(bytes.data(), bytes.size()), text);
    std::string lone(
        "\x00\xD8"
        "B\0",
        4);
    // A high surrogate not followed by a low one decodes to U+FFFD, and the next unit is kept.
    EXPECT_EQ(decode_utf16le(lone.data(), lone.size()), L"\uFFFDB");
}

TEST(Appending, OperatorsChain) {
    std::wstring w = L"n=";
    (w += "x") += 42;
    EXPECT_EQ(w, L"n=x42");
    std::string s = "v";
    (s += 7) += L"\u00E9";
    EXPECT_EQ(s, "v7\xC3\xA9");
}

TEST(Tokens, SkipAndRead) {
    std::wstring s = L"  key  value";
    const wchar_t* p = skip_spaces(s.data(), s.data() + s.size());
    std::wstring tok = L"old";
    p = read_token(tok, p, s.data() + s.size());
    EXPECT_EQ(tok, L"key");
    // read_token stops at the space after "key": 2 spaces plus 3 letters puts p at index 5.
    EXPECT_EQ(p - s.data(), 5);
    int a = 0, b = 0;
    const std::wstring numbers = L"10 20 x";
    WideRange r = parse_int_text(numbers, a);
    r = parse_int_advance(r, b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    // "x" is not a number, so the range fails with first set to nullptr. A failed range stays
    // failed on later calls.
    r = parse_int_advance(r, b);
    EXPECT_EQ(r.first, nullptr);
    r = parse_int_advance(r, b);  // stays failed
    EXPECT_EQ(r.first, nullptr);
}

TEST(Points, DividePoint) {
    // Division truncates toward zero: -7 / 2 = -3.5 gives -3, and 9 / 2 gives 4 at 722.
    EXPECT_EQ(divide_point(Point{100, -7}, 2.0), (Point{50, -3}));
    // Division by 0, and a quotient outside int's range, both give {0, 0}.
    EXPECT_EQ(divide_point(Point{100, -7}, 0.0), (Point{0, 0}));
    EXPECT_EQ(divide_point(Point{INT_MAX, 1}, 1e-300), (Point{0, 0}));
    Point p{9, 9};
    divide_point_in_place(p, 2.0);
    EXPECT_EQ(p, (Point{4, 4}));
}

TEST(BoolNames, TableOrder) {
    const char* name = nullptr;
    int len = 0;
    ASSERT_TRUE(find_bool_name(true, &name, &len));
    EXPECT_STREQ(name, "true");
    EXPECT_EQ(len, 4);
    ASSERT_TRUE(find_bool_name(false, &name, &len));
    EXPECT_STREQ(name, "false");
    const struct {
        const wchar_t* text;
        bool ok;
        bool value;
    } cases[] = {
        {L"true", true, true}, {L"False", true, false},  {L"TRUE", true, true},
        {L"1", true, true},    {L"0", true, false},      {L"tRue", false, false},
        {L"", false, false},   {L" true", false, false}, {L"yes", false, false},
    };
    for (const auto& c : cases) {
        // out starts opposite the expected value, so a parse that wrongly left it alone would
        // still be caught.
        bool out = !c.value;
        bool before = out;
        // Lower case, a capital first letter, all capitals, "1" and "0" are accepted. Mixed case
        // such as "tRue", a leading space, and other words are refused.
        EXPECT_EQ(parse_bool(c.text, &out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : before);
    }
    int v = 5;
    EXPECT_FALSE(parse_int(L"abc", &v));
    EXPECT_EQ(v, 5);
    // Unlike parse_bool, parse_int skips leading spaces.
    EXPECT_TRUE(parse_int(L" 9600", &v));
    EXPECT_EQ(v, 9600);
}

}  // namespace
