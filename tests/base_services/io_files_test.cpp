// Files, file information and directory search.
#include <gtest/gtest.h>

#include "base/file.h"
#include "test_util.h"
#include "tests/support/disk_faults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace os;

namespace {

class Files : public ::testing::Test {
protected:
    // Paths starting with %app_path% then land inside dir, as the later reads through dir.file
    // show.
    void SetUp() override { dir.use_as_environment(); }
    wrtest::TempDir dir;
};

TEST_F(Files, MissingFileInReadModeRecordsTheGivenPath) {
    File f(L"%app_path%/missing.bin", 0);
    ASSERT_FALSE(f.ok());
    // The error keeps the path as it was given, before expansion.
    EXPECT_EQ(f.errors().at(0), L"can't open file '%app_path%/missing.bin'");
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(f.read(buf, 4), 0);
    // A file that failed to open reads nothing and leaves the buffer as it was.
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(f.size(), 0);
    EXPECT_FALSE(f.seek(0));
}

TEST_F(Files, ModesCreateTruncateAndAppend) {
    {
        // The mode number decides behaviour. 3 creates a missing file. 2 opens at the end, so tell
        // is 5 and writing appends. 1 truncates to empty. 0 only reads, and a folder cannot be
        // opened as a file.
        File f(L"%app_path%/a.txt", 3);  // created when missing
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.write("hello", 5), 5);
    }
    {
        File f(L"%app_path%/a.txt", 2);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.tell(), 5);
        EXPECT_EQ(f.write(" world", 6), 6);
    }
    EXPECT_EQ(wrtest::read_file(dir.file("a.txt")), "hello world");
    {
        File f(L"%app_path%/a.txt", 1);
        EXPECT_EQ(f.size(), 0);
        f.write("x", 1);
    }
    EXPECT_EQ(wrtest::read_file(dir.file("a.txt")), "x");
    File folder(dir.wpath(), 0);
    EXPECT_FALSE(folder.ok());
}

TEST_F(Files, SkipSeekAndCountsNeverGoNegative) {
    wrtest::write_file(dir.file("d.bin"), "0123456789ABCDEF");
    File f(dir.wfile("d.bin"), 3);
    char buf[16];
    EXPECT_EQ(f.read(buf, 10), 10);
    EXPECT_EQ(f.skip(-4), -4);
    EXPECT_EQ(f.read(buf, 1), 1);
    EXPECT_EQ(buf[0], '6');
    // Reading 10 bytes moves to 10, skip(-4) moves to 6, and reading '6' moves to 7. skip(-100)
    // stops at the start and returns the distance actually moved, -7.
    EXPECT_EQ(f.skip(-100), -7);  // clamped at the start
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.read(buf, -5), 0);
    EXPECT_EQ(f.write(buf, -5), 0);
    EXPECT_FALSE(f.seek(-1));
    // Seeking past the end succeeds, but reading there returns 0.
    EXPECT_TRUE(f.seek(100));
    EXPECT_EQ(f.read(buf, 16), 0);  // past the end: nothing, no harm
    EXPECT_TRUE(f.set_size(4));
    EXPECT_EQ(f.size(), 4);
    // After shrinking to 4 bytes, the position is at the new end.
    EXPECT_EQ(f.tell(), 4);
}

TEST_F(Files, CreateDirectoriesAndFileInfo) {
    create_directories(L"%app_path%/track/sub");
    // Creating an existing folder again must not fail.
    create_directories(L"%app_path%/track/sub");
    FileInfo sub(L"%app_path%/track/sub/");
    EXPECT_TRUE(sub.exists());
    EXPECT_TRUE(sub.is_directory());
    EXPECT_EQ(sub.last_error, 0);
    // Several missing levels are made at once, and a trailing slash is accepted.
    create_directories(L"%app_path%/a/b/c/");  // several missing, written as a folder
    EXPECT_TRUE(FileInfo(L"%app_path%/a/b/c").is_directory());
    FileInfo root(L"/");
    EXPECT_TRUE(root.is_directory());
    FileInfo missing(L"%app_path%/nope");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.last_error, 2);
    wrtest::write_file(dir.file("f.txt"), "12345");
    FileInfo f(L"%app_path%/f.txt");
    EXPECT_EQ(f.attributes & 0x10, 0);
    EXPECT_EQ(f.size, 5u);
    EXPECT_GT(f.last_write_time.year(), 2000);
    EXPECT_TRUE(delete_file(L"%app_path%/f.txt"));
    // The file is already gone, so the second delete fails.
    EXPECT_FALSE(delete_file(L"%app_path%/f.txt"));
    EXPECT_GT(free_disk_space(L"%app_path%"), 0.0);
    // A path that does not exist reports 0 free space.
    EXPECT_EQ(free_disk_space(L"%app_path%/no/such"), 0.0);
}

TEST_F(Files, AtomicWriteLeavesTheOldFileOnFailure) {
    wrtest::write_file(dir.file("s.ini"), "old");
    {
        wrtest::FullDisk full(2);
        // Within the FullDisk scope the write fails, and the old file must keep its content.
        EXPECT_FALSE(write_file_atomically(dir.wfile("s.ini"), "new content", 11));
    }
    EXPECT_EQ(wrtest::read_file(dir.file("s.ini")), "old");
    wrtest::write_file(dir.file("plain"), "x");
    EXPECT_FALSE(write_file_atomically(dir.wfile("plain/s.ini"), "a", 1));  // parent is a file
    EXPECT_TRUE(write_file_atomically(dir.wfile("s.ini"), "new content", 11));
    EXPECT_EQ(wrtest::read_file(dir.file("s.ini")), "new content");
    // No temporary files are left behind.
    FinderCollector c;
    // No sibling matching s.ini.* remains after the failed and the successful writes.
    Finder::find(c, dir.wpath(), L"s.ini.*", L"", false);
    EXPECT_TRUE(c.files.empty());
}

TEST_F(Files, PathStatusFollowsLinksOnlyWhenAsked) {
    wrtest::write_file(dir.file("f.txt"), "12345");
    create_directories(dir.wfile("folder"));
    ASSERT_EQ(symlink("f.txt", dir.file("to_file").c_str()), 0);
    ASSERT_EQ(symlink("folder", dir.file("to_folder").c_str()), 0);
    ASSERT_EQ(symlink("gone", dir.file("dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool follow;
        bool found, regular, directory;
    };
    // Followed, a link reports its target. Not followed, the link itself is found but is neither
    // regular nor a directory. A dangling link is found only when not followed, and a missing name
    // is never found.
    const Case cases[] = {
        {"f.txt", true, true, true, false},      {"f.txt", false, true, true, false},
        {"folder", true, true, false, true},     {"folder", false, true, false, true},
        {"to_file", true, true, true, false},    {"to_file", false, true, false, false},
        {"to_folder", true, true, false, true},  {"to_folder", false, true, false, false},
        {"dangling", true, false, false, false}, {"dangling", false, true, false, false},
        {"missing", true, false, false, false},  {"missing", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : " not followed"));
        const PathStatus s = path_status(dir.file(c.name), c.follow);
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.regular, c.regular);
        EXPECT_EQ(s.directory, c.directory);
        EXPECT_EQ(is_regular_file(dir.file(c.name), c.follow), c.regular);
        EXPECT_EQ(path_exists(dir.file(c.name), c.follow), c.found);
    }
    // The wide form expands path macros; a file's stamp changes with its content.
    const PathStatus before = path_status(std::wstring(L"%app_path%/f.txt"));
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 5);
    EXPECT_TRUE(before.same_file_state(path_status(dir.file("f.txt"))));
    wrtest::write_file(dir.file("f.txt"), "123456");
    // Rewriting the file from 5 to 6 bytes must change its state.
    EXPECT_FALSE(before.same_file_state(path_status(dir.file("f.txt"))));
}

TEST_F(Files, FolderNamesRefuseAFolderOfTooManyNames) {
    create_directories(dir.wfile("few"));
    for (const char* n : {"a", "b", "c"}) wrtest::write_file(dir.file(std::string("few/") + n), "x");
    std::vector<std::string> names;
    // The limit counts "." and "..", so three files need a limit of 5.
    ASSERT_TRUE(folder_names(dir.file("few"), 5, names));  // a, b, c, "." and ".."
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b", "c"}));
    // One name too many fails and leaves the list empty.
    EXPECT_FALSE(folder_names(dir.file("few"), 4, names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(folder_names(dir.file("none"), 100, names));
}

TEST_F(Files, RemoveFolderOfFilesKeepsAFolderThatHoldsAFolder) {
    create_directories(dir.wfile("flat"));
    wrtest::write_file(dir.file("flat/x.0"), "x");
    wrtest::write_file(dir.file("flat/x.1"), "x");
    // A folder holding only files is removed with its files.
    remove_folder_of_files(dir.file("flat"));
    EXPECT_FALSE(path_exists(dir.file("flat")));
    create_directories(dir.wfile("deep/inner"));
    wrtest::write_file(dir.file("deep/x.0"), "x");
    wrtest::write_file(dir.file("deep/inner/kept"), "x");
    // With a sub-folder present, the files are removed, but the sub-folder and what it holds stay.
    remove_folder_of_files(dir.file("deep"));
    EXPECT_FALSE(path_exists(dir.file("deep/x.0")));
    EXPECT_TRUE(path_exists(dir.file("deep/inner/kept")));
}

TEST_F(Files, Size64OfAnOpenFile) {
    wrtest::write_file(dir.file("s.bin"), "0123456789");
    File f(dir.wfile("s.bin"), 0);
    EXPECT_EQ(f.size64(), 10);
    File missing(dir.wfile("nope.bin"), 0);
    // A file that failed to open gives -1.
    EXPECT_EQ(missing.size64(), -1);
}

class Walk : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        // The tree has a folder named with a dot (a.b), a .SKIN file in upper case, a non-skin
        // file, and a loop link from Night back up to skins.
        create_directories(dir.wfile("skins/Night"));
        create_directories(dir.wfile("skins/a.b"));
        wrtest::write_file(dir.file("skins/Default.skin"), "d");
        wrtest::write_file(dir.file("skins/Night/Night.SKIN"), "n");
        wrtest::write_file(dir.file("skins/a.b/noext"), "x");
        wrtest::write_file(dir.file("skins/zz.txt"), "z");
        if (symlink("..", dir.file("skins/Night/loop").c_str()) != 0) FAIL();
    }
};

TEST_F(Walk, RecursiveSortedCaseInsensitiveAndSafeFromLinkLoops) {
    FinderCollector c;
    // *.skin matches Night.SKIN without regard to case. Results come back sorted and keep the
    // unexpanded %app_path% prefix. The loop link must not make the walk repeat or hang.
    EXPECT_TRUE(Finder::find(c, L"%app_path%/skins", L"*.skin", L"*", true));
    std::vector<std::wstring> want = {L"%app_path%/skins/Default.skin", L"%app_path%/skins/Night/Night.SKIN"};
    EXPECT_EQ(c.files, want);
}

TEST_F(Walk, NonRecursiveReportsFilesThenFoldersOfOneLevel) {
    struct Rec : Finder {
        bool on_file(const std::wstring& p) override {
            seen.push_back(L"F " + p);
            return true;
        }
        bool on_directory(const std::wstring& p) override {
            seen.push_back(L"D " + p);
            return true;
        }
        std::vector<std::wstring> seen;
    } r;
    Finder::find(r, L"skins", L"*.*", L"*", false);  // relative: nothing there
    EXPECT_TRUE(r.seen.empty());
    Finder::find(r, dir.wfile("skins"), L"*.*", L"*", false);
    std::wstring s = dir.wfile("skins");
    // Within a level, files come first, then folders. Folders match the third pattern "*", so
    // Night is reported although it has no dot.
    std::vector<std::wstring> want = {L"F " + s + L"/Default.skin", L"F " + s + L"/zz.txt", L"D " + s + L"/Night",
                                      L"D " + s + L"/a.b"};
    EXPECT_EQ(r.seen, want);
}

TEST_F(Walk, FalseFromACallbackEndsOnlyThatFolder) {
    struct StopFirst : Finder {
        bool on_file(const std::wstring& p) override {
            files.push_back(p);
            return false;
        }
        std::vector<std::wstring> files;
    } s;
    Finder::find(s, dir.wfile("skins"), L"*", L"*", true);
    // One file per folder: the first file of skins stops its files and its
    // sub-folders; nothing else.
    ASSERT_EQ(s.files.size(), 1u);
    // Default.skin is the first file under skins, and returning false there ends both skins' files
    // and its sub-folders.
    EXPECT_EQ(s.files[0], dir.wfile("skins/Default.skin"));
}

}  // namespace

#include "platform/sys/module.h"

namespace {

TEST(Modules, LoadsASharedObjectAndFindsItsSymbols) {
    // libm.so.6 is used as a shared object expected on the system.
    plat::Module m = plat::load_module("libm.so.6");
    ASSERT_TRUE(m) << plat::module_error();
    EXPECT_NE(plat::module_symbol(m, "cos"), nullptr);
    EXPECT_EQ(plat::module_symbol(m, "no_such_symbol_here"), nullptr);
    // A failed symbol lookup leaves a message in module_error.
    EXPECT_FALSE(plat::module_error().empty());
    plat::unload_module(m);
    // Unloading resets the handle so it tests false.
    EXPECT_FALSE(m);
    plat::Module none = plat::load_module("/nonexistent/plugin.so");
    EXPECT_FALSE(none);
    EXPECT_FALSE(plat::module_error().empty());
}

TEST(Modules, DeviceLibraryNamesBecomeSharedObjects) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* native;
    } cases[] = {{L"%app_path%/plugins/none.dll", L"%app_path%/plugins/none.so"},
                 {L"%app_path%\\plugins\\QZR.DLL", L"%app_path%\\plugins\\QZR.so"},
                 {L"plugins/qzr.Dll", L"plugins/qzr.so"},
                 {L"plugins/none.so", L"plugins/none.so"},
                 {L"plugins/none.dll.bak", L"plugins/none.dll.bak"},
                 {L"dll", L"dll"},
                 {L"", L""}};
    // A final ".dll" in any case becomes ".so", and the rest of the path, backslashes included,
    // stays. ".dll.bak", a bare "dll" and an empty name are left as they are.
    for (const Case& c : cases) EXPECT_EQ(plat::native_module_path(c.stored), c.native) << c.stored;
}

}  // namespace
