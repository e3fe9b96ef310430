// Importing a track from a KMZ archive: a kill at any step leaves the old
// track or the new one, whole; hostile archives and the budget.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <set>

#include "gps/archive/kml.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "gps/storage/track_check.h"
#include "tests/gps_storage/storage_test_util.h"
#include "tests/support/minizip_archive.h"
#include "util/replace_file.h"

using namespace storage_test;

namespace {

// Builds a track of n points, each 25 m east of the one before from lon0, with latitude cycling
// through nine 4 m steps. ASSERT_TRUE here returns only from this helper, not from the calling
// test. The tests read name.0 right after this returns, so they rely on t's files being on disk
// once t goes out of scope.
void make_track(const std::wstring& name, int n, double lon0) {
    gps::Track t(name);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(
            t.append(quantised(lon0 + i * 25 * kDegreesPerMetre, 50.0 + (i % 9) * 4 * kDegreesPerMetre), false));
}

// Lists only the folder's own entries, not those of subfolders, so src counts as one name.
// Comparing whole sets means any leftover temporary file or folder makes the test fail.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Resets the probe even when an ASSERT ends the test early, so later tests see the default
// free-space probe.
struct FreeSpaceGuard {
    ~FreeSpaceGuard() { gps::Track::set_free_space_probe(nullptr); }
};

}  // namespace

struct KillPoint {
    const char* step;  // the import step after which the importer dies
    bool with_old_track;
    bool gives_new;  // what the target holds once it is opened
};

class KilledImport : public ::testing::TestWithParam<KillPoint> {};

// The import runs in a forked child, and a hook sends SIGKILL at the named step. The parent then
// opens the target as the program would and checks which track it holds. If the child reaches
// _exit(3), the step was never hit, and the WIFSIGNALED check below fails.
TEST_P(KilledImport, LeavesTheOldTrackOrTheNewOneWhole) {
    const KillPoint& k = GetParam();
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("src"));
    std::filesystem::create_directories(dir.file("doc"));
    make_track(dir.wfile("src/new"), 900, 6.0);
    // The archive carries level 0 and foreign levels the import must not use.
    wrtest::write_minizip_archive(dir.file("in.kmz"), {{"new.0", wrtest::read_file(dir.file("src/new.0"))},
                                                       {"new.3", std::string(64, '\x55')},
                                                       {"Doc.kml", "<kml/>"}});
    if (k.with_old_track) make_track(dir.wfile("doc/~"), 300, 2.0);
    const std::string old_level0 = k.with_old_track ? wrtest::read_file(dir.file("doc/~.0")) : "";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string step = k.step;
        // The hook is set only in the child, so the parent's own use of the importer is never
        // killed.
        gps::GoogleEarthKMZ::set_import_hook([step](const std::string& s) {
            if (s == step) ::raise(SIGKILL);
        });
        gps::GoogleEarthKMZ in(dir.wfile("in.kmz"));
        in.import_track(L"new", dir.wfile("doc/~"));
        ::_exit(3);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at " << k.step;

    {
        // The block closes this Track before check_track reads the same files.
        gps::Track opened(dir.wfile("doc/~"));
        EXPECT_TRUE(opened.levels_agree());
    }
    gps::TrackCheck c = gps::check_track(dir.file("doc/~"));
    EXPECT_TRUE(c.ok) << c.summary();
    const std::string level0 = wrtest::read_file(dir.file("doc/~.0"));
    // The archive's new.3 holds 0x55 filler, so levels 1 to 9 matching src's own levels shows they
    // were rebuilt and the archive's levels were not used.
    if (k.gives_new) {
        EXPECT_EQ(level0, wrtest::read_file(dir.file("src/new.0")));
        for (int l = 1; l < 10; ++l)
            EXPECT_EQ(wrtest::read_file(dir.file("doc/~." + std::to_string(l))),
                      wrtest::read_file(dir.file("src/new." + std::to_string(l))))
                << "level " << l << " rebuilt, not the archive's";
    } else {
        // With no old track, old_level0 is empty, so the target's level 0 must read as empty.
        EXPECT_EQ(level0, old_level0);
    }
}

// Only the cases killed after "renamed 0" expect the new track. Every earlier kill point, over a
// track or into nothing, must leave what was there before.
INSTANTIATE_TEST_SUITE_P(Steps, KilledImport,
                         ::testing::Values(KillPoint{"extracted", true, false}, KillPoint{"rebuilt", true, false},
                                           KillPoint{"renamed 9", true, false}, KillPoint{"renamed 4", true, false},
                                           KillPoint{"renamed 1", true, false}, KillPoint{"renamed 0", true, true},
                                           KillPoint{"renamed 5", false, false}, KillPoint{"renamed 0", false, true}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                             // Builds the test name, for example "renamed 0" over a track gives
                             // renamed_0_over_a_track. The suffix keeps the two "renamed 0" cases
                             // apart, and spaces become underscores because test names cannot hold
                             // them.
                             std::string n = std::string(info.param.step) +
                                             (info.param.with_old_track ? "_over_a_track" : "_into_nothing");
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST(Import, ALaterImportRemovesWhatAKilledOneLeft) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("src"));
    make_track(dir.wfile("src/t"), 50, 6.0);
    wrtest::write_minizip_archive(dir.file("in.kmz"), {{"t.0", wrtest::read_file(dir.file("src/t.0"))}});
    // Makes a folder under the temporary name beside "~", holding a stray t.0 dated five minutes
    // back. This stands for what a killed import leaves. The expected listing has no such name, so
    // the import must remove it.
    const std::string left = util::temporary_name(dir.file("~"));
    std::filesystem::create_directory(left);
    wrtest::write_file(left + "/t.0", std::string(3200, 'x'));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    std::filesystem::last_write_time(left + "/t.0", old);
    std::filesystem::last_write_time(left, old);
    gps::GoogleEarthKMZ in(dir.wfile("in.kmz"));
    ASSERT_TRUE(in.import_track(L"t", dir.wfile("~")));
    // The imported track comes sealed.
    std::set<std::string> expected = {"in.kmz", "src", "~.seal"};
    for (int l = 0; l < 10; ++l) expected.insert("~." + std::to_string(l));
    EXPECT_EQ(names_in(dir.path), expected);
}

TEST(Import, TheImportedTrackOpensSealed) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("src"));
    make_track(dir.wfile("src/t"), 900, 6.0);
    wrtest::write_minizip_archive(dir.file("in.kmz"), {{"t.0", wrtest::read_file(dir.file("src/t.0"))}});
    gps::GoogleEarthKMZ in(dir.wfile("in.kmz"));
    ASSERT_TRUE(in.import_track(L"t", dir.wfile("~")));
    LogCapture log;
    gps::Track t(dir.wfile("~"), gps::Track::Mode::read_only);
    // All 900 points are reported sealed when the track is opened read-only.
    EXPECT_NE(log.text.find(L"sealed up to point 900 of 900"), std::wstring::npos) << log.text;
}

TEST(Import, AnArchiveWithoutLevelZeroChangesNothing) {
    ScratchDir dir;
    make_track(dir.wfile("name"), 40, 3.0);
    const std::string users = wrtest::read_file(dir.file("name.1"));
    wrtest::write_minizip_archive(dir.file("evil.kmz"),
                                  {{"name.1", std::string(160, '\x7f')}, {"x/../name.2", std::string(16, '\1')}});
    const std::set<std::string> before = names_in(dir.path);
    LogCapture log;
    gps::GoogleEarthKMZ in(dir.wfile("evil.kmz"));
    EXPECT_EQ(in.list_tracks(), std::vector<std::wstring>{L"name"});
    EXPECT_FALSE(in.extract(L"name", dir.wpath()));
    EXPECT_FALSE(in.import_track(L"name", dir.wfile("name")));
    EXPECT_EQ(wrtest::read_file(dir.file("name.1")), users) << "the user's level 1 is untouched";
    EXPECT_EQ(names_in(dir.path), before);
    EXPECT_NE(log.text.find(L"holds no level 0 of the track 'name'"), std::wstring::npos) << log.text;
}

TEST(Import, TheBudgetIsTheTrackFormatAndTheFreeSpace) {
    ScratchDir dir;
    FreeSpaceGuard guard;
    std::filesystem::create_directories(dir.file("src"));
    make_track(dir.wfile("src/t"), 100, 6.0);  // 3200 bytes of level 0
    wrtest::write_minizip_archive(dir.file("in.kmz"), {{"t.0", wrtest::read_file(dir.file("src/t.0"))}});
    make_track(dir.wfile("~"), 20, 1.0);
    const std::string before = wrtest::read_file(dir.file("~.0"));
    gps::GoogleEarthKMZ in(dir.wfile("in.kmz"));
    // Level 0 and levels 1..9 rebuilt in the worst case: 5.5 x 3200 bytes, and a reserve of 1 MiB.
    gps::Track::set_free_space_probe([](const std::string&) { return 3200 * 5.5 + (1 << 20) - 1; });
    LogCapture log;
    EXPECT_FALSE(in.import_track(L"t", dir.wfile("~")));
    EXPECT_NE(log.text.find(L"not enough free space"), std::wstring::npos);
    // The refused import leaves the existing track's level 0 as it was.
    EXPECT_EQ(wrtest::read_file(dir.file("~.0")), before);
    // Exactly the budget is enough, so the second import succeeds.
    gps::Track::set_free_space_probe([](const std::string&) { return 3200 * 5.5 + (1 << 20); });
    EXPECT_TRUE(in.import_track(L"t", dir.wfile("~")));
    EXPECT_EQ(wrtest::read_file(dir.file("~.0")), wrtest::read_file(dir.file("src/t.0")));
}
