// The program's marks: where each mark is written, how the destination is
// kept valid when marks change, and marks files that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "gps/archive/kml.h"
#include "tests/app_document/app_folder.h"
#include "tests/support/repeated_zip.h"

namespace {

using wrtest::AppFolder;

gps::Mark mark(const std::wstring& name, double lat, double lon, bool global = true, bool invariable = false) {
    return gps::Mark(gps::GPSPoint(lon, lat), name, L"", global, invariable, gps::IconId(1, L"flag"));
}

std::vector<std::wstring> names_in(const std::string& archive) {
    gps::Marks marks;
    gps::GoogleEarthKMZ(std::wstring(archive.begin(), archive.end())).read_marks(marks);
    std::vector<std::wstring> names;
    for (const gps::Mark& m : marks.marks) names.push_back(m.name.wide());
    return names;
}

TEST(MarksDestination, KeptMovedOrClearedWhenMarksChange) {
    struct Case {
        const char* what;
        gps::Mark destination;
        gps::Mark expected;
        double height = 0.0;  // of the destination
    } cases[] = {
        {"an equal mark exists", mark(L"a", 10, 20), mark(L"a", 10, 20)},
        {"flags do not count", mark(L"a", 10, 20, false, true), mark(L"a", 10, 20, false, true)},
        {"renamed at the same place: the first mark there", mark(L"old name", 30, 40), mark(L"b", 30, 40)},
        {"height differs: still the same place", mark(L"b", 30, 40), mark(L"b", 30, 40), 7.0},
        {"nothing left at its place", mark(L"gone", 1, 2), gps::Mark()},
        {"no destination stays none", gps::Mark(), gps::Mark()},
    };
    for (Case& c : cases) {
        c.destination.position.height = c.height;
        AppFolder app;
        Document doc;
        doc.marks()->add_mark(mark(L"a", 10, 20));
        doc.marks()->add_mark(mark(L"b", 30, 40));
        doc.marks()->add_mark(mark(L"c", 30, 40));
        doc.settings().set_direction(c.destination);
        doc.notify_views(Hint::of(Hint::kMarks));
        const gps::Mark d = doc.settings().get_direction();
        EXPECT_EQ(d, c.expected) << c.what;
        Settings reread;  // and settings.ini says so
        EXPECT_EQ(reread.direction.name, c.expected.name) << c.what;
    }
}

TEST(MarksFiles, EachMarkGoesToTheFileOfItsOwner) {
    AppFolder app;
    Document doc;
    doc.marks()->add_mark(mark(L"global", 1, 1));
    doc.marks()->add_mark(mark(L"current", 2, 2, false, false));
    doc.marks()->add_mark(mark(L"background", 3, 3, false, true));
    doc.notify_views(Hint::of(Hint::kMarks));
    EXPECT_EQ(names_in(app.docs("marks.kmz")), std::vector<std::wstring>{L"global"});
    // A track never saved anywhere keeps its marks all the same: it is
    // resumed from its folder at the next start.
    EXPECT_EQ(names_in(app.file("track/marks.kml")), std::vector<std::wstring>{L"current"});
    EXPECT_FALSE(std::filesystem::exists(app / "track_bkgr/marks.kml")) << "no background track";
    doc.settings().track = L"%app_path%/saved.kmz";
    doc.settings().background_track = L"%app_path%/other.kmz";
    doc.notify_views(Hint::of(Hint::kMarks));
    EXPECT_EQ(names_in(app.file("track/marks.kml")), std::vector<std::wstring>{L"current"});
    EXPECT_EQ(names_in(app.file("track_bkgr/marks.kml")), std::vector<std::wstring>{L"background"});
}

// Marks made while recording a track that was never saved come back with the
// track after a restart, go into its export, and leave with it when a new
// track is started without saving.
TEST(MarksFiles, AnUnsavedTracksMarksSurviveARestartAndLeaveWithTheTrack) {
    AppFolder app;
    {
        Document doc;
        ASSERT_TRUE(doc.settings().get_track().empty());
        doc.marks()->add_mark(mark(L"camp", 2, 2, false, false));
        doc.notify_views(Hint::of(Hint::kMarks));
    }
    {
        Document doc;
        ASSERT_EQ(doc.marks()->count(), 1);
        EXPECT_EQ(doc.marks()->marks[0].name, L"camp");
        EXPECT_FALSE(doc.marks()->marks[0].global);
        const std::string archive = app.file("trip.kmz");
        ASSERT_TRUE(doc.track()->export_kmz(std::wstring(archive.begin(), archive.end())));
        EXPECT_EQ(names_in(archive), std::vector<std::wstring>{L"camp"});
        doc.set_track(L"", false);  // a new track, the old one discarded
        EXPECT_EQ(doc.marks()->count(), 0);
    }
    Document doc;
    EXPECT_EQ(doc.marks()->count(), 0);
    EXPECT_TRUE(names_in(app.file("track/marks.kml")).empty());
}

TEST(MarksFiles, ADamagedMarksFileIsKeptByteForByte) {
    AppFolder app;
    std::filesystem::create_directories(app / "docs");
    const char bytes[] = "PK\x03\x04 not really a zip \0\x01";
    const std::string damaged(bytes, sizeof bytes - 1);
    wrtest::write_file(app.docs("marks.kmz"), damaged);
    {
        Document doc;
        doc.marks()->add_mark(mark(L"new", 5, 6));
        doc.notify_views(Hint::of(Hint::kMarks));
    }
    EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz.bad")), damaged);
    EXPECT_EQ(names_in(app.docs("marks.kmz")), std::vector<std::wstring>{L"new"});
}

TEST(MarksFiles, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
    AppFolder app;
    std::filesystem::create_directories(app / "docs");
    const std::string damaged = "garbage";
    wrtest::write_file(app.docs("marks.kmz"), damaged);
    wrtest::write_file(app.docs("marks.kmz.bad"), "older");
    for (int n = 2; n <= 100; ++n) wrtest::write_file(app.docs("marks.kmz.bad." + std::to_string(n)), "older");
    {
        Document doc;
        doc.marks()->add_mark(mark(L"new", 5, 6));
        doc.notify_views(Hint::of(Hint::kMarks));
    }
    EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz")), damaged);
}

// More marks than a document held in memory whole could carry (320,000
// marks, 8.3 million elements): read whole, and the file left as it was.
TEST(MarksFiles, ABigValidFileIsReadWholeAndKept) {
    AppFolder app;
    std::filesystem::create_directories(app / "docs");
    const int n = 320000;
    ASSERT_TRUE(wrtest::write_marks_archive(app.docs("marks.kmz"), n));
    const std::string bytes = wrtest::read_file(app.docs("marks.kmz"));
    {
        Document doc;
        ASSERT_EQ(doc.marks()->count(), n);
        EXPECT_EQ(doc.marks()->marks[12345], wrtest::archive_mark(12345));
        doc.notify_views(Hint::of(Hint::kMarks));
    }
    EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.bad")));
    EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz")), bytes) << "nothing changed, nothing written";
}

TEST(MarksFiles, AnEmptySetIsAValidFileAndReadsBackEmpty) {
    AppFolder app;
    { Document doc; }
    ASSERT_TRUE(std::filesystem::exists(app.docs("marks.kmz")));
    { Document doc; }
    EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.bad")));
}

}  // namespace
