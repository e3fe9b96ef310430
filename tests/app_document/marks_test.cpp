// The program's marks: where each mark is written, how the destination is
// kept valid when marks change, and marks files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "gps/archive/kml.h"
#include "gps/archive/zip.h"
#include "gps/storage/storage_log.h"
#include "tests/app_document/app_folder.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/disk_faults.h"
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

// No name is left to move it to: the folder already holds a copy numbered
// past what the program counts to (2^62).
TEST(MarksFiles, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
    AppFolder app;
    std::filesystem::create_directories(app / "docs");
    const std::string damaged = "garbage";
    wrtest::write_file(app.docs("marks.kmz"), damaged);
    wrtest::write_file(app.docs("marks.kmz.bad"), "older");
    wrtest::write_file(app.docs("marks.kmz.bad.4611686018427387904"), "older");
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

// The forms of Placemark other programs write, in one marks.kmz: each becomes
// what it is (a mark, with its own icon or the pushpin; a track; nothing,
// counted in one line of the log), and the file is kept as it was beside
// itself before the program first writes over it; never again after that.
TEST(MarksFiles, EveryFormOfPlacemarkIsReadAndTheFileIsKeptBeforeItIsWrittenOver) {
    struct Form {
        const char* what;
        std::string kml;
        const wchar_t* becomes;  // the mark's icon; "track" or "" for no mark
    };
    const std::string point = "<Point><coordinates>4.35,50.85,0</coordinates></Point>";
    const Form forms[] = {
        {"the program's own form",
         "<Placemark><description></description><name>own</name><Style id=\"tree.1\"><IconStyle><Icon>"
         "<href>root://icons/palette-2.png</href><x>128</x><y>224</y><w>32</w><h>32</h></Icon></IconStyle>"
         "</Style><Point><coordinates>4.1,50.1,0</coordinates></Point></Placemark>",
         L"tree"},
        {"a shared style", "<Placemark><name>shared</name><styleUrl>#s</styleUrl>" + point + "</Placemark>",
         L"pushpin"},
        {"no style", "<Placemark><name>plain</name>" + point + "</Placemark>", L"pushpin"},
        {"an icon of its own without a cell",
         "<Placemark><name>inline</name><Style><IconStyle><Icon><href>http://x.invalid/i.png</href></Icon>"
         "</IconStyle></Style><Point><coordinates>4.2,50.2</coordinates></Point></Placemark>",
         L""},
        {"in nested Folders",
         "<Folder><name>f</name><Folder><Placemark><name>folded</name>" + point + "</Placemark></Folder></Folder>",
         L"pushpin"},
        {"a line only",
         "<Placemark><name>line</name><LineString><coordinates>1,2 3,4</coordinates></LineString>"
         "</Placemark>",
         L"track"},
        {"a polygon",
         "<Placemark><name>area</name><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2 3,4 1,2"
         "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>",
         nullptr},
        {"a point without coordinates", "<Placemark><name>nowhere</name><Point/></Placemark>", nullptr},
    };
    std::string doc =
        "<?xml version='1.0' encoding='UTF-8'?><kml xmlns='http://www.opengis.net/kml/2.2'><Document>"
        "<Style id='s'><IconStyle><Icon><href>http://x.invalid/s.png</href></Icon></IconStyle></Style>";
    for (const Form& f : forms) doc += f.kml;
    doc += "</Document></kml>";

    AppFolder app;
    std::filesystem::create_directories(app / "docs");
    {
        const std::string path = app.docs("marks.kmz");
        ZipWriter zip(std::wstring(path.begin(), path.end()));
        ASSERT_TRUE(zip.add_data(L"doc.kml", doc.data(), doc.size()) && zip.close());
    }
    const std::string original = wrtest::read_file(app.docs("marks.kmz"));
    std::vector<std::wstring> log;
    gps::set_storage_log_hook([&log](const std::wstring& line) { log.push_back(line); });
    {
        Document doc_;
        std::map<std::wstring, gps::IconId> read;
        for (const gps::Mark& m : doc_.marks()->marks) read[m.name.wide()] = m.icon;
        for (const Form& f : forms) {
            // The Placemark's name (the last one in the text: a Folder's comes first).
            const std::size_t a = f.kml.rfind("<name>") + 6;
            const std::string n = f.kml.substr(a, f.kml.find("</name>", a) - a);
            const std::wstring name(n.begin(), n.end());
            const bool mark = f.becomes && std::wstring(f.becomes) != L"track";
            ASSERT_EQ(read.count(name), mark ? 1u : 0u) << f.what;
            if (mark) {
                EXPECT_EQ(read[name], *f.becomes ? gps::IconId(1, f.becomes) : gps::IconId()) << f.what;
            }
        }
        EXPECT_EQ(read.size(), 5u);
        // Nothing is written while nothing changed.
        doc_.notify_views(Hint::of(Hint::kMarks));
        EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz")), original);
        EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.original")));
        doc_.marks()->add_mark(mark(L"new", 5, 6));
        doc_.notify_views(Hint::of(Hint::kMarks));
        doc_.marks()->add_mark(mark(L"newer", 7, 8));
        doc_.notify_views(Hint::of(Hint::kMarks));
    }
    gps::set_storage_log_hook(nullptr);
    const auto unread = std::count_if(log.begin(), log.end(), [](const std::wstring& line) {
        return line.find(L"2 placemarks not read") != std::wstring::npos &&
               line.find(L"marks.kmz") != std::wstring::npos;
    });
    EXPECT_EQ(unread, 1) << "one line, naming the file";
    EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz.original")), original);
    EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.original.2"))) << "kept once";
    {
        // A save that fails makes no second copy; a file put in the place
        // of the one written (by another program, during the run) is kept
        // before it is written over, beside the first copy.
        Document doc_;
        {
            wrtest::FullDisk full;
            doc_.marks()->add_mark(mark(L"lost for now", 1, 1));
            doc_.notify_views(Hint::of(Hint::kMarks));
        }
        doc_.marks()->add_mark(mark(L"saved", 2, 2));
        doc_.notify_views(Hint::of(Hint::kMarks));
        EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.original.2")));
        const std::string replaced = app.docs("marks.kmz.replaced");
        wrtest::write_file(replaced, original);
        std::filesystem::rename(replaced, app.docs("marks.kmz"));
        doc_.marks()->remove_mark(doc_.marks()->count() - 1);
        doc_.notify_views(Hint::of(Hint::kMarks));
        EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz.original.2")), original);
    }
    EXPECT_EQ(names_in(app.docs("marks.kmz")),
              (std::vector<std::wstring>{L"own", L"shared", L"plain", L"inline", L"folded", L"new", L"newer",
                                         L"lost for now"}));

    // The program's own file is written over without a copy.
    std::filesystem::remove(app.docs("marks.kmz.original"));
    std::filesystem::remove(app.docs("marks.kmz.original.2"));
    {
        Document doc_;
        doc_.marks()->add_mark(mark(L"newest", 9, 9));
        doc_.notify_views(Hint::of(Hint::kMarks));
    }
    EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.original")));
    EXPECT_EQ(names_in(app.docs("marks.kmz")).size(), 9u);
    // Open track... of such a file (in a program of its own) lists all its
    // marks, as the track's.
    AppFolder other;
    const std::string trip = other.file("trip.kmz");
    wrtest::write_file(trip, original);
    Document doc_;
    doc_.set_track(std::wstring(trip.begin(), trip.end()), false);
    EXPECT_EQ(doc_.marks()->count(), 5);
    for (const gps::Mark& m : doc_.marks()->marks) EXPECT_FALSE(m.global);
}

// A save that finds no memory fails as a failed write does: the old file
// stays byte for byte, no temporary file is left beside it, the user is told
// (once, until a save of it works again), and the program goes on; the next
// save with memory writes it whole.
TEST(SavesWithoutMemory, FailAsAFailedWriteDoesAndTheProgramGoesOn) {
    struct Case {
        const char* what;
        std::string file;  // in the program folder
        bool global;       // the marks of marks.kmz, else those of the track
        // The change saved: a new mark, else a destination whose name alone
        // is more than the allocations allowed.
        bool destination;
    };
    const Case cases[] = {
        {"marks", "docs/marks.kmz", true, false},
        {"a track's marks", "track/marks.kml", false, false},
        {"settings", "settings.ini", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        Document doc;
        std::vector<std::wstring> told;
        doc.set_not_saved_listener([&told](const std::wstring& path) { told.push_back(path); });
        for (int i = 0; i < 5000; ++i)
            doc.marks()->add_mark(mark(L"mark " + std::to_wstring(i), i * 1e-4, 1, c.global));
        doc.notify_views(Hint::of(Hint::kMarks));
        doc.marks()->marks.reserve(5010);
        // Made before memory runs short: only the saves are to find none.
        std::vector<gps::Mark> changes;
        for (int n = 0; n < 3; ++n)
            changes.push_back(c.destination ? mark(std::wstring(200000, L'd') + std::to_wstring(n), 1, 2)
                                            : mark(L"added " + std::to_wstring(n), 9, n, c.global));
        const auto change = [&doc, &c](const gps::Mark& m) {
            if (c.destination) {
                doc.settings().set_direction(m);
            } else {
                doc.marks()->add_mark(m);
                doc.notify_views(Hint::of(Hint::kMarks));
            }
        };
        const std::string path = app.file(c.file);
        const std::string before = wrtest::read_file(path);
        ASSERT_FALSE(before.empty());
        {
            wrtest::AllocationsOver limit(32 << 10);
            change(changes[0]);
            change(changes[1]);
        }
        EXPECT_EQ(wrtest::read_file(path), before);
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".wrtmp-"), std::string::npos) << e.path();
        ASSERT_EQ(told.size(), 1u) << "told once";
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_NE(told[0].find(std::wstring(name.begin(), name.end())), std::wstring::npos);
        // With memory again the next change is saved, and read back.
        change(changes[2]);
        EXPECT_NE(wrtest::read_file(path), before);
        if (!c.destination) {
            EXPECT_EQ(names_in(path).size(), 5003u);
        }
        EXPECT_EQ(told.size(), 1u);
    }
}

// One set of limits both ways: marks at a limit are written and read back
// whole; one more is refused before it is taken (limit_passed_by, which the
// dialogs ask), and a list that holds it all the same is not written: the
// file stays as it was and reads back whole.
TEST(MarksLimits, AtTheEdgeTheFileReadsBackWholeAndOneMoreIsRefused) {
    const std::wstring full(gps::kMaxKmlText, L'n');  // one text as long as a text may be
    struct Case {
        const char* what;
        std::function<void(std::vector<gps::Mark>&)> at_limit;
        gps::Mark one_more;
        gps::MarksLimit passed;
    };
    const Case cases[] = {
        {"the count",
         [](std::vector<gps::Mark>& m) {
             for (std::size_t i = 0; i < gps::kMaxKmlMarks; ++i) m.push_back(wrtest::archive_mark(static_cast<int>(i)));
         },
         mark(L"one more", 1, 1), gps::MarksLimit::kCount},
        {"the texts together",
         [&full](std::vector<gps::Mark>& m) {
             // 4 x 16 MiB: the 64 MiB a file's marks may hold.
             m.push_back(gps::Mark(gps::GPSPoint(1, 1), full, full, true, false, gps::IconId()));
             m.push_back(gps::Mark(gps::GPSPoint(2, 2), full, full, true, false, gps::IconId()));
         },
         mark(L"x", 1, 1), gps::MarksLimit::kTexts},
        {"one text", [](std::vector<gps::Mark>&) {},
         gps::Mark(gps::GPSPoint(1, 1), full + L"n", L"", true, false, gps::IconId()), gps::MarksLimit::kText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        std::vector<gps::Mark> made;
        c.at_limit(made);
        const std::size_t n = made.size();
        {
            Document doc;
            doc.marks()->add_marks(std::move(made));
            doc.notify_views(Hint::of(Hint::kMarks));
            ASSERT_EQ(doc.marks()->count(), static_cast<int>(n));
        }
        const std::string bytes = wrtest::read_file(app.docs("marks.kmz"));
        Document doc;
        ASSERT_EQ(doc.marks()->count(), static_cast<int>(n)) << "read back whole";
        EXPECT_FALSE(std::filesystem::exists(app.docs("marks.kmz.bad")));
        EXPECT_EQ(gps::limit_passed_by(doc.marks()->marks, c.one_more), c.passed);
        // A mark of the track's file is not counted with them.
        gps::Mark track_mark = c.one_more;
        track_mark.global = false;
        EXPECT_EQ(gps::limit_passed_by(doc.marks()->marks, track_mark),
                  c.passed == gps::MarksLimit::kText ? c.passed : gps::MarksLimit::kNone);
        std::vector<std::wstring> told;
        doc.set_not_saved_listener([&told](const std::wstring& path) { told.push_back(path); });
        doc.marks()->add_mark(c.one_more);
        doc.notify_views(Hint::of(Hint::kMarks));
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz")), bytes) << "not written past the limit";
    }
}

namespace {

// The copies of a marks file kept beside it (".original", ".original.N").
std::vector<std::string> copies_beside(const std::string& file) {
    std::vector<std::string> copies;
    const std::filesystem::path path(file);
    const std::string kept = path.filename().string() + ".original";
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
        if (e.path().filename().string().rfind(kept, 0) == 0) copies.push_back(e.path().filename().string());
    std::sort(copies.begin(), copies.end());
    return copies;
}

gps::Mark texts_mark(const std::wstring& name, const std::wstring& comment, int run, bool global) {
    return gps::Mark(gps::GPSPoint(run, run), name, comment, global, false, gps::IconTable::pushpin());
}

}  // namespace

// Marks the program itself makes, of every text a dialog, a paste or a text
// event can bring, saved and started again five times: the program's own
// files are never kept aside as another program's, and every mark is there.
TEST(MarksFiles, TheProgramsOwnFilesAreNeverKeptAside) {
    struct Case {
        const char* what;
        // What one run does to the marks of one file (global or the track's).
        std::function<void(gps::Marks&, int run, bool global)> change;
    };
    const Case cases[] = {
        {"a name of one space", [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L" ", L"", run, g)); }},
        {"a comment of spaces", [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"a", L"   ", run, g)); }},
        {"a name of white space",
         [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"\t\r\n", L"", run, g)); }},
        {"a carriage return in a name",
         [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"a\rb", L"", run, g)); }},
        {"line ends in a comment",
         [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"a", L"one\r\ntwo\rthree\n", run, g)); }},
        {"spaces around a name",
         [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"  a  ", L"\tb\t", run, g)); }},
        {"characters a file cannot carry",
         [](gps::Marks& m, int run, bool g) { m.add_mark(texts_mark(L"a\x01\uFFFE", L"\x1b", run, g)); }},
        {"an edit that makes a mark equal to another",
         [](gps::Marks& m, int run, bool g) {
             m.add_mark(texts_mark(L"one", L"", run, g));
             m.add_mark(texts_mark(L"two", L"", run, g));
             m.set_mark(m.count() - 1, texts_mark(L"one", L"", run, g));
         }},
    };
    for (const Case& c : cases) {
        for (const bool global : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (global ? " (marks.kmz)" : " (the track's marks)"));
            AppFolder app;
            const std::string file = global ? app.docs("marks.kmz") : app.file("track/marks.kml");
            int held = 0;
            for (int run = 1; run <= 5; ++run) {
                Document doc;
                ASSERT_EQ(doc.marks()->count(), held) << "run " << run;
                c.change(*doc.marks(), run, global);
                held = doc.marks()->count();
                doc.notify_views(Hint::of(Hint::kMarks));
            }
            EXPECT_EQ(copies_beside(file), std::vector<std::string>{});
            EXPECT_EQ(static_cast<int>(names_in(file).size()), held);
        }
    }
}

// Another program's marks.kmz, in forms that the program writes otherwise:
// kept as it was once, before the first save; after that the file is the
// program's own, and five more starts keep no other copy.
TEST(MarksFiles, AnotherProgramsFileIsKeptOnceAndOnlyOnce) {
    const struct {
        const char* what;
        std::string placemarks;
        std::size_t marks;  // read from it
    } cases[] = {
        {"a reference to a carriage return",
         "<Placemark><name>a&#13;&#10;b</name><Point><coordinates>4.35,50.85,0</coordinates></Point></Placemark>", 1},
        {"a name of spaces in CDATA",
         "<Placemark><name><![CDATA[   ]]></name><Point><coordinates>4.35,50.85</coordinates></Point></Placemark>", 1},
        {"two marks that differ past six decimals",
         "<Placemark><name>p</name><Point><coordinates>4.3500001,50.85</coordinates></Point></Placemark>"
         "<Placemark><name>p</name><Point><coordinates>4.3500002,50.85</coordinates></Point></Placemark>",
         1},
        {"a coordinate that overflows",
         "<Placemark><name>far</name><Point><coordinates>1e999,50.85</coordinates></Point></Placemark>"
         "<Placemark><name>here</name><Point><coordinates>4.35,50.85</coordinates></Point></Placemark>",
         1},
        {"a latitude past the pole",
         "<Placemark><name>own</name><Style><IconStyle><Icon/></IconStyle></Style><Point>"
         "<coordinates>4.35,95.5</coordinates></Point></Placemark>",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        std::filesystem::create_directories(app / "docs");
        const std::string doc = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" +
                                c.placemarks + "</Document></kml>";
        const std::string path = app.docs("marks.kmz");
        {
            ZipWriter zip(std::wstring(path.begin(), path.end()));
            ASSERT_TRUE(zip.add_data(L"doc.kml", doc.data(), doc.size()) && zip.close());
        }
        const std::string original = wrtest::read_file(path);
        for (int run = 1; run <= 5; ++run) {
            Document d;
            ASSERT_EQ(d.marks()->count(), static_cast<int>(c.marks) + run - 1) << "run " << run;
            d.marks()->add_mark(mark(L"new " + std::to_wstring(run), run, run));
            d.notify_views(Hint::of(Hint::kMarks));
        }
        EXPECT_EQ(copies_beside(path), std::vector<std::string>{"marks.kmz.original"});
        EXPECT_EQ(wrtest::read_file(app.docs("marks.kmz.original")), original);
        EXPECT_EQ(names_in(path).size(), c.marks + 5);
    }
}

// However many copies a marks file has beside it (a user who copies it in
// from another program every day), the next copy takes the number after
// the highest, and the save is made. So do the copies of a file that cannot
// be read.
TEST(MarksFiles, NoNumberOfCopiesStopsASave) {
    const struct {
        const char* what;
        std::string file;    // marks.kmz's bytes
        const char* suffix;  // of its copies
        const char* next;    // the copy made now
        std::size_t read;    // marks read from it
    } cases[] = {
        {"another program's file", "", ".original", ".original.251", 1},
        {"a file that cannot be read", "not an archive", ".bad", ".bad.251", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        std::filesystem::create_directories(app / "docs");
        const std::string path = app.docs("marks.kmz");
        std::string bytes = c.file;
        if (bytes.empty()) {
            const std::string doc =
                "<kml><Document><Placemark><name>theirs</name><Point><coordinates>1,2</coordinates></Point>"
                "</Placemark></Document></kml>";
            ZipWriter zip(std::wstring(path.begin(), path.end()));
            ASSERT_TRUE(zip.add_data(L"doc.kml", doc.data(), doc.size()) && zip.close());
            bytes = wrtest::read_file(path);
        }
        wrtest::write_file(path, bytes);
        wrtest::write_file(path + c.suffix, "older");
        for (int n = 2; n <= 100; ++n) wrtest::write_file(path + c.suffix + "." + std::to_string(n), "older");
        wrtest::write_file(path + c.suffix + ".250", "older");  // numbers need not follow each other
        wrtest::write_file(path + c.suffix + ".12x", "older");  // nor is every name like them a copy
        {
            Document doc;
            ASSERT_EQ(doc.marks()->count(), static_cast<int>(c.read));
            doc.marks()->add_mark(mark(L"new", 5, 6));
            doc.notify_views(Hint::of(Hint::kMarks));
        }
        EXPECT_EQ(wrtest::read_file(path + c.next), bytes);
        EXPECT_EQ(names_in(path).size(), c.read + 1);
        EXPECT_EQ(names_in(path).back(), L"new");
    }
}
