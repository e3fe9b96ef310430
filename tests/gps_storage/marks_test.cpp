// Adding many marks at once keeps the rules of adding them one by one.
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
