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
    gps::MarkText moved = std::move(b.name);
    EXPECT_TRUE(b.name.empty());
    EXPECT_EQ(moved, L"other");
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
