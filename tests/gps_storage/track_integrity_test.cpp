// What a crash or a damaged file must not cost a track: the order in which
// levels reach the disk, the reconciling open, read-only opening, and a
// recorder killed while it records.
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "base/text.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "gps/storage/track_check.h"
#include "storage_test_util.h"
#include "tests/support/nmea_sentence.h"
#include "tests/support/child_process.h"
#include "tests/support/param_name.h"

using namespace storage_test;

namespace {

// Only the level-0 indexes of each segment's ends are kept, so the draws of two tracks can be
// compared as plain pairs.
struct Collect : gps::Track::LineProcessor {
    std::vector<std::pair<int, int>> lines;  // level-0 indexes of the two ends
    void on_line(const gps::TrackPosition& a, const gps::TrackPosition& b) override {
        lines.emplace_back(a.index, b.index);
    }
};

struct WriteHookGuard {
    // The write hook is cleared on every exit from the test, including an early one after a failed
    // assertion, so the lambda holding a local vector is never called afterwards.
    ~WriteHookGuard() { gps::AppendReadFile::set_write_hook(nullptr); }
};

// A wandering walk of n points with steps of 0.3 m to 600 m, so that every
// level holds several records.
void make_walk(const std::wstring& name, int n) {
    gps::Track t(name);
    double lon = 24.0, lat = 60.0;
    unsigned seed = 777;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Shifting 1 by 0 to 11 gives steps from 0.3 m up to 0.3 * 2048 = 614.4 m. Single bits of
        // the seed pick the sign and the size of each step north and east, and the height runs
        // from 0 to 299 m.
        const double step = 0.3 * (1 << ((seed >> 16) % 12));
        lon += step * kDegreesPerMetre * (((seed >> 8) & 1) ? 1 : -0.4);
        lat += step * kDegreesPerMetre * (((seed >> 9) & 1) ? 1 : -0.2);
        // The same seed always gives the same walk, which is what lets a clean copy serve as the
        // reference.
        ASSERT_TRUE(t.append(quantised(lon, lat, (seed >> 20) % 300), false));
    }
}

std::string level_path(const ScratchDir& dir, int l) { return dir.file("~." + std::to_string(l)); }

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder_bytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    // The map is keyed by file name, so two snapshots compare equal only if both hold the same
    // files with the same bytes.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = wrtest::read_file(e.path());
    return out;
}

void put_i32(const std::string& path, std::uintmax_t offset, std::int32_t value) {
    // Opening for both reading and writing leaves the file's length as it was, and the value is
    // written in host byte order at the given offset.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(&value), 4);
}

void append_bytes(const std::string& path, const std::string& bytes) {
    // Append mode puts the bytes after the current end.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::vector<std::pair<int, int>> draw(gps::Track& t) {
    Collect c;
    // A 1e7 m margin around the walk's start, with a quota of 100000, covers the whole track.
    t.render(gps::Track::RenderRequest(gps::GPSPoint(24.0, 60.0), 1e7, 0.0), 100000, &c);
    return c.lines;
}

}  // namespace

// ---- the order of the levels on the disk ----------------------------------------

TEST(TrackIntegrity, FlushWritesTheHigherLevelsBeforeLevelZero) {
    ScratchDir dir;
    WriteHookGuard guard;
    gps::Track t(dir.wfile("~"));
    // The first point enters every level, since each is empty at that moment, so all ten levels
    // have a record waiting when flush runs.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.append(quantised(24.0 + i * 50 * kDegreesPerMetre, 60.0), false));
    std::vector<int> order;  // the level of each write, in order
    gps::AppendReadFile::set_write_hook([&](int fd, const void* data, std::size_t n, off_t off) -> ssize_t {
        char link[4096];
        // The hook finds which file a write goes to from the link behind the descriptor in
        // /proc/self/fd. The path ends in "~.N", so its last character is the level digit. The
        // real write is then done with pwrite.
        const ssize_t k = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        if (k > 0) order.push_back(link[k - 1] - '0');
        return ::pwrite(fd, data, n, off);
    });
    ASSERT_TRUE(t.flush());
    ASSERT_EQ(order.size(), 10u) << "every level had records waiting";
    EXPECT_EQ(order.back(), 0) << "level 0 goes last";
    // Each level's write must come after every higher level's, strictly falling from 9 to 1.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) EXPECT_GT(order[i], order[i + 1]) << "levels 9 down to 1";
    EXPECT_TRUE(gps::check_track(dir.file("~")).ok);
}

TEST(TrackIntegrity, AFullBufferTakesEveryLevelToTheDisk) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    // 1024 points fill level 0's buffer; all levels then go out together.
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(t.append(quantised(24.0 + i * 3 * kDegreesPerMetre, 60.0), false));
    // Level-0 records are 32 bytes, so all 1024 records are in the file rather than in a buffer.
    EXPECT_EQ(file_size(level_path(dir, 0)), 1024u * 32u);
    for (int l = 1; l < gps::kTrackLevels; ++l) EXPECT_EQ(t.level(l)->buffered(), 0) << l;
    gps::TrackCheck c = gps::check_track(dir.file("~"));
    EXPECT_TRUE(c.ok) << c.summary();
}

// ---- opening for recording reconciles ----------------------------------------------

struct Damage {
    // The "what" field names the test case, apply damages the folder, and logged is a piece of
    // text that the reconciling open has to log.
    const char* what;
    void (*apply)(const ScratchDir& dir);
    const wchar_t* logged;
};

class ReconcilingOpen : public ::testing::TestWithParam<Damage> {};

TEST_P(ReconcilingOpen, RebuildsWhatDisagreesWithLevelZero) {
    // The clean folder holds the same walk undamaged and serves as the reference for drawing.
    ScratchDir dir, clean;
    make_walk(dir.wfile("~"), 700);
    make_walk(clean.wfile("~"), 700);
    GetParam().apply(dir);
    const std::string level0 = wrtest::read_file(level_path(dir, 0));
    // Capture starts before the track is opened, because the reconciling happens in the
    // constructor.
    LogCapture log;
    gps::Track t(dir.wfile("~"));
    EXPECT_NE(log.text.find(GetParam().logged), std::wstring::npos) << log.text;
    EXPECT_TRUE(t.levels_agree());
    EXPECT_EQ(wrtest::read_file(level_path(dir, 0)), level0) << "level 0 is never touched";
    gps::TrackCheck c = gps::check_track(dir.file("~"));
    EXPECT_TRUE(c.ok) << c.summary();
    gps::Track reference(clean.wfile("~"), gps::Track::Mode::read_only);
    // Draws are compared only when level 0 kept all its points; the cases that cut level 0 draw
    // fewer points than the reference.
    if (t.count(0) == reference.count(0)) {
        EXPECT_EQ(draw(t), draw(reference)) << "the track draws whole";
    }
    // Recording goes on from a consistent state.
    ASSERT_TRUE(t.append(quantised(25, 61), false));
    ASSERT_TRUE(t.flush());
    c = gps::check_track(dir.file("~"));
    EXPECT_TRUE(c.ok) << c.summary();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ReconcilingOpen,
    ::testing::Values(
        Damage{"missing level", [](const ScratchDir& d) { std::filesystem::remove(level_path(d, 4)); },
               L"rebuilt level 4 "},
        Damage{"level behind level 0",
               [](const ScratchDir& d) {
                   // 48 bytes are three 16-byte records, so level 2 ends three records early.
                   std::filesystem::resize_file(level_path(d, 2), file_size(level_path(d, 2)) - 48);
               },
               L"rebuilt level 2 "},
        Damage{"levels ahead of level 0",
               [](const ScratchDir& d) {
                   // Level 0 lost its last 300 points; levels 1..9 still index them.
                   std::filesystem::resize_file(level_path(d, 0), 400 * 32);
               },
               L"records past level 0's end; cut"},
        Damage{"index out of range", [](const ScratchDir& d) { put_i32(level_path(d, 3), 16 + 12, 1 << 30); },
               L"rebuilt level 3 "},
        Damage{"torn level", [](const ScratchDir& d) { append_bytes(level_path(d, 5), "abc"); }, L"rebuilt level 5 "},
        Damage{"foreign levels",
               [](const ScratchDir& d) {
                   // A 50-point walk from the same seed yields levels 1 to 9 that do not match
                   // this level 0.
                   ScratchDir other;
                   make_walk(other.wfile("~"), 50);
                   for (int l = 1; l < 10; ++l)
                       std::filesystem::copy_file(level_path(other, l), level_path(d, l),
                                                  std::filesystem::copy_options::overwrite_existing);
               },
               L"rebuilt levels 1, 2, 3"},
        Damage{"empty level 0", [](const ScratchDir& d) { std::filesystem::resize_file(level_path(d, 0), 0); },
               L"Track: level"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return wrtest::param_name(info.param.what); });

// ---- damaged tracks opened only to read ------------------------------------------------

class DamagedSample : public ::testing::TestWithParam<Damage> {};

// The same kinds of damage, opened read-only: drawing and the external tools must work and must
// leave every byte in the folder as it was.
TEST_P(DamagedSample, OpensDrawsAndStaysByteIdentical) {
    ScratchDir dir, out;
    make_walk(dir.wfile("~"), 600);
    GetParam().apply(dir);
    const auto before = folder_bytes(dir.path);
    {
        gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
        const auto lines = draw(t);
        if (t.count(0) >= 2) {
            ASSERT_FALSE(lines.empty()) << "the track draws what it holds";
            EXPECT_EQ(lines.front().first, 0);
            EXPECT_EQ(lines.back().second, t.count(0) - 1) << "up to the newest point";
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The check tool only has to exit normally; its status is not tested here.
    const wrtest::ChildResult check = wrtest::run_program({WR_TRACK_TOOL, "check", dir.file("~")});
    EXPECT_TRUE(check.exited);
    const wrtest::ChildResult exported = wrtest::run_program({WR_KMZ_TOOL, "export", dir.file("~"), out.file("t.kmz")});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The whole folder is compared, so any written, cut or created file fails the test.
    EXPECT_EQ(folder_bytes(dir.path), before) << "nothing written, cut or created";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DamagedSample,
    ::testing::Values(
        Damage{"odd sizes",
               [](const ScratchDir& d) {
                   // The lengths become ones no whole record count explains: 5 bytes added to
                   // level 0, 3 added to level 2, and 7 cut from level 6.
                   append_bytes(level_path(d, 0), "12345");
                   append_bytes(level_path(d, 2), "xyz");
                   std::filesystem::resize_file(level_path(d, 6), file_size(level_path(d, 6)) - 7);
               },
               L""},
        Damage{"indexes out of range",
               [](const ScratchDir& d) {
                   // Offset 16 + 8 is the level-0 index field of level 3's second record, and 5 *
                   // 16 + 12 is the parent field of level 1's sixth record.
                   put_i32(level_path(d, 3), 16 + 8, 0x7FFFFFF0);
                   put_i32(level_path(d, 1), 5 * 16 + 12, -7);
               },
               L""},
        Damage{"missing level", [](const ScratchDir& d) { std::filesystem::remove(level_path(d, 4)); }, L""},
        Damage{"empty level 0", [](const ScratchDir& d) { std::filesystem::resize_file(level_path(d, 0), 0); }, L""}),
    [](const ::testing::TestParamInfo<Damage>& info) { return wrtest::param_name(info.param.what); });

// ---- a recorder killed while it records --------------------------------------------------

namespace {

// Epoch k of a receiver driving north at 20 m/s, hz fixes a second.
std::string epoch(int k, double hz) {
    // Hundredths of a second since 10:00:00; for example, k = 3 at 5 Hz gives 60, the time
    // 100000.60.
    const long long cs = std::llround(k * 100.0 / hz);  // hundredths since 10:00:00
    const int hh = 10 + static_cast<int>(cs / 360000 % 10), mm = static_cast<int>(cs / 6000 % 60),
              ss = static_cast<int>(cs / 100 % 60), hs = static_cast<int>(cs % 100);
    // At 20 m/s, epoch k is 20 * k / hz metres north. For k = 5 at 5 Hz that is 20 m, or about
    // 0.0108 minutes.
    const double minutes = (20.0 * k / hz) / 1852.0;  // a minute of latitude is 1852 m
    char time[16], lat[32], body[160];
    std::snprintf(time, sizeof time, "%02d%02d%02d.%02d", hh, mm, ss, hs);
    std::snprintf(lat, sizeof lat, "60%09.6f", minutes);
    // 38.877 knots is 20 m/s, since 20 * 3600 / 1852 gives 38.877.
    std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,N,02400.000000,E,38.877,0.0,150524,,", time, lat);
    std::string out = wrtest::nmea_sentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%s,%s,N,02400.000000,E,1,08,0.9,25.0,M,0.0,M,,", time, lat);
    return out + wrtest::nmea_sentence(body);
}

int points_on_disk(const std::string& name) {
    // Opening read-only leaves the files untouched for the check that follows.
    gps::Track t(liba::to_wide(name), gps::Track::Mode::read_only);
    return t.count(0);
}

}  // namespace

struct RecorderRate {
    double hz;
    const char* name;
    // Passed to the recorder as a string argument.
    const char* sync_delay = "0";  // seconds added to every sync (a slow card)
};

class KilledRecorder : public ::testing::TestWithParam<RecorderRate> {};

TEST_P(KilledRecorder, LosesAtMostTheLastFlushInterval) {
    const double hz = GetParam().hz;
    const double interval = 0.5;
    ScratchDir dir;
    const std::string name = dir.file("~");
    using clock = std::chrono::steady_clock;
    // A slow card's syncs must not hold up recording: at 0.25 s a sync, a
    // flush of ten level files takes 2.5 s, five flush intervals.
    wrtest::Child recorder({WR_TRACK_TOOL, "record", "--from-nmea", "-", name, "--flush-interval", "0.5",
                            "--sync-delay", GetParam().sync_delay},
                           true);
    ASSERT_TRUE(recorder.started());
    // The recorder has opened the track (a loaded machine may take seconds to
    // start it); the fixes are timed from then on.
    const auto deadline = clock::now() + std::chrono::seconds(30);
    // The loop polls every 10 ms, for up to 30 s, until level 0 exists.
    while (!std::filesystem::exists(name + ".0") && clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(name + ".0"));
    const auto start = clock::now();
    std::vector<clock::time_point> sent;
    for (int k = 0;; ++k) {
        const auto due = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(k / hz));
        // Fixes are sent for 2.2 s: 12 epochs at 5 Hz and 221 at 100 Hz.
        if (due - start > std::chrono::milliseconds(2200)) break;
        std::this_thread::sleep_until(due);
        ASSERT_TRUE(recorder.write_stdin(epoch(k, hz)));
        // The actual send time is kept, not the planned one, since it is what the kill is measured
        // against.
        sent.push_back(clock::now());
    }
    // SIGKILL gives the recorder no chance to flush or close its files.
    recorder.kill(SIGKILL);
    const auto killed = clock::now();
    const wrtest::ChildResult r = recorder.wait();
    EXPECT_FALSE(r.exited) << r.err;

    // Fixes sent more than a flush interval (and a little scheduling) before
    // the kill are on the disk, but for the two the driver and the filter hold
    // until their successors arrive.
    const auto settled = killed - std::chrono::milliseconds(static_cast<int>(interval * 1000) + 250);
    int must = 0;
    for (const auto& t : sent) must += t < settled ? 1 : 0;
    const int on_disk = points_on_disk(name);
    EXPECT_GE(on_disk, must - 2) << "sent " << sent.size();
    EXPECT_LE(on_disk, static_cast<int>(sent.size()));
    EXPECT_GT(on_disk, 0);

    wrtest::ChildResult check = wrtest::run_program({WR_TRACK_TOOL, "check", name});
    EXPECT_EQ(check.status, 0) << check.out;
    // rfind at position 0 checks that the output starts with this text.
    EXPECT_EQ(check.out.rfind("ok: 10 levels", 0), 0u) << check.out;

    // Recording again appends to it and keeps it consistent.
    wrtest::Child again({WR_TRACK_TOOL, "record", "--from-nmea", "-", name}, true);
    std::string more;
    // The epochs start 100 past those already sent, so their times and positions lie beyond the
    // earlier ones.
    for (int k = 0; k < 30; ++k) more += epoch(static_cast<int>(sent.size()) + 100 + k, hz);
    ASSERT_TRUE(again.write_stdin(more));
    // Closing input ends the NMEA stream, so this recorder exits normally.
    again.close_stdin();
    const wrtest::ChildResult second = again.wait();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_GT(points_on_disk(name), on_disk);
    check = wrtest::run_program({WR_TRACK_TOOL, "check", name});
    EXPECT_EQ(check.status, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Rates, KilledRecorder,
                         ::testing::Values(RecorderRate{5.0, "at_5_Hz"}, RecorderRate{100.0, "at_100_Hz"},
                                           RecorderRate{5.0, "at_5_Hz_with_slow_syncs", "0.25"},
                                           RecorderRate{100.0, "at_100_Hz_with_slow_syncs", "0.25"}),
                         [](const ::testing::TestParamInfo<RecorderRate>& info) { return info.param.name; });

// ---- a name that is not UTF-8 --------------------------------------------------------

TEST(TrackName, BytesThatAreNotUtf8AreKeptThroughRecordCheckExportAndImport) {
    ScratchDir dir;
    std::string capture;
    for (int k = 0; k < 40; ++k) capture += epoch(k, 1.0);
    wrtest::write_file(dir.file("drive.nmea"), capture);
    // The track name ends in a byte that is not valid UTF-8.
    const std::string name = dir.file("trk\xff");

    wrtest::ChildResult r = wrtest::run_program({WR_TRACK_TOOL, "record", "--from-nmea", dir.file("drive.nmea"), name});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int l = 0; l < gps::kTrackLevels; ++l)
        EXPECT_TRUE(std::filesystem::exists(name + "." + std::to_string(l))) << "level " << l;
    // No level file may appear under a name with re-encoded bytes.
    EXPECT_FALSE(std::filesystem::exists(dir.file("trk\xc3\xbf.0")));
    // More than 30 of the 40 fixes are recorded.
    EXPECT_GT(points_on_disk(name), 30);

    r = wrtest::run_program({WR_TRACK_TOOL, "check", name});
    EXPECT_EQ(r.status, 0) << r.out;
    r = wrtest::run_program({WR_KMZ_TOOL, "export", name, dir.file("out.kmz")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The archive names the level file with the same bytes, not flagged as
    // UTF-8 (as minizip reads it).
    unzFile z = unzOpen(dir.file("out.kmz").c_str());
    ASSERT_NE(z, nullptr);
    bool found = false;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info info;
        char entry[256];
        ASSERT_EQ(unzGetCurrentFileInfo(z, &info, entry, sizeof entry, nullptr, 0, nullptr, 0), UNZ_OK);
        if (std::string(entry) != "trk\xff.0") continue;
        found = true;
        // Bit 11 of a ZIP entry's general purpose flag marks the name as UTF-8; it must stay clear
        // for these raw bytes.
        EXPECT_EQ(info.flag & (1u << 11), 0u);
    }
    unzClose(z);
    EXPECT_TRUE(found);

    std::filesystem::create_directories(dir.file("back"));
    r = wrtest::run_program({WR_KMZ_TOOL, "import", dir.file("out.kmz"), dir.file("back")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Importing restores level 0 under the same byte name, with the same contents.
    EXPECT_EQ(wrtest::read_file(dir.file("back/trk\xff.0")), wrtest::read_file(name + ".0"));
}
