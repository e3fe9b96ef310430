// Adding many marks at once keeps the rules of adding them one by one; a
// mark's texts are held once, compactly, and come back as they went in.
#include <gtest/gtest.h>

#include <cmath>

#include "gps/marks.h"

namespace {

gps::Mark mark(const wchar_t* name, double lon, double lat, const wchar_t* comment = L"", bool global = true) {
    return gps::Mark(gps::GPSPoint(lon, lat), name, comment, global, false, gps::IconId(1, L"flag"));
}

}  // namespace

TEST(Marks, AddingManyAgreesWithAddingOneByOne) {
    const double nan = std::nan("");
    const std::vector<gps::Mark> held = {mark(L"a", 1, 2), mark(L"b", 3, 4)};
    const std::vector<gps::Mark> more = {
        mark(L"a", 1, 2),                 // already held
        mark(L"a", 1, 2, L"", false),     // the flags are not compared
        mark(L"c", 5, 6),                 //
        mark(L"c", 5, 6),                 // twice in what is added
        mark(L"c", 5, 6, L"other text"),  // another comment
        mark(L"d", 0.0, 1),               //
        mark(L"d", -0.0, 1),              // -0 equals 0
        mark(L"e", nan, 1),               // never equal to anything
        mark(L"e", nan, 1),               //
        mark(L"b", 3, 4.0000001),         // another position
    };
    gps::Marks one_by_one, at_once;
    for (const gps::Mark& m : held) {
        one_by_one.add_mark(m);
        at_once.add_mark(m);
    }
    int added = 0;
    for (const gps::Mark& m : more) added += one_by_one.add_mark(m) ? 1 : 0;
    EXPECT_EQ(at_once.add_marks(more), added);
    EXPECT_EQ(added, 6);
    ASSERT_EQ(at_once.count(), one_by_one.count());
    for (int i = 0; i < at_once.count(); ++i) {
        EXPECT_EQ(at_once.marks[i].name, one_by_one.marks[i].name) << i;
        EXPECT_EQ(at_once.marks[i].comment, one_by_one.marks[i].comment) << i;
        EXPECT_EQ(at_once.marks[i].global, one_by_one.marks[i].global) << i;
    }
}

// A text comes back as it went in, whatever it holds; it costs a byte a
// character of ASCII; copies of a mark share its texts, and texts that hold
// the same characters are equal however they were made.
TEST(MarkText, HeldOnceAsUtf8AndGivenBackWhole) {
    std::wstring escapes = L"x";
    escapes += static_cast<wchar_t>(0xDC80);  // a byte that was not UTF-8 (0x80)
    escapes += static_cast<wchar_t>(0xDCFF);
    const std::wstring texts[] = {L"", L"plain", L"caf\u00e9 \u20ac \U0001F600", L"tab\tline\nend", escapes};
    for (const std::wstring& t : texts) {
        SCOPED_TRACE(testing::PrintToString(t));
        const gps::MarkText text(t);
        EXPECT_EQ(text.wide(), t);
        EXPECT_EQ(text.empty(), t.empty());
        EXPECT_EQ(gps::MarkText::from_utf8(text.utf8()), text);
    }
    EXPECT_EQ(gps::MarkText(L"caf\u00e9").utf8(), "caf\xC3\xA9");
    EXPECT_EQ(gps::MarkText(escapes).utf8(), "x\x80\xFF");
    EXPECT_EQ(gps::MarkText(std::wstring(1000, L'a')).utf8().size(), 1000u);
    // What a line of the screen shows: the first characters, whole.
    const std::size_t most = gps::MarkText::kShownCharacters;
    EXPECT_EQ(gps::MarkText(L"caf\u00e9").shown(), L"caf\u00e9");
    for (const std::wstring& c : {std::wstring(L"a"), std::wstring(L"\u00e9"), std::wstring(L"\U0001F600")}) {
        std::wstring long_text;
        for (std::size_t i = 0; i < most + 5; ++i) long_text += c;
        EXPECT_EQ(gps::MarkText(long_text).shown(), long_text.substr(0, most));
    }

    const gps::Mark a = mark(L"name", 1, 2, L"comment");
    gps::Mark b = a;
    EXPECT_TRUE(b.name.shares(a.name));
    EXPECT_TRUE(b.comment.shares(a.comment));
    gps::Mark c = mark(L"name", 1, 2, L"comment");
    EXPECT_FALSE(c.name.shares(a.name));
    EXPECT_EQ(c, a);
    c.name = L"other";
    EXPECT_NE(c, a);
    EXPECT_EQ(a.name, L"name") << "the copies were not changed";
    EXPECT_EQ(b.name, L"name");
    b = c;
    EXPECT_TRUE(b.name.shares(c.name));
    const gps::Mark& same = b;
    b = same;  // a mark put in its own place (an edit that changed nothing)
    EXPECT_EQ(b.name, L"other");
    EXPECT_TRUE(b.name.shares(c.name));
    gps::MarkText moved = std::move(b.name);
    EXPECT_TRUE(b.name.empty());
    EXPECT_EQ(moved, L"other");
}

// The list holds a mark's texts as its file gives them back, however they
// came (typed, pasted, a text event, another program's file): line ends as
// line feeds, nothing XML cannot carry, and none at all when only white
// space is left. Marks whose texts become equal are one mark.
TEST(Marks, TheListHoldsTextsAsTheirFileGivesThemBack) {
    std::wstring escapes = L"x";
    escapes += static_cast<wchar_t>(0xDC80);  // a byte that was not UTF-8 (0x80)
    std::wstring surrogate = L"y";
    surrogate += static_cast<wchar_t>(0xD800);
    const struct {
        std::wstring given;
        std::wstring held;
    } cases[] = {
        {L"a\r\nb", L"a\nb"},
        {L"a\rb\r", L"a\nb\n"},
        {L"a\n\rb", L"a\n\nb"},
        {L" ", L""},
        {L" \t\r\n ", L""},
        {L"\x01 \x1f", L""},
        {L"a\x01\x08"
         L"b\x1f",
         L"ab"},
        {L"a\uFFFE\uFFFFb", L"ab"},
        {escapes, L"x"},
        {surrogate, L"y\uFFFD"},
        {L"  spaces around\t", L"  spaces around\t"},
        {L" \u00a0 ", L" \u00a0 "},
        {L"caf\u00e9 \x7f\u0085\U0010FFFD", L"caf\u00e9 \x7f\u0085\U0010FFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        for (const int way : {0, 1, 2}) {
            gps::Marks marks;
            marks.add_mark(mark(L"other", 0, 0));
            const gps::Mark given = mark(c.given.c_str(), 1, 2, c.given.c_str());
            if (way == 0) marks.add_mark(given);
            if (way == 1) marks.add_marks({given});
            if (way == 2) marks.set_mark(0, given);
            const gps::Mark& held = marks.marks.back();
            EXPECT_EQ(held.name.wide(), c.held) << way;
            EXPECT_EQ(held.comment.wide(), c.held) << way;
        }
    }
    gps::Marks marks;
    EXPECT_TRUE(marks.add_mark(mark(L"a\n", 1, 2)));
    EXPECT_FALSE(marks.add_mark(mark(L"a\r\n", 1, 2)));
    EXPECT_FALSE(marks.add_mark(mark(L"a\r", 1, 2)));
    EXPECT_EQ(marks.add_marks({mark(L"\t", 3, 4), mark(L"", 3, 4), mark(L" ", 3, 4)}), 1);
    EXPECT_EQ(marks.count(), 2);
}

// An edit never makes two equal marks, as adding never does: it is refused
// and nothing changes; an edit of the flags alone is taken.
TEST(Marks, AnEditThatWouldMakeTwoEqualMarksIsRefused) {
    gps::Marks marks;
    marks.add_mark(mark(L"a", 1, 2));
    marks.add_mark(mark(L"b", 3, 4));
    EXPECT_FALSE(marks.set_mark(1, mark(L"a", 1, 2, L"", false)));
    EXPECT_EQ(marks.marks[1], mark(L"b", 3, 4));
    EXPECT_TRUE(marks.marks[1].global);
    EXPECT_FALSE(marks.set_mark(1, mark(L"a\x01", 1, 2))) << "equal once held";
    EXPECT_TRUE(marks.set_mark(1, mark(L"b", 3, 4, L"", false)));
    EXPECT_FALSE(marks.marks[1].global);
    EXPECT_TRUE(marks.set_mark(1, mark(L"c", 3, 4)));
    EXPECT_EQ(marks.marks[1].name, L"c");
    EXPECT_FALSE(marks.set_mark(2, mark(L"d", 5, 6)));
    EXPECT_EQ(marks.count(), 2);
}

// Every row of the icon table is found by its name and by its palette cell;
// a name or a cell that two rows share finds the first of them, as the
// files written before expect (the "tree" cell reads back as "tree_r").
TEST(IconTable, LookupsFindTheFirstRowOfEachNameAndCell) {
    const std::vector<gps::IconTableRow>& rows = gps::IconTable::rows();
    const auto same_cell = [](const gps::IconTableRow& a, const gps::IconTableRow& b) {
        return a.palette == b.palette && a.px == b.px && a.py == b.py && a.pw == b.pw && a.ph == b.ph;
    };
    for (const gps::IconTableRow& r : rows) {
        const gps::IconTableRow* by_name = &r;
        const gps::IconTableRow* by_cell = &r;
        for (const gps::IconTableRow& earlier : rows) {
            if (&earlier == &r) break;
            if (by_name == &r && std::wstring(earlier.name) == r.name) by_name = &earlier;
            if (by_cell == &r && same_cell(earlier, r)) by_cell = &earlier;
        }
        EXPECT_EQ(gps::IconTable::find_by_name(r.name), gps::IconId(1, r.name));
        std::wstring address;
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(gps::IconTable::find_by_id(gps::IconId(1, r.name), address, x, y, w, h)) << r.name;
        EXPECT_EQ(address, gps::IconTable::palette_address(by_name->palette)) << r.name;
        EXPECT_EQ(x, by_name->px) << r.name;
        EXPECT_EQ(y, by_name->py) << r.name;
        EXPECT_EQ(w, by_name->pw) << r.name;
        EXPECT_EQ(h, by_name->ph) << r.name;
        EXPECT_EQ(gps::IconTable::find_by_palette(gps::IconTable::palette_address(r.palette), r.px, r.py, r.pw, r.ph),
                  gps::IconId(1, by_cell->name))
            << r.name;
    }
    const std::wstring palette2 = gps::IconTable::palette_address(2);
    EXPECT_EQ(gps::IconTable::find_by_palette(palette2, 128, 224, 32, 32), gps::IconId(1, L"tree_r"));
    EXPECT_EQ(gps::IconTable::find_by_palette(palette2, 1, 0, 32, 32), gps::IconId());
    EXPECT_EQ(gps::IconTable::find_by_palette(L"root://icons/palette-02.png", 0, 0, 32, 32), gps::IconId());
    EXPECT_EQ(gps::IconTable::find_by_name(L"no such icon"), gps::IconId());
    std::wstring address = L"kept";
    int x = 7, y = 7, w = 7, h = 7;
    EXPECT_FALSE(gps::IconTable::find_by_id(gps::IconId(1, L"no such icon"), address, x, y, w, h));
}
