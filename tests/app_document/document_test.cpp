// The Document: what reaches the listeners of its GPS group (state gate,
// filter, hold-back while the track storage is closed, zero positions), the
// order of its views, the flushes that bound what a kill can lose, and files
// whose loading finds no memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "platform/core/clock.h"
#include "tests/app_document/app_folder.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/repeated_zip.h"

namespace {

using wrtest::AppFolder;
using wrtest::walking_fix;

// Attaches itself to the group when it is built and keeps every fix that reaches the group's
// listeners, in order of arrival.
class Collector : public gps::Control {
public:
    explicit Collector(gps::ControlGroup* group) : gps::Control(group) {}
    void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override { fixes.push_back(p); }
    std::vector<gps::GPSPoint> fixes;
};

// Joins the document's views when it is built and logs its name only for hints that carry measure.
// The log is held by reference, so it must outlive the view.
class RecordingView : public liba::Document<Document, Hint>::View {
public:
    RecordingView(Document& document, std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {
        document.attach_view(this);
    }
    void update(const Hint& h) override {
        if (h.measure) log_.push_back(name_);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// A file that cannot be stat'ed gives -1, which tells a missing file apart from an empty one,
// whose size is 0.
long disk_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(DocumentGroup, OnlyPositionFixesPassTheFilterAndZeroCoordinatesAreDropped) {
    AppFolder app;
    Document doc;
    Collector collector(&doc.group());
    wrtest::StateDriver driver;
    // Without a position the fix does not even reach the filter, so nothing is pending in it.
    driver.state = gps::NO_POSITION;
    doc.group().on_position(&driver, walking_fix(0), liba::DateTime());
    EXPECT_EQ(doc.group().filter().pending(), 0u) << "not even filtered without a position";
    driver.state = gps::POSITION;
    // Along the equator: the fix of second 5 lies at latitude exactly 0.0.
    for (int s = 1; s <= 9; ++s) doc.group().on_position(&driver, walking_fix(s, -5e-5, 4.347), liba::DateTime());
    // The filter judges each fix when the next arrives: fixes 1..8 passed it.
    ASSERT_EQ(collector.fixes.size(), 7u);
    // Of the eight fixes the filter passed, the one at latitude 0.0 is dropped, which leaves
    // seven.
    for (const gps::GPSPoint& p : collector.fixes) EXPECT_NE(p.latitude, 0.0);
    // Index 3 holds second 4 and index 4 holds second 6, so second 5 was dropped and the rest
    // closed up around it.
    EXPECT_DOUBLE_EQ(collector.fixes[3].latitude, walking_fix(4, -5e-5).latitude);
    EXPECT_DOUBLE_EQ(collector.fixes[4].latitude, walking_fix(6, -5e-5).latitude);
}

TEST(DocumentGroup, FixesWaitWhileTheTrackStorageIsClosedAndArriveInOrder) {
    AppFolder app;
    Document doc;
    Collector collector(&doc.group());
    wrtest::StateDriver driver;
    // While the storage is closed, the fixes of seconds 0 to 5 are held back instead of reaching
    // the listeners.
    doc.track()->storage()->close_files();
    ASSERT_TRUE(doc.track()->is_storage_closed());
    for (int s = 0; s < 6; ++s) doc.group().on_position(&driver, walking_fix(s), liba::DateTime());
    EXPECT_TRUE(collector.fixes.empty());
    doc.track()->storage()->open_files();
    // Reopening alone releases nothing. The next fix lets the six held ones through, in their
    // order, while fix 6 itself has not arrived yet.
    doc.group().on_position(&driver, walking_fix(6), liba::DateTime());
    ASSERT_EQ(collector.fixes.size(), 6u);
    for (int s = 0; s < 6; ++s) EXPECT_DOUBLE_EQ(collector.fixes[s].latitude, walking_fix(s).latitude) << s;
}

TEST(DocumentViews, HintsReachTheViewsInAttachOrder) {
    AppFolder app;
    // A background track path in the settings is what makes the document load a background track.
    wrtest::write_file(app / "settings.ini",
                       "<Settings><Preference track=\"\" background_track=\"%app_path%/old.kmz\"/></Settings>");
    Document doc;
    ASSERT_NE(doc.track_background(), nullptr);
    const std::vector<liba::Document<Document, Hint>::View*> start = {doc.marks(), doc.track(), doc.track_background()};
    EXPECT_EQ(doc.views(), start);
    std::vector<std::string> log;
    RecordingView first(doc, log, "first");
    RecordingView second(doc, log, "second");
    // Replacing the track removes the old track view and attaches the new one after first and
    // second.
    doc.set_track(L"", false);  // a replaced track joins at the end
    EXPECT_EQ(doc.views().back(), doc.track());
    doc.notify_views(Hint::of(Hint::kMeasure));
    // Only the two recording views log for a measure hint, and they log in the order they were
    // attached.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(DocumentViews, WithoutABackgroundPathThereIsNoBackgroundTrack) {
    AppFolder app;
    Document doc;
    EXPECT_EQ(doc.track_background(), nullptr);
    // With no background track, only the marks and track views are attached.
    EXPECT_EQ(doc.views().size(), 2u);
    EXPECT_EQ(doc.get_marks(), doc.marks());
    EXPECT_EQ(Document::get_title(), L"Wayrune v1.11");
}

TEST(DocumentDriver, HandOverDeletesOnlyADriverThatIsReplaced) {
    struct CountedDriver : wrtest::StateDriver {
        // Counts its own destruction through the shared counter, so the test sees exactly when the
        // document deletes a driver.
        explicit CountedDriver(int& ended) : ended_(ended) {}
        ~CountedDriver() override { ++ended_; }
        int& ended_;
    };
    AppFolder app;
    int ended = 0;
    {
        Document doc;
        auto* first = new CountedDriver(ended);
        doc.set_driver(std::unique_ptr<gps::Driver>(first));
        std::unique_ptr<gps::Driver> taken = doc.take_driver();
        EXPECT_EQ(doc.driver(), nullptr);
        // Handing back the same driver that was taken does not delete it.
        doc.set_driver(std::move(taken));  // the scanner hands the same one back
        EXPECT_EQ(doc.driver(), first);
        // Setting the pointer it already holds, even inside a new unique_ptr, leaves the one
        // driver alive and not deleted.
        doc.set_driver(std::unique_ptr<gps::Driver>(first));  // again, while held
        EXPECT_EQ(ended, 0);
        // A different driver replaces the first, and the first is deleted.
        doc.set_driver(std::make_unique<CountedDriver>(ended));
        EXPECT_EQ(ended, 1);
    }
    // The end of the document deletes the second driver.
    EXPECT_EQ(ended, 2);
}

// A file's identity and content: a safe save puts a new file (a new inode)
// in place, so an unchanged identity means the file was not written.
struct FileState {
    // A missing file gives inode 0 and empty bytes. The test asserts that all files are non-empty
    // beforehand, so a missing file can never compare equal.
    ino_t inode = 0;
    std::string bytes;
    bool operator==(const FileState& o) const { return inode == o.inode && bytes == o.bytes; }
};

FileState state_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileState();
    return FileState{st.st_ino, wrtest::read_file(path)};
}

// Each case uses a fresh folder. A first Document writes all four files and ends, then a second
// one applies the change and ends. Only the file named by the case may get a new inode or new
// bytes.
TEST(DocumentFiles, AStartThatChangesNothingWritesNothingAndEveryChangeIsWritten) {
    const gps::Mark global(gps::GPSPoint(4.35, 50.85), L"home", L"", true, false, gps::IconId(1, L"flag"));
    const gps::Mark current(gps::GPSPoint(4.36, 50.86), L"walk", L"", false, false, gps::IconId(1, L"flag"));
    struct Case {
        const char* what;
        const char* file;  // the one file the change rewrites
        std::function<void(Document&, const AppFolder&)> change;
    } cases[] = {
        {"nothing changes", nullptr, [](Document&, const AppFolder&) {}},
        {"the same values set again", nullptr,
         [](Document& doc, const AppFolder&) {
             // Setting values that are already there, and a marks hint with no change, must not
             // rewrite any file.
             doc.settings().set_max_speed(doc.settings().max_speed);
             doc.settings().set_last_position(doc.settings().get_last_position());
             doc.notify_views(Hint::of(Hint::kMarks));
         }},
        {"a setting", "settings.ini", [](Document& doc, const AppFolder&) { doc.settings().set_max_speed(300); }},
        {"a setting file moved away while running", "settings.ini",
         [](Document& doc, const AppFolder& app) {
             // With settings.ini renamed away, even an unchanged value makes the document write
             // settings.ini again at its path.
             std::filesystem::rename(app / "settings.ini", app / "moved.ini");
             doc.settings().set_max_speed(doc.settings().max_speed);
         }},
        {"the last position", "settings_tmp.ini",
         [](Document& doc, const AppFolder&) { doc.settings().set_last_position(gps::GPSPoint(5.0, 51.0)); }},
        {"a global mark", "docs/marks.kmz",
         [](Document& doc, const AppFolder&) {
             // A mark added with its fourth argument true goes to docs/marks.kmz.
             doc.marks()->add_mark(gps::Mark(gps::GPSPoint(1, 2), L"new", L"", true, false, gps::IconId()));
             doc.notify_views(Hint::of(Hint::kMarks));
         }},
        {"a mark renamed", "track/marks.kml",
         [](Document& doc, const AppFolder&) {
             // Renaming the mark walk, which has its fourth argument false, rewrites only
             // track/marks.kml.
             for (gps::Mark& m : doc.marks()->marks)
                 if (m.name == L"walk") m.name = L"stroll";
             doc.notify_views(Hint::of(Hint::kMarks));
         }},
    };
    const char* files[] = {"settings.ini", "settings_tmp.ini", "docs/marks.kmz", "track/marks.kml"};
    for (const Case& c : cases) {
        AppFolder app;
        {
            Document doc;
            doc.settings().set_track(L"%app_path%/saved.kmz");
            doc.settings().set_last_position(gps::GPSPoint(4.0, 50.0));
            doc.marks()->add_mark(global);
            doc.marks()->add_mark(current);
            doc.notify_views(Hint::of(Hint::kMarks));
        }
        std::map<std::string, FileState> before;
        for (const char* f : files) {
            before[f] = state_of(app.file(f));
            // The first Document has ended at this point, and every file must already exist with
            // content.
            ASSERT_FALSE(before[f].bytes.empty()) << f;
        }
        {
            Document doc;
            ASSERT_EQ(doc.marks()->count(), 2) << c.what;
            c.change(doc, app);
        }
        for (const char* f : files) {
            const bool written = c.file && std::string(f) == c.file;
            EXPECT_EQ(state_of(app.file(f)) == before[f], !written) << c.what << ": " << f;
        }
    }
}

TEST(DocumentTrack, SettingATrackSwitchesLoggingOffAndSaves) {
    AppFolder app;
    Document doc;
    doc.set_track_logging(true);
    EXPECT_TRUE(doc.settings().track_logging);
    std::filesystem::remove(app / "settings.ini");
    // settings.ini was removed first, so finding it again shows that setting a track writes the
    // settings.
    doc.set_track(L"", false);
    EXPECT_FALSE(doc.settings().track_logging);
    EXPECT_TRUE(std::filesystem::exists(app / "settings.ini"));
}

TEST(DocumentTrack, TheRecordingReachesTheDiskEveryFlushIntervalAndAtTheEnd) {
    AppFolder app;
    // The virtual clock lets each fix step the time forward without waiting. It is switched off at
    // the end so later tests get the real clock.
    plat::use_virtual_clock(true);
    const std::string level0 = app.file("track/~.0");
    {
        Document doc;
        doc.set_flush_interval(10.0);
        wrtest::StateDriver driver;
        doc.set_track_logging(true);  // flushes: the interval starts now
        int s = 0;
        auto fix = [&] {
            doc.group().on_position(&driver, walking_fix(s++), liba::DateTime());
            plat::advance_virtual_clock(1000);
        };
        for (int i = 0; i < 9; ++i) fix();
        // Nine fixes arrive, but one is still held by the filter, so eight are stored.
        EXPECT_EQ(doc.track()->storage()->count(0), 8);
        EXPECT_EQ(disk_size(level0), 0) << "nothing flushed within the interval";
        fix();
        EXPECT_EQ(disk_size(level0), 0);
        fix();  // stores the fix of second 9, 10 s after the last flush
        // Ten fixes, seconds 0 to 9, are on disk at 32 bytes each, which gives 320.
        EXPECT_EQ(disk_size(level0), 10 * 32);
        for (int i = 0; i < 5; ++i) fix();
        EXPECT_EQ(disk_size(level0), 10 * 32);
        doc.set_track_logging(false);  // a pause flushes
        // After 16 fixes, 15 are stored, and the pause writes them all: 15 times 32.
        EXPECT_EQ(disk_size(level0), 15 * 32);
        doc.set_track_logging(true);
        fix();
        fix();
        // Two more fixes bring 17 stored, with the last fix still held by the filter.
        EXPECT_EQ(doc.track()->storage()->count(0), 17);
    }
    EXPECT_EQ(disk_size(level0), 17 * 32) << "the clean end flushes";
    plat::use_virtual_clock(false);
}

// A file the start reads, whose loading needs more memory than there is (here
// no allocation of more than 4 MiB succeeds, and each file needs one of 8
// MiB): the load fails, the file is kept aside byte for byte, and the
// program starts without it and writes it afresh.
TEST(DocumentFiles, AFileWhoseLoadingFindsNoMemoryIsKeptAsideAndTheStartGoesOn) {
    // The 8 MiB text means every file needs one allocation above the 4 MiB limit set below.
    const std::string big(8 << 20, 'n');
    const std::string pin = "<Style><IconStyle><Icon/></IconStyle></Style>";
    const auto kmz_of = [](const std::string& path, const std::string& text) {
        wrtest::RepeatedZip zip(path, "Doc.kml");
        zip.add(text);
        return zip.finish();
    };
    struct Case {
        const char* file;  // in the program folder ("docs/": the documents folder)
        bool archive;      // the text goes into a KMZ archive
        std::string text;
    } cases[] = {
        {"docs/marks.kmz", true, "<kml><Placemark><name>" + big + "</name>" + pin + "</Placemark></kml>"},
        {"track/marks.kml", true, "<kml><Placemark><name>" + big + "</name>" + pin + "</Placemark></kml>"},
        {"settings.ini", false, "<Settings><Direction name=\"" + big + "\"/></Settings>"},
        {"settings_tmp.ini", false, "<Settings><Last/><!--" + big + "--></Settings>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AppFolder app;
        std::filesystem::create_directories(app / "docs");
        std::filesystem::create_directories(app / "track");
        const std::string path = app.file(c.file);
        if (c.archive)
            ASSERT_TRUE(kmz_of(path, c.text));
        else
            wrtest::write_file(path, c.text);
        const std::string bytes = wrtest::read_file(path);
        {
            // The limit lasts only for this block, so the Document loads and ends under it.
            wrtest::AllocationsOver limit(4 << 20);
            Document doc;
            EXPECT_EQ(doc.marks()->count(), 0);
            EXPECT_EQ(doc.settings().get_direction(), gps::Mark());
            // The fourth argument is true only for docs/marks.kmz, so the new mark goes into the
            // same file whose load failed.
            doc.marks()->add_mark(gps::Mark(gps::GPSPoint(4, 50), L"new", L"", c.file[0] == 'd', false, gps::IconId()));
            doc.notify_views(Hint::of(Hint::kMarks));
            // Changing follow and the last position gives settings.ini and settings_tmp.ini
            // something new to write.
            doc.settings().set_follow(false);
            doc.settings().set_last_position(walking_fix(1));
        }
        // The .bad copy has the original bytes, and the file at the path has been written afresh
        // with different ones.
        EXPECT_EQ(wrtest::read_file(path + ".bad"), bytes);
        EXPECT_TRUE(std::filesystem::exists(path)) << "written afresh";
        EXPECT_NE(wrtest::read_file(path), bytes);
    }
}

// The marks files that once ended every start: 16 marks of two 16 MiB texts
// each (525 KB) hold more text than a document may; the file is refused and
// kept aside, and the program starts in 256 MiB of address space beyond what
// it held. A file of one such mark (33 KB) is read whole in the same room.
TEST(DocumentFiles, AHostileMarksFileIsKeptAsideAndTheStartTakesBoundedMemory) {
    // Each of name and description is kMaxKmlText bytes of "a". One such mark is accepted, while
    // sixteen are refused.
    const std::string full(gps::kMaxKmlText, 'a');
    const std::string mark = "<Placemark><name>" + full + "</name><description>" + full +
                             "</description><Style><IconStyle><Icon/></IconStyle></Style></Placemark>";
    for (const int marks : {16, 1}) {
        SCOPED_TRACE(marks);
        AppFolder app;
        std::filesystem::create_directories(app / "docs");
        const std::string path = app.docs("marks.kmz");
        {
            wrtest::RepeatedZip zip(path, "Doc.kml");
            zip.add("<kml><Document>");
            zip.add(mark, static_cast<std::uint64_t>(marks));
            zip.add("</Document></kml>");
            ASSERT_TRUE(zip.finish());
        }
        const std::string bytes = wrtest::read_file(path);
        // The repeated text compresses well: under 34 KiB per mark in the archive.
        EXPECT_LT(bytes.size(), static_cast<std::size_t>(marks) * (34 << 10));
        const bool refused = marks == 16;
        // The return code tells which check failed, so the child process reports it through its
        // exit status: 1 for the wrong number of marks, 2 for a name that is not whole.
        const auto start = [refused] {
            Document doc;
            if (doc.marks()->count() != (refused ? 0 : 1)) return 1;
            // Each "a" is one byte in UTF-8, so a name read whole is exactly kMaxKmlText bytes
            // long.
            if (!refused && doc.marks()->marks[0].name.utf8().size() != gps::kMaxKmlText) return 2;
            return 0;
        };
        if (wrtest::kUnderSanitizers) {  // their shadow memory makes an address-space limit meaningless
            EXPECT_EQ(start(), 0);
        } else {
            // The start runs in a child process limited to 256 MiB of address space beyond what it
            // held. It must exit normally, with status 0.
            const wrtest::LimitedResult r = wrtest::run_with_address_limit(start, std::uint64_t{256} << 20);
            ASSERT_TRUE(r.exited) << "the start ended by signal " << r.status;
            EXPECT_EQ(r.status, 0);
            std::printf("%d marks of 32 MiB of text: the start grew by %llu MiB\n", marks,
                        static_cast<unsigned long long>(r.peak_growth >> 20));
        }
        if (refused) {
            // The refused file is kept aside byte for byte as path.bad.
            EXPECT_EQ(wrtest::read_file(path + ".bad"), bytes);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
            EXPECT_EQ(wrtest::read_file(path), bytes) << "read, and left as it was";
        }
    }
}

}  // namespace
