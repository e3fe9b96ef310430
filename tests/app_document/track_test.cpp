// The application's track: old ".cvx" import (whole and damaged files), KMZ
// import under "~" (no track, hostile names, resume), export, the marks a
// track brings and takes away, and the projection onto the map view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <string>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/document/track.h"
#include "gps/archive/kml.h"
#include "gps/archive/zip.h"
#include "tests/app_document/app_folder.h"
#include "tests/support/log_capture.h"

namespace {

using wrtest::AppFolder;

// Records hold radians, so pi/4 and pi/2 read back as 45 and 90 degrees.
constexpr double kPi = 3.141592653589793;

// Appends the four bytes low byte first, as the old file layout stores its ints.
void put_i32(std::string& s, std::int32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
// Copies the double's bit pattern and appends it low byte first.
void put_f64(std::string& s, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// An old track file: format, four unused ints, two doubles when format 1,
// count, then one 64-byte record per point (latitude, longitude in radians,
// height).
std::string cvx(std::int32_t format, std::int32_t count, int records) {
    // Format 0 or 2 gives a 20-byte prefix before the count, so the first record starts at 24.
    // Format 1 adds two doubles, so the count is at 36 and records start at 40.
    std::string s;
    put_i32(s, format);
    for (int i = 0; i < 4; ++i) put_i32(s, 77);
    if (format == 1) {
        put_f64(s, 1.5);
        put_f64(s, 2.5);
    }
    // The count is written apart from the records, so a case can claim more or fewer points than
    // the file holds.
    put_i32(s, count);
    // Each record is three doubles (24 bytes) plus 40 filler bytes, 64 in all. Record r moves r
    // microradians away from 45/90 degrees and r metres up from 100.
    for (int r = 0; r < records; ++r) {
        put_f64(s, kPi / 4 + r * 1e-6);
        put_f64(s, kPi / 2 - r * 1e-6);
        put_f64(s, 100.0 + r);
        s += std::string(40, '\x5A');
    }
    return s;
}

// Widens byte by byte, keeping each char's value, which is enough for the ASCII paths used here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A track of n points named name in folder, exported with one track mark.
void make_archive(const AppFolder& app, const std::string& archive, const std::string& name, int n) {
    // The source track is written under src so its files stay apart from the track folders the
    // Document uses.
    std::filesystem::create_directories(app / "src");
    gps::Track source(wide(app.file("src/" + name)));
    for (int i = 0; i < n; ++i) source.append(wrtest::walking_fix(i * 10), false);
    // Flushed so the writer reads all n points from the files.
    source.flush();
    gps::KMZWriter writer(wide(app.file(archive)));
    const unsigned char black[3] = {0, 0, 0};
    // Exports points 0 to n of the source as one track in black.
    writer.add_track(source, 0, n, L"", L"", black, 1);
    writer.add_track_files(source);
    // The single mark "camp" becomes the track's own mark once the archive is opened.
    writer.add_mark(gps::GPSPoint(4.5, 50.5), L"camp", L"", gps::IconId());
    ASSERT_TRUE(writer.finish());
}

// Only whole 64-byte records up to the count are read. For "cut in the third record", 24 + 2*64 +
// 30 bytes give two whole records and 30 bytes of the third, so 2 points. A huge count stops at
// the one record present. A zero or negative count reads nothing even with records there, as does
// a format 1 header cut at 30 of its 40 bytes.
TEST(OldTrackImport, ReadsWholeRecordsOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        int points;
    } cases[] = {
        {"format 0: count at 20", cvx(0, 3, 3), 3},
        {"format 2: count at 20", cvx(2, 2, 2), 2},
        {"format 1: count at 36", cvx(1, 3, 3), 3},
        {"count 0", cvx(0, 0, 2), 0},
        {"negative count", cvx(0, -5, 2), 0},
        {"cut in the third record", cvx(0, 5, 3).substr(0, 24 + 2 * 64 + 30), 2},
        {"a count far past the end", cvx(1, 0x7FFFFFFF, 1), 1},
        {"cut in the header", cvx(1, 3, 3).substr(0, 30), 0},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        AppFolder app;
        wrtest::write_file(app / "old.cvx", c.bytes);
        gps::Track storage(wide(app.file("t")));
        EXPECT_EQ(Track::import_old(wide(app.file("old.cvx")), storage).points, c.points) << c.what;
        EXPECT_EQ(storage.count(0), c.points) << c.what;
        if (c.points > 0) {
            // Importing also builds at least one coarser level.
            EXPECT_GE(storage.count(1), 1) << c.what << ": levels rebuilt";
            gps::GPSPoint p;
            ASSERT_TRUE(storage.read_point(0, p));
            EXPECT_NEAR(p.latitude, 45.0, 1e-6) << c.what;
            EXPECT_NEAR(p.longitude, 90.0, 1e-6) << c.what;
            EXPECT_NEAR(p.height, 100.0, 0.01) << c.what;
            EXPECT_EQ(p.speed, 0.0);
            EXPECT_EQ(p.n_satellites, 0);
            // Records carry no time, so the stored time is the default DateTime's year.
            EXPECT_EQ(p.date_time.year(), liba::DateTime().year()) << "no time";
        }
    }
    AppFolder app;
    gps::Track storage(wide(app.file("t")));
    // A missing file imports nothing rather than failing.
    EXPECT_EQ(Track::import_old(wide(app.file("missing.cvx")), storage).points, 0);
}

// Records whose place is not a number, infinite or beyond the globe are
// skipped (never stored at 0/0 or on a pole); heights the point record
// cannot hold are stored at its limits (or 0 for no number); both counted in
// the log.
TEST(OldTrackImport, RecordsThatNameNoPlaceAreSkippedAndCounted) {
    // The expected height limits are 2147483647 and -2147483648 hundredths of a metre, hence the
    // 0.011 tolerance. A height that is not a number is stored as 0 and counted as held. A
    // latitude of 2.0 radians is about 114.6 degrees, past the pole, so it is skipped. A longitude
    // of 1.5*pi is 270 degrees and wraps to -90.
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Record {
        const char* what;
        double latitude, longitude, height;  // radians, radians, metres
        bool stored;
        double want_latitude = 0.0, want_longitude = 0.0, want_height = 0.0;  // degrees, metres
        bool height_held = false;
    } records[] = {
        {"a plain point", kPi / 4, kPi / 2, 100.0, true, 45.0, 90.0, 100.0},
        {"latitude not a number", nan, kPi / 2, 100.0, false},
        {"longitude not a number", kPi / 4, nan, 100.0, false},
        {"infinite latitude", -inf, kPi / 2, 100.0, false},
        {"infinite longitude", kPi / 4, inf, 100.0, false},
        {"a huge latitude", 1e300, kPi / 2, 100.0, false},
        {"a latitude past the pole", 2.0, kPi / 2, 100.0, false},
        {"a huge longitude", kPi / 4, -1e300, 100.0, false},
        {"a longitude past a half turn is wrapped", kPi / 4, 1.5 * kPi, 100.0, true, 45.0, -90.0, 100.0},
        {"a huge height", kPi / 4, kPi / 2, 1e12, true, 45.0, 90.0, 21474836.47, true},
        {"an infinite depth", kPi / 4, kPi / 2, -inf, true, 45.0, 90.0, -21474836.48, true},
        {"a height not a number", kPi / 4, kPi / 2, nan, true, 45.0, 90.0, 0.0, true},
        {"the highest height a record holds", kPi / 4, kPi / 2, 21474836.0, true, 45.0, 90.0, 21474836.0},
    };
    // Format 0 header with zeroed unused ints, and a count equal to the number of records, so only
    // the record contents decide what is kept.
    std::string bytes;
    put_i32(bytes, 0);
    for (int i = 0; i < 4; ++i) put_i32(bytes, 0);
    put_i32(bytes, static_cast<std::int32_t>(std::size(records)));
    int stored = 0, skipped = 0, held = 0;
    for (const Record& r : records) {
        put_f64(bytes, r.latitude);
        put_f64(bytes, r.longitude);
        put_f64(bytes, r.height);
        bytes += std::string(40, '\0');
        // Bools add as 0 or 1, giving the totals the import result and log must report.
        stored += r.stored;
        skipped += !r.stored;
        held += r.height_held;
    }
    AppFolder app;
    wrtest::write_file(app / "odd.cvx", bytes);
    wrtest::LogCapture log;
    gps::Track storage(wide(app.file("t")));
    const Track::OldImport result = Track::import_old(wide(app.file("odd.cvx")), storage);
    EXPECT_EQ(result.points, stored);
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_EQ(result.heights_held, held);
    ASSERT_EQ(storage.count(0), stored);
    int index = 0;
    // Only stored records are matched against storage, in order, since skipped ones leave no gap.
    for (const Record& r : records) {
        if (!r.stored) continue;
        gps::GPSPoint p;
        ASSERT_TRUE(storage.read_point(index++, p)) << r.what;
        EXPECT_NEAR(p.latitude, r.want_latitude, 1e-6) << r.what;
        EXPECT_NEAR(p.longitude, r.want_longitude, 1e-6) << r.what;
        EXPECT_NEAR(p.height, r.want_height, 0.011) << r.what;
    }
    const std::string text = log.text();
    // The log must state both totals in the form ": N records skipped" and ": N heights out of
    // range".
    EXPECT_NE(text.find(": " + std::to_string(skipped) + " records skipped"), std::string::npos) << text;
    EXPECT_NE(text.find(": " + std::to_string(held) + " heights out of range"), std::string::npos) << text;
}

// Both names hold the same bytes, so only the extension's case differs.
TEST(TrackLoading, ACvxFileBecomesTheCurrentTrackAndItsPathIsKept) {
    AppFolder app;
    wrtest::write_file(app / "old.cvx", cvx(0, 4, 4));
    wrtest::write_file(app / "OLD.CVX", cvx(0, 4, 4));
    Document doc;
    doc.set_track(wide(app.file("old.cvx")), false);
    EXPECT_EQ(doc.track()->storage()->count(0), 4);
    // The settings keep the path as given, not the storage's name.
    EXPECT_EQ(doc.settings().get_track(), wide(app.file("old.cvx")));
    // Upper case is taken for a KMZ archive, which this is not: empty.
    doc.set_track(wide(app.file("OLD.CVX")), false);
    EXPECT_TRUE(doc.track()->has_no_points());
}

// An imported archive is stored in the resumed track files under "~" rather than its own name. Its
// mark belongs to the track, neither global nor invariable.
TEST(TrackLoading, AnImportedTrackLandsInTheResumedFilesWithItsMarks) {
    AppFolder app;
    make_archive(app, "walk.kmz", "walk", 25);
    {
        Document doc;
        doc.set_track(wide(app.file("walk.kmz")), false);
        EXPECT_EQ(doc.track()->storage()->count(0), 25);
        EXPECT_EQ(doc.track()->storage()->name(), L"%app_path%/track/~");
        ASSERT_EQ(doc.marks()->count(), 1);
        EXPECT_FALSE(doc.marks()->marks[0].global);
        EXPECT_FALSE(doc.marks()->marks[0].invariable);
        // Only "~" and the marks file: nothing under the archive's name.
        for (const auto& e : std::filesystem::directory_iterator(app / "track"))
            EXPECT_TRUE(e.path().filename().string().rfind("~.", 0) == 0 || e.path().filename() == "marks.kml")
                << e.path();
    }
    // A new Document resumes the track from those files, while the settings still name the
    // archive.
    Document again;  // the next start resumes it, marks included
    EXPECT_EQ(again.track()->storage()->count(0), 25);
    EXPECT_EQ(again.settings().get_track(), wide(app.file("walk.kmz")));
    ASSERT_EQ(again.marks()->count(), 1);
    EXPECT_EQ(again.marks()->marks[0].name, L"camp");
}

// One archive has only a mark, one has entries whose names climb out with "..", and one is
// missing. Each replaces a recording of 4 stored points with an empty track marked kNoTrack.
TEST(TrackLoading, AnArchiveWithoutATrackEmptiesTheRecording) {
    AppFolder app;
    {
        gps::KMZWriter writer(wide(app.file("marks_only.kmz")));
        writer.add_mark(gps::GPSPoint(1, 2), L"m", L"", gps::IconId());
        ASSERT_TRUE(writer.finish());
    }
    {
        ZipWriter zip(wide(app.file("hostile.kmz")));
        ASSERT_TRUE(zip.is_open());
        const std::string record(32, '\0');
        ASSERT_TRUE(zip.add_data(L"..0", record.data(), record.size()));
        ASSERT_TRUE(zip.add_data(L"x/..1", record.data(), record.size()));
        ASSERT_TRUE(zip.close());
    }
    for (const char* archive : {"marks_only.kmz", "hostile.kmz", "missing.kmz"}) {
        Document doc;
        doc.set_track_logging(true);
        wrtest::StateDriver driver;
        // Five fixes with logging on leave 4 stored points, which the ASSERT checks before
        // loading.
        for (int s = 0; s < 5; ++s) doc.group().on_position(&driver, wrtest::walking_fix(s), liba::DateTime());
        ASSERT_EQ(doc.track()->storage()->count(0), 4) << archive;
        doc.set_track(wide(app.file(archive)), false);
        EXPECT_TRUE(doc.track()->has_no_points()) << archive;
        EXPECT_EQ(doc.track()->missing(), Track::Missing::kNoTrack) << archive;
        // The track path names no file: a save must not write the empty
        // track over the archive.
        EXPECT_EQ(doc.settings().get_track(), L"") << archive;
        for (const auto& e : std::filesystem::directory_iterator(app / "track"))
            EXPECT_TRUE(e.path().filename().string().rfind("~.", 0) == 0 || e.path().filename() == "marks.kml")
                << archive << ": " << e.path();
    }
    // No entry of the hostile archive was written into the program folder.
    EXPECT_FALSE(std::filesystem::exists(app / "0")) << "no entry reached the program folder";
}

// Clearing the track deletes track/marks.kml and drops the track's camp mark. The global mark
// stays.
TEST(TrackLoading, ANewTrackForgetsTheOldMarksFileAndItsMarksLeaveWithTheTrack) {
    AppFolder app;
    make_archive(app, "walk.kmz", "walk", 3);
    Document doc;
    doc.set_track(wide(app.file("walk.kmz")), false);
    ASSERT_TRUE(std::filesystem::exists(app / "track/marks.kml"));
    doc.marks()->add_mark(gps::Mark(gps::GPSPoint(1, 1), L"global", L"", true, false, gps::IconId()));
    doc.set_track(L"", false);
    EXPECT_FALSE(std::filesystem::exists(app / "track/marks.kml"));
    ASSERT_EQ(doc.marks()->count(), 1);
    EXPECT_EQ(doc.marks()->marks[0].name, L"global");
    EXPECT_EQ(doc.settings().get_track(), L"");
}

// Of the three marks, only the one neither global nor invariable is the track's own, and only it
// is exported. The archive holds a single track named "~".
TEST(TrackExport, WritesTheTrackAndOnlyItsOwnMarks) {
    AppFolder app;
    Document doc;
    doc.set_track_logging(true);
    wrtest::StateDriver driver;
    for (int s = 0; s < 12; ++s) doc.group().on_position(&driver, wrtest::walking_fix(s), liba::DateTime());
    doc.marks()->add_mark(gps::Mark(gps::GPSPoint(1, 1), L"global", L"", true, false, gps::IconId()));
    doc.marks()->add_mark(gps::Mark(gps::GPSPoint(2, 2), L"mine", L"", false, false, gps::IconId()));
    doc.marks()->add_mark(gps::Mark(gps::GPSPoint(3, 3), L"background's", L"", false, true, gps::IconId()));
    ASSERT_TRUE(doc.track()->export_kmz(wide(app.file("out.kmz"))));
    EXPECT_TRUE(doc.settings().track_logging) << "logging is back as it was";
    gps::GoogleEarthKMZ out(wide(app.file("out.kmz")));
    EXPECT_EQ(out.list_tracks(), std::vector<std::wstring>{L"~"});
    gps::Marks marks;
    ASSERT_TRUE(out.read_marks(marks));
    ASSERT_EQ(marks.count(), 1);
    EXPECT_EQ(marks.marks[0].name, L"mine");
    // A folder is no file to write: false, and nothing claims success.
    EXPECT_FALSE(doc.track()->export_kmz(wide(app.file("track"))));
}

// A track that holds marks alone (nothing recorded yet) has marks of its own
// only once a mark of the current track is made (a global mark or one of
// the background track is not its own); it exports with that mark, and the
// archive opens again as the current track with it, no track missing.
TEST(TrackExport, ATrackOfMarksAloneExportsAndOpensAgainWithThem) {
    // Before any own mark, has_marks is false. The global and the background mark leave it false,
    // and the own mark makes it true.
    AppFolder app;
    Document doc;
    ASSERT_TRUE(doc.track()->has_no_points());
    const struct {
        gps::Mark mark;
        bool own;  // has_marks once it is added
    } added[] = {
        {gps::Mark(gps::GPSPoint(1, 1), L"global", L"", true, false, gps::IconId()), false},
        {gps::Mark(gps::GPSPoint(3, 3), L"background's", L"", false, true, gps::IconId()), false},
        {gps::Mark(gps::GPSPoint(2, 2), L"mine", L"a tent", false, false, gps::IconId(1, L"flag")), true},
    };
    EXPECT_FALSE(doc.track()->has_marks());
    for (const auto& a : added) {
        doc.marks()->add_mark(a.mark);
        EXPECT_EQ(doc.track()->has_marks(), a.own) << std::string(a.mark.name.utf8());
    }
    const std::wstring path = wide(app.file("alone.kmz"));
    ASSERT_TRUE(doc.track()->export_kmz(path));
    gps::GoogleEarthKMZ out(path);
    gps::Marks marks;
    ASSERT_TRUE(out.read_marks(marks));
    ASSERT_EQ(marks.count(), 1);
    EXPECT_EQ(marks.marks[0].name, L"mine");
    EXPECT_EQ(marks.marks[0].comment, L"a tent");
    // The archive lists the track "~" even with no points recorded.
    EXPECT_EQ(out.list_tracks(), std::vector<std::wstring>{L"~"});

    // Opening it as the current track finds a track (kNone) without points, keeps the path, and
    // brings back the own mark once, not twice.
    doc.set_track(path, false);
    EXPECT_EQ(doc.track()->missing(), Track::Missing::kNone);
    EXPECT_TRUE(doc.track()->has_no_points());
    EXPECT_TRUE(doc.track()->has_marks());
    EXPECT_EQ(doc.settings().get_track(), path);
    int mine = 0;
    for (const gps::Mark& m : doc.marks()->marks) mine += m.name == L"mine" && !m.global && !m.invariable;
    EXPECT_EQ(mine, 1);
}

// The destination is a mark made here (its place known to more decimals than
// the files keep), exported with its track: opening that archive as the
// current or the background track keeps it; unloading the background track
// takes it away only when no mark is left at its place.
TEST(TrackLoading, TheDestinationSurvivesOpeningTheArchiveThatHoldsIt) {
    // camp's place has more decimals than the files keep, so near_camp compares names and places
    // within 1e-6 degrees.
    const gps::Mark camp(gps::GPSPoint(4.3471234567891, 50.8412345678912), L"camp", L"by the river", false, false,
                         gps::IconId(1, L"flag"));
    // Records five fixes, adds camp as the track's own mark, tells the views, makes camp the
    // destination, and exports the lot to trip.kmz.
    auto recorded_with_camp = [&](Document& doc, const AppFolder& app) {
        doc.set_track_logging(true);
        wrtest::StateDriver driver;
        for (int s = 0; s < 5; ++s) doc.group().on_position(&driver, wrtest::walking_fix(s), liba::DateTime());
        doc.marks()->add_mark(camp);
        doc.notify_views(Hint::of(Hint::kMarks));
        doc.settings().set_direction(camp);
        ASSERT_TRUE(doc.track()->export_kmz(wide(app.file("trip.kmz"))));
    };
    auto near_camp = [&](const gps::Mark& d) {
        return d.name == camp.name && std::abs(d.position.latitude - camp.position.latitude) < 1e-6 &&
               std::abs(d.position.longitude - camp.position.longitude) < 1e-6;
    };
    {
        AppFolder app;
        Document doc;
        recorded_with_camp(doc, app);
        // Opening the archive as the current track replaces camp with the copy from the file. The
        // destination still matches, and settings.ini names camp.
        doc.set_track(wide(app.file("trip.kmz")), false);
        EXPECT_TRUE(near_camp(doc.settings().get_direction())) << "opened as the current track";
        Settings reread;
        EXPECT_EQ(reread.direction.name, L"camp") << "and settings.ini says so";
    }
    {
        AppFolder app;
        Document doc;
        recorded_with_camp(doc, app);
        doc.set_track_background(wide(app.file("trip.kmz")), false);
        EXPECT_TRUE(near_camp(doc.settings().get_direction())) << "loaded as the background track";
        // Unloading the background keeps the destination because the current track still holds
        // camp.
        doc.set_track_background(L"", false);
        EXPECT_TRUE(near_camp(doc.settings().get_direction())) << "the current track still holds it";
        // The background track's own mark as destination, the only one at its place.
        doc.set_track(L"", false);
        EXPECT_EQ(doc.settings().get_direction(), gps::Mark()) << "gone with the old track";
        doc.set_track_background(wide(app.file("trip.kmz")), false);
        // The background track's own mark, the only one at its place, becomes the destination.
        doc.settings().set_direction(doc.marks()->marks.at(0));
        // Loading the same archive again keeps the destination, and unloading it with no mark left
        // there clears it.
        doc.set_track_background(wide(app.file("trip.kmz")), false);
        EXPECT_TRUE(near_camp(doc.settings().get_direction())) << "loaded again";
        doc.set_track_background(L"", false);
        EXPECT_EQ(doc.settings().get_direction(), gps::Mark()) << "unloaded with nothing left at its place";
    }
}

// Only a file name ending in ".kmz", in any case, may be written again. A name that is just "kmz",
// ".kmz" on a folder, and an empty path all say no.
TEST(TrackExport, OnlyAKmzPathIsWrittenAgainWithoutAsking) {
    struct Case {
        const wchar_t* path;
        bool reuse;
    } cases[] = {{L"/home/u/walk.kmz", true}, {L"/home/u/WALK.KMZ", true},  {L"/home/u/old.cvx", false},
                 {L"/home/u/kmz", false},     {L"/home/u.kmz/walk", false}, {L"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Track::can_export_to(c.path), c.reuse) << std::string(c.path, c.path + std::wcslen(c.path));
}

// A background track's marks are invariable. Exporting it returns false and writes nothing.
// Unloading it clears the pointer and its marks.
TEST(TrackExport, TheBackgroundTrackIsNeverExported) {
    AppFolder app;
    make_archive(app, "walk.kmz", "walk", 3);
    Document doc;
    doc.set_track_background(wide(app.file("walk.kmz")), false);
    ASSERT_NE(doc.track_background(), nullptr);
    EXPECT_EQ(doc.track_background()->storage()->count(0), 3);
    EXPECT_EQ(doc.settings().get_background_track(), wide(app.file("walk.kmz")));
    EXPECT_TRUE(doc.marks()->marks.at(0).invariable);
    EXPECT_FALSE(doc.track_background()->export_kmz(wide(app.file("bg.kmz"))));
    EXPECT_FALSE(std::filesystem::exists(app / "bg.kmz"));
    doc.set_track_background(L"", false);
    EXPECT_EQ(doc.track_background(), nullptr);
    EXPECT_EQ(doc.marks()->count(), 0);
}

// The resumed background track is opened read-only. A level file cut by 16 bytes leaves the levels
// disagreeing, yet level 0 still holds all 40 points and the cut file is not rewritten.
TEST(TrackLoading, TheResumedBackgroundTrackIsOnlyReadAndStillDraws) {
    AppFolder app;
    make_archive(app, "walk.kmz", "walk", 40);
    {
        Document doc;
        doc.set_track_background(wide(app.file("walk.kmz")), false);
        ASSERT_NE(doc.track_background(), nullptr);
        EXPECT_TRUE(doc.track_background()->storage()->read_only());
        EXPECT_EQ(doc.track_background()->storage()->count(0), 40);
    }
    // A level cut short (a copy that stopped): it stays as found.
    const auto level1 = app / "track_bkgr/~.1";
    std::filesystem::resize_file(level1, std::filesystem::file_size(level1) - 16);
    const std::string cut = wrtest::read_file(level1.string());
    {
        Document doc;
        ASSERT_NE(doc.track_background(), nullptr);
        gps::Track* storage = doc.track_background()->storage();
        EXPECT_TRUE(storage->read_only());
        EXPECT_FALSE(storage->levels_agree());
        EXPECT_EQ(storage->count(0), 40);
        // Only the background is read-only, since the current track keeps recording.
        EXPECT_FALSE(doc.track()->storage()->read_only()) << "the current track records";
    }
    EXPECT_EQ(wrtest::read_file(level1.string()), cut);
    // Emptied on request all the same.
    {
        Document doc;
        // Unloading on request empties the background's level 0 file, even though it was opened
        // read-only.
        doc.set_track_background(L"", false);
    }
    EXPECT_EQ(std::filesystem::file_size(app / "track_bkgr/~.0"), 0u);
}

// Degrees to pixels, 1000 per degree around the view's centre; no position
// for points west of the refusal longitude.
class FlatView : public gps::Transformation {
public:
    // The default sits far west of any longitude, so no point is refused until a test raises it.
    double refuse_west_of = -1000.0;
    // Returning 0 means no screen position for this point. x grows east and y grows south of the
    // centre.
    int convert_to_screen(double lon, double lat, double* x, double* y) override {
        if (lon < refuse_west_of) return 0;
        *x = (lon - centre_lon) * 1000.0;
        *y = (centre_lat - lat) * 1000.0;
        return 1;
    }
    // Screen to degrees is never needed here, so it reports failure.
    int convert_from_screen(double, double, double*, double*) override { return 0; }
    void set_scale(double) override {}
    void set_position(double, double) override {}
    void set_angle(double) override {}
    double angle() const override { return 0.0; }
    double longitude() const override { return centre_lon; }
    double latitude() const override { return centre_lat; }
    double get_extent() const override { return 5000.0; }
    // The centre sits at the walking fixes, so the last point's offset is 0.8 pixels.
    double centre_lon = 4.347, centre_lat = 50.84;
};

// Six fixes with logging on store 5 points, joined by 4 segments of consecutive indices. The last
// point's x, (0.0008 * 1000) = 0.8, truncates to 0 through the int cast.
TEST(TrackProjection, SegmentsAndScreenPositionsOfTheVisibleTrack) {
    AppFolder app;
    Document doc;
    doc.set_track_logging(true);
    wrtest::StateDriver driver;
    for (int s = 0; s < 6; ++s) doc.group().on_position(&driver, wrtest::walking_fix(s * 20), liba::DateTime());
    FlatView view;
    doc.track()->set_transformation(&view);
    const auto& segments = doc.track()->segments();
    const auto& points = doc.track()->projected_points();
    ASSERT_EQ(segments.size(), 4u);
    ASSERT_EQ(points.size(), 5u);
    for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(segments[i].to, segments[i].from + 1);
    const Track::ProjectedPoint& last = points.rbegin()->second;
    EXPECT_TRUE(last.on_screen);
    EXPECT_NEAR(last.longitude, 4.347 + 80e-5, 1e-6);
    EXPECT_EQ(last.x, static_cast<int>((last.longitude - view.centre_lon) * 1000.0));
    EXPECT_EQ(last.y, static_cast<int>((view.centre_lat - last.latitude) * 1000.0));
    // A point the map cannot place is marked, not given a made-up position.
    view.refuse_west_of = 4.3471;
    // The transformation hint re-projects the points. points is a reference to the track's own
    // container, so the change shows without fetching it again.
    doc.notify_views(Hint::of(Hint::kTransformation));
    EXPECT_FALSE(points.begin()->second.on_screen);
    EXPECT_TRUE(points.rbegin()->second.on_screen);
    // With logging on, every stored fix projects again.
    doc.group().on_position(&driver, wrtest::walking_fix(120), liba::DateTime());
    EXPECT_EQ(doc.track()->segments().size(), 5u);
}

}  // namespace
