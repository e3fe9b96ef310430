// Track level files: admission, buffering, torn tails, short writes, rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "storage_test_util.h"

using namespace storage_test;

namespace {

std::vector<int> counts(gps::Track& t) {
    std::vector<int> c;
    for (int l = 0; l < gps::kTrackLevels; ++l) c.push_back(t.count(l));
    return c;
}

// Raw bytes of every level file, for comparing two tracks.
std::vector<std::string> level_bytes(const std::string& base) {
    std::vector<std::string> out;
    for (int l = 0; l < gps::kTrackLevels; ++l) {
        std::ifstream in(base + "." + std::to_string(l), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Writes the point straight into level 0, as a copy or a bulk import does.
void write_level_zero(gps::Track& t, const gps::GPSPoint& p) {
    unsigned char rec[32];
    p.encode_record(rec);
    ASSERT_EQ(t.level(0)->write(rec, 32), 32);
}

struct FreeSpaceGuard {
    ~FreeSpaceGuard() { gps::Track::set_free_space_probe(nullptr); }
};
struct WriteHookGuard {
    ~WriteHookGuard() { gps::AppendReadFile::set_write_hook(nullptr); }
};

}  // namespace

TEST(TrackFiles, NamesAndBufferSizes) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    EXPECT_EQ(t.level_file_name(0), dir.wfile("~.0"));
    EXPECT_EQ(t.level_file_name(9), dir.wfile("~.9"));
    const int expected[] = {32768, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32};
    for (int l = 0; l < 10; ++l) EXPECT_EQ(gps::Track::level_buffer_size(l), expected[l]) << l;
    for (int l = 0; l < 10; ++l) EXPECT_TRUE(std::filesystem::exists(dir.file("~." + std::to_string(l))));
}

TEST(TrackFiles, AdmissionByDistance) {
    struct Case {
        const char* what;
        double metres;
        bool force;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"0.5 m goes to level 0 only", 0.5, false, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"5 m passes 1 m and 4 m, not 16 m", 5.0, false, {2, 2, 2, 1, 1, 1, 1, 1, 1, 1}},
        {"force enters every level", 0.0, true, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        gps::Track t(dir.wfile("~"));
        ASSERT_TRUE(t.append(quantised(10.0, 50.0), false));
        EXPECT_EQ(counts(t), std::vector<int>(10, 1)) << "the first point enters every level";
        gps::LevelRecord r;
        ASSERT_TRUE(t.read_level_record(1, 0, r));
        EXPECT_EQ(r.point_index, 0);
        EXPECT_EQ(r.parent_index, 0);
        ASSERT_TRUE(t.append(quantised(10.0, 50.0 + c.metres * kDegreesPerMetre), c.force));
        EXPECT_EQ(counts(t), c.expected) << c.what;
    }
}

TEST(TrackFiles, AFailedLevelStopsHigherLevels) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    ASSERT_TRUE(t.append(quantised(10.0, 50.0), false));
    ASSERT_TRUE(t.append(quantised(10.0, 50.0 + 5 * kDegreesPerMetre), false));  // levels 0-2
    // 3 m from the last point (fails level 2's 4 m) but 8 m from level 3's
    // last point: it still must not enter level 3.
    ASSERT_TRUE(t.append(quantised(10.0, 50.0 + 8 * kDegreesPerMetre), false));
    EXPECT_EQ(counts(t), (std::vector<int>{3, 3, 2, 1, 1, 1, 1, 1, 1, 1}));
    gps::LevelRecord r;
    ASSERT_TRUE(t.read_level_record(2, 1, r));
    EXPECT_EQ(r.point_index, 1);
    EXPECT_EQ(r.parent_index, 1) << "parent is the record just appended to level 1";
}

TEST(TrackFiles, ReadsSeeBufferedRecordsBeforeAnyFlush) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    gps::GPSPoint p = quantised(-3.25, 40.5, 123.45);
    p.speed = 3.5;
    ASSERT_TRUE(t.append(p, false));
    EXPECT_EQ(file_size(dir.file("~.0")), 0u) << "still buffered";
    gps::GPSPoint back;
    ASSERT_TRUE(t.read_point(0, back));
    EXPECT_EQ(back, p);
    EXPECT_NEAR(back.speed, 3.5, 0.01);
    gps::TrackPosition pos = t.read_position(0);
    EXPECT_EQ(pos.longitude, static_cast<std::int32_t>(-3.25 * gps::kAngleToRecord));
    EXPECT_FALSE(t.read_point(1, back));
    EXPECT_FALSE(t.read_point(-1, back));
}

TEST(TrackFiles, SeekAndPositionOfTheFile) {
    ScratchDir dir;
    gps::AppendReadFile f(dir.file("x"), 64);
    char bytes[40] = {1, 2, 3};
    EXPECT_EQ(f.write(bytes, 40), 40);
    EXPECT_EQ(f.tell(), 40);
    EXPECT_EQ(f.size(), 40);
    EXPECT_EQ(file_size(dir.file("x")), 0u);
    EXPECT_EQ(f.write(bytes, 40), 40);  // fills the 64-byte buffer once
    EXPECT_EQ(file_size(dir.file("x")), 64u);
    EXPECT_FALSE(f.seek(81));
    EXPECT_EQ(f.tell(), 80);
    EXPECT_TRUE(f.seek(1));
    char got[3];
    EXPECT_EQ(f.read(got, 3), 3);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 3);
    // A read across the disk part and the buffer.
    char all[80];
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.read(all, 80), 80) << "the disk part, then the buffer";
    EXPECT_EQ(all[40], 1);
    EXPECT_EQ(all[41], 2);
    EXPECT_EQ(f.read(all, 1), 0) << "at the end";
}

// Small reads of the written-out part are served from a cached block; what
// they answer follows appends that reach the disk, a cut, and new bytes
// written over the cut, as the file itself does.
TEST(TrackFiles, ReadsFollowAppendsAndCutsOfTheWrittenPart) {
    ScratchDir dir;
    gps::AppendReadFile f(dir.file("x"), 16);
    auto fill = [](unsigned char* b, int n, int first) {
        for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
    };
    auto read_at = [&](int at, int n) {
        std::vector<unsigned char> out(static_cast<std::size_t>(n));
        EXPECT_TRUE(f.seek(at));
        out.resize(static_cast<std::size_t>(std::max(f.read(out.data(), n), 0)));
        return out;
    };
    unsigned char bytes[5000];
    fill(bytes, 32, 0);
    ASSERT_EQ(f.write(bytes, 32), 32);
    ASSERT_TRUE(f.write_out());
    EXPECT_EQ(read_at(4, 4), (std::vector<unsigned char>{4, 5, 6, 7}));
    // Appended and written out behind the part read before.
    fill(bytes, 32, 32);
    ASSERT_EQ(f.write(bytes, 32), 32);
    ASSERT_TRUE(f.write_out());
    EXPECT_EQ(read_at(28, 8), (std::vector<unsigned char>{28, 29, 30, 31, 32, 33, 34, 35}));
    // Past the first block, across a block boundary, and a read larger than a block.
    fill(bytes, 5000, 64);
    ASSERT_EQ(f.write(bytes, 5000), 5000);
    ASSERT_TRUE(f.write_out());
    EXPECT_EQ(read_at(4094, 4), (std::vector<unsigned char>{4094 % 256, 4095 % 256, 0, 1}));
    EXPECT_EQ(read_at(4100, 2), (std::vector<unsigned char>{4, 5}));
    const std::vector<unsigned char> big = read_at(0, 5064);
    ASSERT_EQ(big.size(), 5064u);
    for (int i = 0; i < 5064; ++i) ASSERT_EQ(big[static_cast<std::size_t>(i)], static_cast<unsigned char>(i)) << i;
    // A cut, then other bytes where the old ones were.
    ASSERT_TRUE(f.truncate(8));
    EXPECT_EQ(read_at(4, 8), (std::vector<unsigned char>{4, 5, 6, 7})) << "nothing past the cut";
    fill(bytes, 24, 200);
    ASSERT_EQ(f.write(bytes, 24), 24);
    ASSERT_TRUE(f.write_out());
    EXPECT_EQ(read_at(6, 4), (std::vector<unsigned char>{6, 7, 200, 201}));
}

TEST(TrackFiles, TornTailIsCutAtOpen) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("~"));
        ASSERT_TRUE(t.append(quantised(1, 1), true));
    }
    // 33 bytes at level 0, 33 at level 3.
    for (const char* name : {"~.0", "~.3"}) {
        std::ofstream out(dir.file(name), std::ios::binary | std::ios::app);
        out.write("\x7f", 1);
        std::filesystem::resize_file(dir.file(name), 33);
    }
    std::vector<std::wstring> lines;
    gps::set_storage_log_hook([&](const std::wstring& l) { lines.push_back(l); });
    {
        gps::Track t(dir.wfile("~"));
        EXPECT_EQ(t.count(0), 1);
        EXPECT_EQ(t.count(3), 1) << "level 3 rebuilt from level 0";
        EXPECT_EQ(file_size(dir.file("~.0")), 32u);
        EXPECT_EQ(file_size(dir.file("~.3")), 16u);
        // The next point lands on a whole-record offset.
        ASSERT_TRUE(t.append(quantised(2, 2), true));
        gps::GPSPoint back;
        ASSERT_TRUE(t.read_point(1, back));
        EXPECT_EQ(back, quantised(2, 2));
    }
    gps::set_storage_log_hook(nullptr);
    int torn = 0, rebuilt = 0;
    for (const auto& l : lines) {
        torn += l.find(L"torn tail of") != std::wstring::npos;
        rebuilt += l.find(L"rebuilt level 3 ") != std::wstring::npos;
    }
    EXPECT_EQ(torn, 1);
    EXPECT_EQ(rebuilt, 1);
}

TEST(TrackFiles, ShortWriteKeepsRecordsAndReportsFailure) {
    ScratchDir dir;
    WriteHookGuard guard;
    int appended = 0;
    {
        gps::Track t(dir.wfile("~"));
        // The disk takes only half of each write: the volume is full.
        gps::AppendReadFile::set_write_hook([](int fd, const void* data, std::size_t n, off_t off) -> ssize_t {
            return n > 1 ? ::pwrite(fd, data, n / 2, off) : -1;
        });
        bool failed = false;
        for (int i = 0; i < 3000 && !failed; ++i) {
            int before = t.count(0);
            if (t.append(quantised(0.001 * i, 10.0), false)) {
                ++appended;
            } else {
                failed = true;
                EXPECT_EQ(t.count(0), before) << "a refused point is not counted";
            }
        }
        // The hook's first write-out of each call takes half, then the rest
        // of the loop takes halves again until the whole buffer is out; make
        // the disk fail outright instead.
        gps::AppendReadFile::set_write_hook([](int, const void*, std::size_t, off_t) -> ssize_t { return -1; });
        failed = false;
        for (int i = 3000; i < 6000 && !failed; ++i) {
            int before = t.count(0);
            if (t.append(quantised(0.001 * i, 10.0), false)) {
                ++appended;
            } else {
                failed = true;
                EXPECT_EQ(t.count(0), before);
            }
        }
        EXPECT_TRUE(failed) << "a full disk must show as a failed append";
        EXPECT_FALSE(t.flush());
        // Space comes back; the buffered records reach the disk at the end.
        gps::AppendReadFile::set_write_hook(nullptr);
    }
    gps::Track t(dir.wfile("~"));
    EXPECT_EQ(t.count(0), appended) << "no acknowledged point is lost";
    gps::GPSPoint back;
    ASSERT_TRUE(t.read_point(appended - 1, back));
    EXPECT_EQ(back, quantised(0.001 * (appended - 1), 10.0));
}

TEST(TrackFiles, FreeSpaceGuard) {
    ScratchDir dir;
    FreeSpaceGuard guard;
    gps::Track t(dir.wfile("~"));
    gps::Track::set_free_space_probe([](const std::string&) { return 175.0; });
    EXPECT_FALSE(t.append(quantised(1, 1), false));
    EXPECT_EQ(t.count(0), 0);
    gps::Track::set_free_space_probe([](const std::string&) { return 176.0; });
    EXPECT_TRUE(t.append(quantised(1, 1), false));
    EXPECT_EQ(t.count(0), 1);
}

// The free space is cached while plenty is left: the file system is asked
// once for many points, again after a flush (another writer may have filled
// the disk), and at every point while less than 1 MiB is left.
TEST(TrackFiles, FreeSpaceIsAskedAgainAfterAFlushAndNearTheEnd) {
    ScratchDir dir;
    FreeSpaceGuard guard;
    int asked = 0;
    double free = 100.0 * (1 << 20);
    gps::Track::set_free_space_probe([&](const std::string&) {
        ++asked;
        return free;
    });
    gps::Track t(dir.wfile("~"));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(t.append(quantised(i * 0.001, 0), false));
    EXPECT_EQ(asked, 1) << "no system call per point";
    free = 175.0;
    ASSERT_TRUE(t.flush());
    EXPECT_FALSE(t.append(quantised(2, 0), false)) << "the disk filled meanwhile";
    // Under 1 MiB every point asks: the disk filling up is seen at once.
    free = (1 << 20) - 1000.0;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(t.append(quantised(3 + i * 0.001, 0), false));
    free = 175.0;
    EXPECT_FALSE(t.append(quantised(4, 0), false));
    free = 176.0;
    EXPECT_TRUE(t.append(quantised(4, 0), false));
    EXPECT_EQ(t.count(0), 1021);
}

// Levels appended after a clear or a rebuild of the same track equal a
// rebuild from level 0: nothing of the walk before is remembered.
TEST(TrackFiles, LevelsAfterClearAndRebuildEqualARebuild) {
    ScratchDir a, b;
    {
        gps::Track inc(a.wfile("~"));
        gps::Track bulk(b.wfile("~"));
        auto walk = [](gps::Track& t, double lon, int n, double step_m) {
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(t.append(quantised(lon + i * step_m * kDegreesPerMetre, 60), false));
        };
        walk(inc, 24.0, 300, 7.0);
        inc.clear();
        walk(inc, 24.0 + 3.0 * kDegreesPerMetre, 300, 5.0);  // close to the cleared walk's points
        ASSERT_TRUE(inc.rebuild_levels(0x3FE));
        walk(inc, 24.01, 200, 3.0);
        for (int i = 0; i < inc.count(0); ++i) {
            gps::GPSPoint p;
            ASSERT_TRUE(inc.read_point(i, p));
            write_level_zero(bulk, p);
        }
        ASSERT_TRUE(bulk.level(0)->flush());
        ASSERT_TRUE(bulk.rebuild_levels());
        EXPECT_EQ(counts(inc), counts(bulk));
    }
    EXPECT_EQ(level_bytes(a.file("~")), level_bytes(b.file("~")));
}

TEST(TrackFiles, RebuildEqualsIncrementalLevels) {
    ScratchDir a, b;
    const std::string base_a = a.file("~"), base_b = b.file("~");
    {
        gps::Track inc(a.wfile("~"));
        gps::Track bulk(b.wfile("~"));
        // A wandering walk with steps of 0.3 m to 300 m, over 10000 points
        // (level 0 is then read in three runs by the rebuild).
        double lon = 24.0, lat = 60.0;
        unsigned seed = 12345;
        for (int i = 0; i < 10000; ++i) {
            seed = seed * 1103515245u + 12345u;
            double step = 0.3 * (1 << ((seed >> 16) % 11));
            lon += step * kDegreesPerMetre * (((seed >> 8) & 1) ? 1 : -0.5);
            lat += step * kDegreesPerMetre * (((seed >> 9) & 1) ? 1 : -0.3);
            gps::GPSPoint p = quantised(lon, lat, (seed >> 20) % 500);
            ASSERT_TRUE(inc.append(p, false));
            write_level_zero(bulk, p);
        }
        ASSERT_TRUE(bulk.level(0)->flush());
        ASSERT_TRUE(bulk.rebuild_levels());
        EXPECT_EQ(counts(inc), counts(bulk));
        EXPECT_GT(inc.count(5), 1);
    }
    EXPECT_EQ(level_bytes(base_a), level_bytes(base_b));
}

TEST(TrackFiles, RebuildOfAnEmptyLevelZeroChangesNothing) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    gps::LevelRecord r{1, 2, 3, 4};
    ASSERT_TRUE(t.append_level_record(4, r));
    EXPECT_TRUE(t.rebuild_levels());
    EXPECT_EQ(t.count(4), 1);
}

TEST(TrackFiles, ClearAndReopen) {
    ScratchDir dir;
    gps::Track t(dir.wfile("~"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.append(quantised(i * 0.01, 0), false));
    t.close_files();
    EXPECT_FALSE(t.is_open());
    EXPECT_EQ(file_size(dir.file("~.0")), 5u * 32u) << "closing writes the buffers";
    EXPECT_FALSE(t.append(quantised(1, 1), false));
    t.open_files();
    EXPECT_TRUE(t.is_open());
    EXPECT_EQ(t.count(0), 5);
    t.clear();
    EXPECT_EQ(counts(t), std::vector<int>(10, 0));
    EXPECT_EQ(file_size(dir.file("~.0")), 0u);
}

TEST(TrackFiles, UnopenableLevelKeepsRecordsInItsBuffer) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("~.0"));  // a folder where the file should be
    gps::Track t(dir.wfile("~"));
    EXPECT_FALSE(t.level(0)->ok());
    ASSERT_TRUE(t.append(quantised(1, 1), false));
    gps::GPSPoint back;
    EXPECT_TRUE(t.read_point(0, back));
    // The buffer can never go out: once full, appends answer false.
    int ok = 0;
    for (int i = 0; i < 2000; ++i) ok += t.append(quantised(1 + i * 0.001, 1), false) ? 1 : 0;
    EXPECT_LT(ok, 2000);
    EXPECT_LE(t.count(0), 1024);
}
