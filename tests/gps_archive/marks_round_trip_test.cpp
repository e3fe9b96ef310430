// Whatever marks the program holds, their file gives them back: a list drawn
// from every text a dialog, a paste, a text event or a file can bring, with
// duplicates, every icon and positions as read, written and read again is the
// same list, and written again the same bytes. So the document read from the
// program's own file is always the one its marks are written as
// (written_alike), and the program never keeps its own file aside as another
// program's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gps/archive/kml.h"
#include "gps/archive/zip.h"
#include "tests/gps_storage/storage_test_util.h"

using namespace storage_test;

namespace {

// Pieces of text the ways in can bring: white space of every kind alone and
// around text, line ends of every form, what XML escapes, references as
// text, characters of every range XML carries, and some it cannot carry.
std::wstring random_text(std::mt19937& random) {
    static const std::vector<std::wstring> pieces = {
        L" ",           L"  ",     L"\t",     L"\r",     L"\n",    L"\r\n",       L"\n\r",   L"\r\r\n",    L"a",
        L"Z\u00fcrich", L"<&>",    L"\"'",    L"]]>",    L"&amp;", L"&#13;",      L"&nbsp;", L"<![CDATA[", L"\u00a0",
        L"\u0085",      L"\u2028", L"\ufeff", L"\ufffd", L"\x7f",  L"\x01",       L"\x1b",   L"\ufffe",    L"\uffff",
        L"\U0001F600",  L"\uE000", L"\uFDD0", L"-- ",    L"?>",    L"\U0010FFFD", L"name",   L"0,0,0",
    };
    std::wstring text;
    const int n = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < n; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        if (kind < 7) {
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        } else {
            // A character of one of the ranges XML 1.0 carries, or a lone
            // surrogate (which wide text may hold, and no file carries).
            static const std::uint32_t ranges[][2] = {
                {0x20, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}, {0xD800, 0xDFFF}};
            const auto& r = ranges[kind == 9 ? std::uniform_int_distribution<int>(0, 3)(random) : kind - 7];
            text += static_cast<wchar_t>(std::uniform_int_distribution<std::uint32_t>(r[0], r[1])(random));
        }
    }
    return text;
}

// A position as a file gives it: any place, to any decimals, or one at an
// edge, then as read.
gps::GPSPoint random_position(std::mt19937& random) {
    const auto any = [&random](double most, std::vector<double> edges) {
        edges.insert(edges.end(), {0.0, -0.0, -0.0000004, 0.0000005, -0.0000005});
        if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
            return edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(random)];
        const double v = std::uniform_real_distribution<double>(-most, most)(random);
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(0, 9)(random));
        return std::round(v * scale) / scale;
    };
    const double longitude = any(360.0, {180.0, -180.0, 360.0, -360.0});
    const double latitude = any(90.0, {90.0, -90.0});
    return gps::stored_mark_position(longitude, latitude);
}

gps::IconId random_icon(std::mt19937& random) {
    const auto& rows = gps::IconTable::rows();
    const std::size_t k = std::uniform_int_distribution<std::size_t>(0, rows.size() + 1)(random);
    if (k == rows.size()) return gps::IconId();
    if (k == rows.size() + 1) return gps::IconTable::pushpin();
    return gps::IconId(1, rows[k].name);
}

// Writes the marks as the program's marks files are written; the document.
std::string written(const std::wstring& path, const std::vector<gps::Mark>& marks) {
    {
        gps::KMZWriter writer(path);
        for (const gps::Mark& m : marks) writer.add_mark(m.position, m.name, m.comment, m.icon);
        EXPECT_TRUE(writer.finish());
    }
    std::string doc;
    EXPECT_TRUE(ZipReader(path).read_entry(L"Doc.kml", doc, 64 << 20));
    return doc;
}

}  // namespace

TEST(MarksRoundTrip, WhatIsWrittenReadsBackAsItWasAndIsWrittenAlike) {
    ScratchDir dir;
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The list as the program holds it: every mark added as the map,
        // the dialogs and the readers add them (an equal one is not added
        // twice), some of them again, some edited.
        gps::Marks held;
        const int n = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < n; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            if (kind == 0 && held.count() > 0) {
                // An equal mark again, or one whose texts become equal.
                gps::Mark again =
                    held.marks[std::uniform_int_distribution<std::size_t>(0, held.marks.size() - 1)(random)];
                if (random() % 2) {
                    std::wstring name;
                    for (const wchar_t c : again.name.wide())
                        name += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
                    again.name = name;
                }
                if (random() % 2) again.global = !again.global;
                held.add_mark(again);
            } else if (kind == 1 && held.count() > 1) {
                // An edit that would make one mark equal to another.
                const int a = std::uniform_int_distribution<int>(0, held.count() - 1)(random);
                const int b = std::uniform_int_distribution<int>(0, held.count() - 1)(random);
                held.set_mark(a, held.marks[static_cast<std::size_t>(b)]);
            } else {
                held.add_mark(gps::Mark(random_position(random), random_text(random), random_text(random), true, false,
                                        random_icon(random)));
            }
        }
        const std::wstring path = dir.wfile("marks.kmz");
        const std::string first = written(path, held.marks);
        gps::Marks read;
        gps::KmlSource source;
        ASSERT_TRUE(gps::GoogleEarthKMZ(path).read_marks(read, &source));
        ASSERT_EQ(read.count(), held.count());
        for (int i = 0; i < held.count(); ++i) {
            const gps::Mark& a = held.marks[static_cast<std::size_t>(i)];
            const gps::Mark& b = read.marks[static_cast<std::size_t>(i)];
            EXPECT_EQ(b.name.utf8(), a.name.utf8()) << "mark " << i;
            EXPECT_EQ(b.comment.utf8(), a.comment.utf8()) << "mark " << i;
            EXPECT_EQ(b.icon, a.icon) << "mark " << i << ": " << a.icon.type << " '" << a.icon.name << "', read "
                                      << b.icon.type << " '" << b.icon.name << "'";
            EXPECT_EQ(b.position.longitude, a.position.longitude) << "mark " << i;
            EXPECT_EQ(b.position.latitude, a.position.latitude) << "mark " << i;
            EXPECT_EQ(b, a) << "mark " << i;
        }
        EXPECT_TRUE(gps::written_alike(read.marks, source));
        EXPECT_EQ(written(dir.wfile("again.kmz"), read.marks), first);
    }
}
