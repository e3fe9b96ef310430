// What a completed flush leaves: the seal that spares the next opening the
// comparison of what it vouches for, the cases where it no longer fits, and
// the flush whose syncs run behind the recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <minizip/unzip.h>

#include "gps/archive/kml.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "gps/storage/track_check.h"
#include "gps/storage/track_seal.h"
#include "storage_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/param_name.h"

using namespace storage_test;

namespace {

struct SyncHookGuard {
    ~SyncHookGuard() { gps::AppendReadFile::set_sync_hook(nullptr); }
};

// A drive of n points from index from on, steps of 0.3 m to 600 m, so that
// every level holds many records.
void drive(gps::Track& t, int from, int n) {
    for (int i = from; i < from + n; ++i) {
        const unsigned r = static_cast<unsigned>(i) * 2654435761u;
        const double step = 0.3 * (1 << ((r >> 16) % 12));
        ASSERT_TRUE(t.append(quantised(24.0 + i * 3 * kDegreesPerMetre + step * kDegreesPerMetre,
                                       60.0 + ((r >> 8) % 64) * step * kDegreesPerMetre, (r >> 20) % 300),
                             false));
    }
}

void make_track(const std::wstring& name, int n) {
    gps::Track t(name);
    drive(t, 0, n);
}

std::string level_path(const ScratchDir& dir, int l) { return dir.file("~." + std::to_string(l)); }

void put_i32(const std::string& path, std::uintmax_t offset, std::int32_t value) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(&value), 4);
}

// The level of a descriptor, from its file name "~.L".
int level_of(int fd) {
    char link[4096];
    const ssize_t k = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return k > 0 ? link[k - 1] - '0' : -1;
}

// The bytes of one entry of a zip archive; empty when it has none.
std::string entry_bytes(const std::string& archive, const char* entry) {
    std::string out;
    unzFile z = unzOpen(archive.c_str());
    if (!z) return out;
    if (unzLocateFile(z, entry, 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[65536];
        for (int n; (n = unzReadCurrentFile(z, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

std::wstring sealed_up_to(int point, int of) {
    return L"sealed up to point " + std::to_wstring(point) + L" of " + std::to_wstring(of);
}

}  // namespace

TEST(TrackSeal, ACleanCloseSealsAndTheNextOpeningComparesNothing) {
    ScratchDir dir;
    make_track(dir.wfile("~"), 3000);
    ASSERT_TRUE(std::filesystem::exists(dir.file("~.seal")));
    for (auto mode : {gps::Track::Mode::read_only, gps::Track::Mode::record}) {
        LogCapture log;
        gps::Track t(dir.wfile("~"), mode);
        EXPECT_TRUE(log.has(sealed_up_to(3000, 3000))) << log.text;
        EXPECT_TRUE(t.levels_agree());
    }
    // The check compares everything all the same, and tells of the seal.
    const gps::TrackCheck c = gps::check_track(dir.file("~"));
    EXPECT_TRUE(c.ok);
    EXPECT_NE(c.summary().find("(sealed up to point 3000)"), std::string::npos) << c.summary();
}

// Damage done to a sealed track after it was closed (and an old track that
// has no seal): the opening compares every level, as without a seal, and
// repairs what differs.
struct AfterTheSeal {
    const char* what;
    void (*apply)(const ScratchDir& dir);
    bool seal_read;           // a seal is there to be tried ("does not fit")
    const wchar_t* repaired;  // what the opening logs, or empty
};

class SealNoLongerFits : public ::testing::TestWithParam<AfterTheSeal> {};

TEST_P(SealNoLongerFits, EveryLevelIsComparedAndRepaired) {
    ScratchDir dir;
    make_track(dir.wfile("~"), 3000);
    GetParam().apply(dir);
    const gps::TrackCheck before = gps::check_track(dir.file("~"));
    EXPECT_EQ(std::any_of(before.notes.begin(), before.notes.end(),
                          [](const std::string& n) { return n.find("seal no longer fits") != std::string::npos; }),
              GetParam().seal_read);
    LogCapture log;
    {
        gps::Track t(dir.wfile("~"));
        EXPECT_FALSE(log.has(L"sealed up to")) << log.text;
        EXPECT_EQ(log.has(L"does not fit"), GetParam().seal_read) << log.text;
        if (*GetParam().repaired) {
            EXPECT_TRUE(log.has(GetParam().repaired)) << log.text;
        }
        EXPECT_TRUE(t.levels_agree());
    }
    const gps::TrackCheck c = gps::check_track(dir.file("~"));
    EXPECT_TRUE(c.ok) << c.summary();
    // Repaired, the track is sealed again.
    LogCapture again;
    gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
    EXPECT_TRUE(again.has(L"sealed up to")) << again.text;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SealNoLongerFits,
    ::testing::Values(AfterTheSeal{"an old track without a seal",
                                   [](const ScratchDir& d) {
                                       std::filesystem::remove(d.file("~.seal"));
                                       put_i32(level_path(d, 3), 16 + 12, 1 << 30);
                                   },
                                   false, L"rebuilt level 3 "},
                      AfterTheSeal{"a record changed in place",
                                   [](const ScratchDir& d) { put_i32(level_path(d, 3), 16 + 12, 1 << 30); }, true,
                                   L"rebuilt level 3 "},
                      AfterTheSeal{"a level put back from a copy",
                                   [](const ScratchDir& d) {
                                       std::filesystem::copy_file(level_path(d, 2), d.file("copy"));
                                       std::filesystem::rename(d.file("copy"), level_path(d, 2));
                                   },
                                   true, L""},
                      AfterTheSeal{"level 0 cut shorter",
                                   [](const ScratchDir& d) {
                                       std::filesystem::resize_file(level_path(d, 0),
                                                                    file_size(level_path(d, 0)) - 320);
                                   },
                                   true, L"records past level 0's end; cut"},
                      AfterTheSeal{"a level cut and grown back",
                                   [](const ScratchDir& d) {
                                       const std::string bytes = wrtest::read_file(level_path(d, 4));
                                       std::filesystem::resize_file(level_path(d, 4), 32);
                                       std::ofstream(level_path(d, 4), std::ios::binary | std::ios::app)
                                           << bytes.substr(32, 64) << std::string(bytes.size() - 96, '\x11')
                                           << bytes.substr(bytes.size() - 4096);
                                   },
                                   true, L"rebuilt level 4 "},
                      AfterTheSeal{"a damaged seal",
                                   [](const ScratchDir& d) {
                                       std::fstream f(d.file("~.seal"),
                                                      std::ios::in | std::ios::out | std::ios::binary);
                                       f.seekp(20);
                                       f.put('\x7f');
                                       f.close();
                                       put_i32(level_path(d, 3), 16 + 12, 1 << 30);
                                   },
                                   false, L"rebuilt level 3 "},
                      AfterTheSeal{"a short seal",
                                   [](const ScratchDir& d) {
                                       std::filesystem::resize_file(d.file("~.seal"), 100);
                                       put_i32(level_path(d, 3), 16 + 12, 1 << 30);
                                   },
                                   false, L"rebuilt level 3 "},
                      AfterTheSeal{"another track's seal",
                                   [](const ScratchDir& d) {
                                       ScratchDir other;
                                       make_track(other.wfile("~"), 3000);
                                       std::filesystem::copy_file(other.file("~.seal"), d.file("~.seal"),
                                                                  std::filesystem::copy_options::overwrite_existing);
                                       put_i32(level_path(d, 3), 16 + 12, 1 << 30);
                                   },
                                   true, L"rebuilt level 3 "}),
    [](const ::testing::TestParamInfo<AfterTheSeal>& info) { return wrtest::param_name(info.param.what); });

// A record changed in place inside what a seal covers, in a level that has
// grown since (an edit from outside, a failing card), fits the seal written
// after it, so an opening, which compares only what came after the sealed
// part, passes it by. Where the levels are read whole it is found and rebuilt: an export
// (before the level goes into the archive) and the check tool's repair.
TEST(TrackSeal, AChangeInPlaceUnderGrowthIsFoundWhereTheLevelsAreReadWhole) {
    for (const std::string path : {"export", "repair"}) {
        SCOPED_TRACE(path);
        ScratchDir dir;
        make_track(dir.wfile("~"), 3000);
        const std::string good = wrtest::read_file(level_path(dir, 1));
        ASSERT_GT(good.size(), 100 * 16 + 4096u) << "record 100 lies before the sealed tail";
        {
            // Changed from outside while the program records, which seals
            // the grown levels at its close.
            gps::Track t(dir.wfile("~"));
            put_i32(level_path(dir, 1), 100 * 16, 0x12345678);
            drive(t, 3000, 500);
        }
        {
            LogCapture log;
            gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
            ASSERT_TRUE(log.has(sealed_up_to(3500, 3500))) << log.text;
        }
        gps::TrackCheck c = gps::check_track(dir.file("~"));
        ASSERT_FALSE(c.ok);
        EXPECT_NE(c.summary().find("level 1 differs from a rebuild"), std::string::npos) << c.summary();
        EXPECT_NE(c.summary().find("first difference at record 100"), std::string::npos) << c.summary();
        if (path == "export") {
            LogCapture log;
            gps::Track t(dir.wfile("~"));
            gps::KMZWriter w(dir.wfile("out.kmz"));
            const unsigned char black[3] = {0, 0, 0};
            w.add_track(t, 0, t.count(0), L"", L"", black, 1);
            EXPECT_TRUE(w.add_track_files(t));
            EXPECT_TRUE(w.finish());
            EXPECT_TRUE(log.has(L"rebuilt level 1 of")) << log.text;
            EXPECT_EQ(entry_bytes(dir.file("out.kmz"), "~.1"), wrtest::read_file(level_path(dir, 1)))
                << "the archive holds the level rebuilt";
        } else {
            const wrtest::ChildResult r = wrtest::run_program({WR_TRACK_TOOL, "check", dir.file("~"), "--repair"});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("after the repair: ok"), std::string::npos) << r.out;
        }
        c = gps::check_track(dir.file("~"));
        EXPECT_TRUE(c.ok) << c.summary();
        EXPECT_EQ(wrtest::read_file(level_path(dir, 1)).substr(0, good.size()), good);
        // Sealed again over the rebuilt level.
        LogCapture again;
        gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
        EXPECT_TRUE(again.has(sealed_up_to(3500, 3500))) << again.text;
    }
}

// A recorder killed after its last completed flush: what it wrote since is
// compared (and cut or rebuilt where it disagrees), the sealed part is not.
TEST(TrackSeal, WhatWasWrittenAfterTheSealIsComparedAfterAKill) {
    for (bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "a torn level after the kill" : "as the kill left it");
        ScratchDir dir;
        make_track(dir.wfile("~"), 3000);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            gps::Track t(dir.wfile("~"));
            drive(t, 3000, 2500);  // 2048 of them written out with full buffers
            ::raise(SIGKILL);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (damage) std::ofstream(level_path(dir, 2), std::ios::binary | std::ios::app) << "xyz";
        gps::TrackCheck c = gps::check_track(dir.file("~"));
        EXPECT_EQ(c.ok, !damage) << c.summary();
        LogCapture log;
        int points = 0;
        {
            gps::Track t(dir.wfile("~"));
            points = t.count(0);
            EXPECT_TRUE(log.has(sealed_up_to(3000, t.count(0)))) << log.text;
            EXPECT_GE(t.count(0), 3000 + 2048);
            if (damage) {
                EXPECT_TRUE(log.has(L"rebuilt level 2 of")) << log.text;
                EXPECT_TRUE(log.has(L"after point 3000")) << log.text;
            }
            EXPECT_TRUE(t.levels_agree());
        }
        c = gps::check_track(dir.file("~"));
        EXPECT_TRUE(c.ok) << c.summary();
        // Repaired, and sealed whole again at the close.
        LogCapture again;
        gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
        EXPECT_TRUE(again.has(sealed_up_to(points, points))) << again.text;
    }
}

// A torn tail after a sealed part (a crash mid-write) is cut back to it; the
// level, changed, no longer fits the old seal, so the close seals anew.
TEST(TrackSeal, ALevelRepairedAfterTheSealIsSealedAgain) {
    ScratchDir dir;
    make_track(dir.wfile("~"), 3000);
    std::ofstream(level_path(dir, 5), std::ios::binary | std::ios::app) << "xyz";
    {
        LogCapture log;
        gps::Track t(dir.wfile("~"));
        EXPECT_TRUE(log.has(sealed_up_to(3000, 3000))) << log.text;
        EXPECT_TRUE(log.has(L"rebuilt level 5 ")) << log.text;
    }
    LogCapture log;
    gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
    EXPECT_TRUE(log.has(sealed_up_to(3000, 3000))) << log.text;
    EXPECT_FALSE(log.has(L"does not fit")) << log.text;
}

// A seal is no authority over what is read: one made to fit damaged levels
// spares them the comparison, but drawing still checks every index it
// follows, and the check tool compares everything.
TEST(TrackSeal, AFittingSealOverDamagedLevelsMisleadsNoReader) {
    ScratchDir dir;
    make_track(dir.wfile("~"), 3000);
    for (int r = 1; r < 40; r += 3) put_i32(level_path(dir, 3), r * 16 + 8, 0x7FFFFFF0 - r);
    put_i32(level_path(dir, 5), 2 * 16 + 12, -9);
    {
        int fds[gps::kTrackLevels];
        std::int64_t sizes[gps::kTrackLevels];
        for (int l = 0; l < gps::kTrackLevels; ++l) {
            fds[l] = ::open(level_path(dir, l).c_str(), O_RDONLY);
            sizes[l] = static_cast<std::int64_t>(file_size(level_path(dir, l)));
        }
        gps::TrackSeal seal;
        ASSERT_TRUE(gps::make_seal(fds, sizes, seal));
        ASSERT_TRUE(gps::write_seal(dir.file("~.seal"), seal));
        for (int fd : fds) ::close(fd);
    }
    struct Lines : gps::Track::LineProcessor {
        int n = 0, points = 0;
        bool in_range = true;
        void on_line(const gps::TrackPosition& a, const gps::TrackPosition& b) override {
            ++n;
            for (const auto* p : {&a, &b}) in_range = in_range && p->index >= 0 && p->index < points;
        }
    };
    for (auto mode : {gps::Track::Mode::read_only, gps::Track::Mode::record}) {
        LogCapture log;
        gps::Track t(dir.wfile("~"), mode);
        EXPECT_TRUE(log.has(L"sealed up to")) << log.text;
        for (double margin : {2e6, 2e4, 300.0}) {
            Lines lines;
            lines.points = t.count(0);
            t.render(gps::Track::RenderRequest(gps::GPSPoint(24.2, 60.0), margin, 0.0), 1000, &lines);
            EXPECT_TRUE(lines.in_range);
        }
    }
    const gps::TrackCheck c = gps::check_track(dir.file("~"));
    EXPECT_FALSE(c.ok);
    EXPECT_NE(c.summary().find("level 3 differs"), std::string::npos) << c.summary();
}

TEST(TrackSeal, ClearingRemovesTheSealFirst) {
    ScratchDir dir;
    make_track(dir.wfile("~"), 500);
    gps::Track t(dir.wfile("~"));
    t.clear();
    EXPECT_FALSE(std::filesystem::exists(dir.file("~.seal")));
    drive(t, 0, 10);
    ASSERT_TRUE(t.flush());
    EXPECT_TRUE(std::filesystem::exists(dir.file("~.seal")));
    LogCapture log;
    gps::Track again(dir.wfile("~"), gps::Track::Mode::read_only);
    EXPECT_TRUE(log.has(sealed_up_to(10, 10))) << log.text;
}

// ---- the flush behind the recording ---------------------------------------------

namespace {

// A sync hook that records the level of every sync and holds the syncs
// while closed.
struct GatedSyncs {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int held = 0;  // syncs that reached the gate
    std::vector<int> levels;
    int fail_level = -1;  // the next sync of this level fails

    GatedSyncs() {
        gps::AppendReadFile::set_sync_hook([this](int fd) {
            std::unique_lock<std::mutex> lock(m);
            ++held;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
            const int l = level_of(fd);
            levels.push_back(l);
            if (l == fail_level) {
                fail_level = -1;
                return -1;
            }
            return ::fdatasync(fd);
        });
    }
    ~GatedSyncs() { gps::AppendReadFile::set_sync_hook(nullptr); }
    void set_open(bool o) {
        {
            std::lock_guard<std::mutex> lock(m);
            open = o;
        }
        cv.notify_all();
    }
    void wait_held() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return held > 0; });
    }
    std::vector<int> taken() {
        std::lock_guard<std::mutex> lock(m);
        return levels;
    }
};

const std::vector<int> kLevelsThenZero = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

}  // namespace

TEST(FlushBehind, LevelZeroIsWrittenAtOnceAndTheSyncsRunBehindInOrder) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    drive(t, 0, 200);
    GatedSyncs syncs;
    // The syncs hang (a slow disk): the flush returns, the records are in
    // the files already, and no seal claims them yet.
    EXPECT_TRUE(t.flush_behind());
    EXPECT_EQ(file_size(level_path(dir, 0)), 200u * 32u);
    for (int l = 1; l < gps::kTrackLevels; ++l) EXPECT_EQ(t.level(l)->buffered(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("~.seal")));
    drive(t, 200, 100);  // recording goes on
    EXPECT_EQ(t.count(0), 300);
    syncs.set_open(true);
    t.wait_for_syncs();
    EXPECT_EQ(syncs.taken(), kLevelsThenZero);
    // The flush completed: the seal vouches for what it wrote.
    gps::TrackSeal seal;
    ASSERT_TRUE(gps::read_seal(dir.file("~.seal"), seal));
    EXPECT_EQ(seal.size[0], 200 * 32);
}

TEST(FlushBehind, TheNextFlushWaitsForTheLast) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    drive(t, 0, 200);
    GatedSyncs syncs;
    EXPECT_TRUE(t.flush_behind());
    syncs.wait_held();  // the first flush syncs
    drive(t, 200, 50);
    EXPECT_TRUE(t.flush_behind());
    drive(t, 250, 50);
    EXPECT_TRUE(t.flush_behind());  // joins the one waiting
    EXPECT_EQ(file_size(level_path(dir, 0)), 300u * 32u);
    syncs.set_open(true);
    t.wait_for_syncs();
    const std::vector<int> taken = syncs.taken();
    ASSERT_GT(taken.size(), kLevelsThenZero.size());
    EXPECT_EQ(std::vector<int>(taken.begin(), taken.begin() + 10), kLevelsThenZero) << "the first flush whole";
    EXPECT_EQ(taken.back(), 0) << "then the next, level 0 last";
    for (std::size_t i = 11; i + 1 < taken.size(); ++i) EXPECT_GT(taken[i - 1], taken[i]);
    gps::TrackSeal seal;
    ASSERT_TRUE(gps::read_seal(dir.file("~.seal"), seal));
    EXPECT_EQ(seal.size[0], 300 * 32) << "the last seal covers both";
}

TEST(FlushBehind, AFailedSyncIsToldAtTheNextFlushAndDoneAgain) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    drive(t, 0, 200);
    GatedSyncs syncs;
    syncs.fail_level = 3;
    syncs.set_open(true);
    EXPECT_TRUE(t.flush_behind());
    t.wait_for_syncs();
    EXPECT_FALSE(std::filesystem::exists(dir.file("~.seal"))) << "a flush whose sync failed seals nothing";
    EXPECT_FALSE(t.flush_behind()) << "told once";
    t.wait_for_syncs();
    EXPECT_TRUE(t.flush_behind());
    t.wait_for_syncs();
    const std::vector<int> taken = syncs.taken();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 3), 2) << "level 3 synced again";
    EXPECT_TRUE(std::filesystem::exists(dir.file("~.seal")));
    EXPECT_TRUE(t.flush());
}
