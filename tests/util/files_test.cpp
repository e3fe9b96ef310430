// Reading whole files and replacing files safely, a full disk and a
// read-only folder included.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disk_faults.h"
#include "tests/support/temp_dir.h"
#include "util/private_file.h"
#include "util/replace_file.h"
#include "util/whole_file.h"

namespace {

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class Files : public ::testing::Test {
protected:
    wrtest::TempDir dir;
    const std::string old_bytes = std::string("old \0 content", 13);
};

TEST_F(Files, ReadWholeFileKnowsItsLimits) {
    const std::string path = dir.file("f.bin");
    wrtest::write_file(path, old_bytes);
    std::string out;
    int error = -1;
    EXPECT_TRUE(util::read_whole_file(path, out, 100, &error));
    EXPECT_EQ(out, old_bytes);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(util::read_whole_file(path, out, old_bytes.size()));
    EXPECT_FALSE(util::read_whole_file(path, out, old_bytes.size() - 1, &error));
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(util::read_whole_file(dir.file("missing"), out, 100, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(util::read_whole_file(dir.path, out, 100, &error));
    EXPECT_EQ(error, EISDIR);
}

// Contents of every size around the reader's growth steps come back byte for
// byte from a regular file and from a pipe (no size to go by), and a bound
// one byte short refuses them.
TEST_F(Files, ReadWholeFileReadsEverySizeFromFilesAndPipes) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                   std::size_t{4097}, std::size_t{65537}, std::size_t{300001}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        const std::string path = dir.file("f.bin");
        wrtest::write_file(path, bytes);
        std::string out = "stale";
        EXPECT_TRUE(util::read_whole_file(path, out, size));
        EXPECT_EQ(out, bytes);

        for (const std::size_t bound : {size, size == 0 ? std::size_t{0} : size - 1}) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            std::thread writer([&] {
                std::size_t at = 0;
                while (at < bytes.size()) {
                    const ssize_t n = write(fds[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 5000));
                    if (n <= 0) break;
                    at += static_cast<std::size_t>(n);
                }
                close(fds[1]);
            });
            int error = -1;
            const bool read = util::read_whole_file("/dev/fd/" + std::to_string(fds[0]), out, bound, &error);
            char rest[4096];
            while (::read(fds[0], rest, sizeof rest) > 0) {}
            close(fds[0]);
            writer.join();
            if (bound == size) {
                EXPECT_TRUE(read);
                EXPECT_EQ(out, bytes);
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, EFBIG);
                EXPECT_EQ(out, bytes.substr(0, bound + 1));
            }
        }
    }
}

TEST_F(Files, ReadFileHeadGivesTheFirstBytesAndTheWholeSize) {
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    const std::string path = dir.file("strip.bmp"), empty = dir.file("empty");
    wrtest::write_file(path, bytes);
    wrtest::write_file(empty, "");
    struct Case {
        std::string path;
        std::size_t head;
        bool read;
        std::string out;
        uint64_t size;
        int error;
    };
    const Case cases[] = {
        {path, 4096, true, bytes.substr(0, 4096), 10000, 0},
        {path, 20000, true, bytes, 10000, 0},
        {empty, 4096, true, "", 0, 0},
        {dir.file("missing"), 4096, false, "", 0, ENOENT},
        {dir.path, 4096, false, "", 0, EISDIR},
        {"/dev/null", 4096, false, "", 0, EINVAL},  // not a regular file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.head));
        std::string out = "stale";
        uint64_t size = 12345;
        int error = -1;
        EXPECT_EQ(util::read_file_head(c.path, out, c.head, size, &error), c.read);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, c.out);
        if (c.read) {
            EXPECT_EQ(size, c.size);
        }
    }
}

TEST_F(Files, ReplacementPutsTheNewFileInPlaceAndKeepsTheMode) {
    const std::string path = dir.file("settings.ini");
    wrtest::write_file(path, old_bytes);
    chmod(path.c_str(), 0640);
    EXPECT_TRUE(util::replace_file(path, "new"));
    EXPECT_EQ(wrtest::read_file(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    // A new file: the caller's mode under the umask.
    const mode_t mask = umask(022);
    EXPECT_TRUE(util::replace_file(dir.file("private.reg"), "x", 0600));
    EXPECT_TRUE(util::replace_file(dir.file("shared.png"), "y"));
    umask(mask);
    EXPECT_EQ(mode_of(dir.file("private.reg")), 0600u);
    EXPECT_EQ(mode_of(dir.file("shared.png")), 0644u);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"private.reg", "settings.ini", "shared.png"}));
}

TEST_F(Files, EveryFailureLeavesTheOldFileByteForByte) {
    const std::string path = dir.file("marks.kmz");
    wrtest::write_file(path, old_bytes);
    const std::string big(100000, 'n');
    struct Case {
        const char* what;
        uint64_t room;  // bytes the disk takes before it is full
        bool streamed;  // written in pieces by ReplacementFile
        int error;
    } cases[] = {
        {"full at once", 0, false, ENOSPC},
        {"full half way", 50000, false, ENOSPC},
        {"full half way, in pieces", 50000, true, ENOSPC},
        {"room for all, but the sync fails", 1000000, false, ENOSPC},
        {"room for all, in pieces, but the sync fails", 1000000, true, ENOSPC},
    };
    for (const Case& c : cases) {
        wrtest::FullDisk full(c.room);
        int error = 0;
        if (c.streamed) {
            util::ReplacementFile out(path);
            ASSERT_TRUE(out.ok()) << c.what;
            for (int i = 0; i < 10 && out.write(big.data(), big.size() / 10); ++i) {}
            EXPECT_FALSE(out.commit()) << c.what;
            error = out.error();
        } else {
            EXPECT_FALSE(util::replace_file(path, big, 0666, &error)) << c.what;
        }
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(wrtest::read_file(path), old_bytes) << c.what;
        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"marks.kmz"}) << c.what;  // no temporary file left
    }
}

TEST_F(Files, ReadOnlyFolderAndAbandonedReplacementLeaveTheOldFile) {
    const std::string path = dir.file("track.kml");
    wrtest::write_file(path, old_bytes);
    {
        util::ReplacementFile out(path);
        ASSERT_TRUE(out.write("half"));
    }  // neither committed nor abandoned: the destructor gives up
    EXPECT_EQ(wrtest::read_file(path), old_bytes);
    chmod(dir.path.c_str(), 0500);
    int error = 0;
    const bool wrote = util::replace_file(path, "new", 0666, &error);
    chmod(dir.path.c_str(), 0700);
    if (geteuid() != 0) {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(wrtest::read_file(path), old_bytes);
    }
    EXPECT_FALSE(util::replace_file(dir.file("no/such/folder/f"), "x"));
    EXPECT_FALSE(util::replace_file(dir.path + "/", "x"));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"track.kml"});
}

TEST_F(Files, TemporaryFileIsBesideTheTargetAndNamedForIt) {
    const std::string path = dir.file("level.0");
    util::ReplacementFile out(path);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.temp_path().rfind(path + util::kTempInfix, 0), 0u) << out.temp_path();
    // A library may write the temporary file by its name.
    std::ofstream(out.temp_path(), std::ios::binary) << "by name";
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(wrtest::read_file(path), "by name");
    EXPECT_FALSE(out.commit());  // once only
}

}  // namespace

TEST_F(Files, UnsyncedReplacementStillSwapsWholeFilesAndFailsCleanly) {
    const std::string path = dir.file("settings_tmp.ini");
    wrtest::write_file(path, old_bytes);
    chmod(path.c_str(), 0640);
    EXPECT_TRUE(util::replace_file_unsynced(path, "new"));
    EXPECT_EQ(wrtest::read_file(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    {
        wrtest::FullDisk full(1);
        EXPECT_FALSE(util::replace_file_unsynced(path, "longer"));
    }
    EXPECT_EQ(wrtest::read_file(path), "new");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"settings_tmp.ini"});
    EXPECT_TRUE(util::sync_file(path));
    EXPECT_FALSE(util::sync_file(dir.file("missing")));
}

namespace {

// Sets a path's modification time seconds ago.
void age(const std::string& path, int seconds) {
    const std::filesystem::file_time_type when =
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
    std::filesystem::last_write_time(path, when);
}

// A temporary name made for target, as the file name in its folder.
std::string temporary_file_name(const std::string& target) {
    const std::string path = util::temporary_name(target);
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

TEST_F(Files, AReplacementRemovesStaleTemporariesOfItsOwnTarget) {
    struct Entry {
        std::string name;
        bool folder;
        int age_seconds;
        bool removed;
    };
    const std::string target = dir.file("marks.kmz");
    const std::string killed = temporary_file_name(target);
    std::string wrong_check = killed;
    wrong_check.back() = wrong_check.back() == 'a' ? 'b' : 'a';
    const std::vector<Entry> entries = {
        {killed, false, 120, true},                                       // a killed export
        {temporary_file_name(target), true, 300, true},                   // a killed import's folder of files
        {temporary_file_name(target), false, 5, false},                   // still being written by another run
        {wrong_check, false, 300, false},                                 // one letter changed: not made here
        {temporary_file_name(dir.file("other.kmz")), false, 300, false},  // another target's
        {killed.substr(0, killed.size() - 1), false, 300, false},         // one letter short
        // The user's own, however old: no check letters vouch for them.
        {"marks.kmz.tmp-backup", false, 30 * 86400, false},
        {"marks.kmz.tmp-photos", true, 30 * 86400, false},
        {"marks.kmz.wrtmp-photos", true, 30 * 86400, false},
        {"marks.kmz.tmp-a1B2c3", false, 300, false},  // a temporary of an earlier build: left
        {"marks.kmz", false, 300, false},             // the target itself
        {"marks.kmz.old", false, 300, false},
    };
    for (const Entry& e : entries) {
        if (e.folder) {
            std::filesystem::create_directory(dir.file(e.name));
            wrtest::write_file(dir.file(e.name + "/~.0"), "level");
            age(dir.file(e.name + "/~.0"), e.age_seconds);
        } else {
            wrtest::write_file(dir.file(e.name), "x");
        }
        age(dir.file(e.name), e.age_seconds);
    }
    // A stale-looking folder with something other than files in it stays.
    const std::string nested = util::temporary_name(target);
    std::filesystem::create_directories(nested + "/sub");
    age(nested, 300);

    ASSERT_TRUE(util::replace_file(target, "new"));
    for (const Entry& e : entries) EXPECT_EQ(!std::filesystem::exists(dir.file(e.name)), e.removed) << e.name;
    EXPECT_TRUE(std::filesystem::exists(nested + "/sub"));
    EXPECT_EQ(wrtest::read_file(target), "new");
}

TEST_F(Files, TemporaryNamesAreCheckedAgainstTheirTarget) {
    const std::string name = temporary_file_name(dir.file("marks.kmz"));
    EXPECT_TRUE(util::is_temporary_name(name, "marks.kmz")) << name;
    EXPECT_FALSE(util::is_temporary_name(name, "marks.kml")) << name;
    EXPECT_NE(name, temporary_file_name(dir.file("marks.kmz")));
    for (const char* users : {"marks.kmz.tmp-backup", "marks.kmz.wrtmp-backup", "marks.kmz.wrtmp-", "marks.kmz"})
        EXPECT_FALSE(util::is_temporary_name(users, "marks.kmz")) << users;
}

TEST_F(Files, NothingIsRemovedThroughALink) {
    // The target's folder is a link to a folder elsewhere.
    std::filesystem::create_directories(dir.file("elsewhere/inner"));
    const std::string there = util::temporary_name(dir.file("elsewhere/~"));
    wrtest::write_file(there, "not to be removed");
    age(there, 300);
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("linked"));
    EXPECT_EQ(util::remove_stale_temporaries(dir.file("linked/~"), 0), 0);
    EXPECT_TRUE(std::filesystem::exists(there));
    // In a real folder, a link bears a temporary folder's name.
    std::filesystem::create_directories(dir.file("real"));
    wrtest::write_file(dir.file("elsewhere/inner/photo.jpg"), "a photo");
    const std::string link = util::temporary_name(dir.file("real/~"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere/inner"), link);
    EXPECT_EQ(util::remove_stale_temporaries(dir.file("real/~"), 0), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("elsewhere/inner/photo.jpg")));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(Files, TemporaryFolderIsBesideTheTargetAndNamedForIt) {
    const std::string folder = util::make_temporary_folder(dir.file("~"));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(dir.file("~") + util::kTempInfix, 0), 0u) << folder;
    EXPECT_TRUE(util::is_temporary_name(folder.substr(dir.path.size() + 1), "~")) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    age(folder, 61);
    EXPECT_EQ(util::remove_stale_temporaries(dir.file("~")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Any name the folder takes can be replaced: where "<name>.wrtmp-" and twelve
// letters would pass the 255 bytes a file name may have, the temporary's name
// holds as much of the target's name as fits (never half a UTF-8 character),
// and its check letters still come from the whole name. What a killed save of
// such a name left goes at the next replacement; the user's files of like
// names, and the leftovers of another name cut the same way, stay.
TEST_F(Files, TheLongestNamesAreReplacedAndTheirLeftoversKnown) {
    struct Case {
        const char* what;
        std::string name;
        std::size_t kept;  // bytes of the name the temporary's name begins with
    };
    const std::string e_acute = "\xc3\xa9", grin = "\xf0\x9f\x98\x80";
    const Case cases[] = {
        {"236 bytes: the whole name still fits", std::string(232, 'a') + ".kmz", 236},
        {"250 bytes", std::string(246, 'b') + ".kmz", 236},
        {"255 bytes", std::string(251, 'c') + ".kmz", 236},
        {"a two-byte character across the cut", std::string(235, 'd') + e_acute + e_acute + ".kml", 235},
        {"a four-byte character across the cut", std::string(234, 'f') + grin + std::string(13, 'g') + ".kmz", 234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wrtest::TempDir folder;
        const std::string target = folder.file(c.name);
        ASSERT_TRUE(util::replace_file(target, "first"));
        ASSERT_TRUE(util::replace_file(target, "second"));  // over the file now there
        EXPECT_EQ(wrtest::read_file(target), "second");
        EXPECT_EQ(names_in(folder.path), std::vector<std::string>{c.name});

        const std::string killed = temporary_file_name(target);
        EXPECT_LE(killed.size(), util::kLongestName);
        EXPECT_EQ(
            killed.compare(0, c.kept + std::strlen(util::kTempInfix), c.name.substr(0, c.kept) + util::kTempInfix), 0)
            << killed;
        EXPECT_TRUE(util::is_temporary_name(killed, c.name));
        std::string wrong_check = killed;
        wrong_check.back() = wrong_check.back() == 'a' ? 'b' : 'a';
        std::string other_name = c.name;
        other_name[other_name.size() - 5] ^= 1;  // the same beginning, another name
        const std::vector<std::string> users = {
            wrong_check, c.name.substr(0, c.kept) + ".wrtmp-photos", temporary_file_name(folder.file(other_name)),
            c.name.substr(0, c.kept - 1) + killed.substr(c.kept),  // not cut where this folder cuts
        };
        wrtest::write_file(folder.file(killed), "half a save");
        age(folder.file(killed), 120);
        for (const std::string& u : users) {
            ASSERT_NE(u, killed);
            wrtest::write_file(folder.file(u), "the user's");
            age(folder.file(u), 120);
        }
        ASSERT_TRUE(util::replace_file(target, "third"));
        EXPECT_FALSE(std::filesystem::exists(folder.file(killed)));
        for (const std::string& u : users) EXPECT_EQ(wrtest::read_file(folder.file(u)), "the user's") << u;
        EXPECT_EQ(wrtest::read_file(target), "third");
    }
}

// A bounded private file goes on in a fresh file past its bound, the full
// one kept as the one ".old" file; each fresh file begins with the header,
// a write is cut only when it is larger than a file, and then between
// units. When the ".old" name is taken by a folder, the file is emptied
// instead: the bound holds either way.
TEST_F(Files, ABoundedPrivateFileKeepsOneOldFile) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        bool old_name_taken;
        std::string now, old;
    };
    // A bound of 11 bytes, the header "HH" and units of two bytes.
    const Case cases[] = {
        {"a write that does not fit starts the next file", {"aabb", "ccdd", "eeff"}, false, "HHeeff", "HHaabbccdd"},
        {"a write larger than a file goes in pieces of whole units",
         {"aa", "0123456789abcdef"},
         false,
         "HH89abcdef",
         "HH01234567"},
        {"no .old to be had", {"aabb", "ccdd", "eeff"}, true, "HHeeff", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wrtest::TempDir folder;
        const std::string path = folder.file("trace.log");
        if (c.old_name_taken) std::filesystem::create_directory(path + ".old");
        {
            util::BoundedPrivateFile file(path, 11, "HH", 2);
            ASSERT_TRUE(file.is_open());
            for (const std::string& w : c.writes) EXPECT_TRUE(file.write(w.data(), w.size())) << w;
        }
        EXPECT_EQ(wrtest::read_file(path), c.now);
        if (c.old_name_taken)
            EXPECT_TRUE(std::filesystem::is_directory(path + ".old"));
        else
            EXPECT_EQ(wrtest::read_file(path + ".old"), c.old);
        EXPECT_EQ(names_in(folder.path), (std::vector<std::string>{"trace.log", "trace.log.old"}));
        EXPECT_EQ(mode_of(path), 0600u);
    }
}
