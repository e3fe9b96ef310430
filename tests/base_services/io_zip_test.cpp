// The stored-zip reader on real archives made by zip and on hostile ones.
#include <gtest/gtest.h>

#include "base/zipfile.h"
#include "test_util.h"
#include "tests/support/zip_bytes.h"

#include <chrono>
#include <cstdint>
#include <sys/stat.h>

using namespace liba;

namespace {

using wrtest::local_entry;

class Zip : public ::testing::Test {
protected:
    // Stores the bytes in the temporary folder and returns the wide path that ZipFile opens.
    std::wstring write(const std::string& name, const std::string& bytes) {
        wrtest::write_file(dir.file(name), bytes);
        return dir.wfile(name);
    }
    // Rewinds first so the walk starts at the archive's first entry, whatever was opened before.
    // An empty name ends the list.
    static std::vector<std::wstring> names(ZipFile& z) {
        std::vector<std::wstring> out;
        z.rewind();
        for (std::wstring n = z.next_entry(); !n.empty(); n = z.next_entry()) out.push_back(n);
        return out;
    }
    // Tests that need real archives skip when the zip tool is not on the PATH.
    bool have_zip() { return std::system("command -v zip >/dev/null 2>&1") == 0; }
    void zip(const std::string& args) {
        // Runs zip inside the temporary folder so stored names are relative, such as
        // "Skin/Main.BMP". A nonzero exit fails the test and prints the command.
        std::string cmd = "cd '" + dir.path + "' && zip -q " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    wrtest::TempDir dir;
};

TEST_F(Zip, RealStoredArchiveFindsEntriesByEitherSeparatorAndCase) {
    if (!have_zip()) GTEST_SKIP() << "zip is not installed";
    mkdir(dir.file("Skin").c_str(), 0700);
    wrtest::write_file(dir.file("Default.skin"), "properties");
    wrtest::write_file(dir.file("Skin/Main.BMP"), std::string(30, 'b'));
    // -0 stores the files uncompressed and -X leaves out extra fields. The e.zip archive keeps
    // them, so the reader must step over the extra field.
    zip("-0 -X skin.zip Default.skin Skin/Main.BMP");
    zip("-0 e.zip Default.skin");  // with extra fields
    ZipFile z(dir.wfile("skin.zip"));
    // A backslash and lower case still find "Skin/Main.BMP".
    ASSERT_TRUE(z.open_entry(L"skin\\main.bmp"));
    EXPECT_EQ(z.size(), 30);
    char buf[100];
    EXPECT_EQ(z.read(buf, 100), 30);
    EXPECT_EQ(z.read(buf, 100), 0);
    // After seek(28) only 2 bytes remain, so skip(10) moves 2. From the end at 30, skip(-40) stops
    // at the start, a move of -30. Seeking to 31 or to -1 fails.
    EXPECT_TRUE(z.seek(28));
    EXPECT_EQ(z.skip(10), 2);
    EXPECT_EQ(z.skip(-40), -30);
    EXPECT_FALSE(z.seek(31));
    EXPECT_FALSE(z.seek(-1));
    // Entries are read-only: write reports 0 bytes.
    EXPECT_EQ(z.write("x", 1), 0);
    ASSERT_TRUE(z.open_entry(L"DEFAULT.SKIN"));
    EXPECT_EQ(z.read(buf, 100), 10);
    EXPECT_EQ(std::string(buf, 10), "properties");
    ZipFile e(dir.wfile("e.zip"));
    ASSERT_TRUE(e.open_entry(L"Default.skin"));
    EXPECT_EQ(e.read(buf, 100), 10);
}

TEST_F(Zip, DeflatedFirstEntryHidesEverything) {
    if (!have_zip()) GTEST_SKIP() << "zip is not installed";
    wrtest::write_file(dir.file("big.txt"), std::string(5000, 'a'));
    wrtest::write_file(dir.file("small.bin"), "s");
    zip("-9 d1.zip big.txt");
    zip("-0 d1.zip small.bin");
    ZipFile z(dir.wfile("d1.zip"));
    EXPECT_FALSE(z.open_entry(L"small.bin"));
    EXPECT_EQ(z.size(), 0);
}

TEST_F(Zip, DataDescriptorsAndStreamedArchives) {
    if (!have_zip()) GTEST_SKIP() << "zip is not installed";
    wrtest::write_file(dir.file("a.txt"), "AAA");
    wrtest::write_file(dir.file("b.txt"), "BBBB");
    // With data descriptors forced, the second stored entry still opens and reads its 4 bytes.
    zip("-0 -fd dd.zip a.txt b.txt");
    ZipFile dd(dir.wfile("dd.zip"));
    ASSERT_TRUE(dd.open_entry(L"b.txt"));
    char buf[8];
    EXPECT_EQ(dd.read(buf, 8), 4);
    std::string cmd = "cd '" + dir.path + "' && printf streamed | zip -q -0 p.zip - >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ZipFile p(dir.wfile("p.zip"));
    EXPECT_TRUE(names(p).empty());  // sizes 0xFFFFFFFF: nothing opens, nothing breaks
}

// Each case gives the number of entries the walk should list and must finish within one second, so
// no header can make the reader loop or read far.
TEST_F(Zip, HostileArchivesEndTheWalkQuickly) {
    const std::string good = local_entry("ok.txt", "hello");
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
    } cases[] = {
        {"empty file", "", 0},
        {"text file", "not a zip at all, just text\n", 0},
        {"truncated header", good.substr(0, 20), 0},
        {"truncated data", good.substr(0, good.size() - 2), 0},
        {"size pointing back at the header", good + local_entry("loop", "", 0, 0, 0xFFFFFFFFu - 33, 0xFFFFFFFFu - 33),
         1},
        {"huge size", local_entry("big", std::string(10, 'x'), 0, 0, 0x7FFFFFF0, 0x7FFFFFF0), 0},
        {"deflated with equal sizes", local_entry("d", "xxxx", 8), 0},
        {"unequal sizes", local_entry("u", "xxxx", 0, 0, 4, 5), 0},
        {"NUL inside the name", local_entry(std::string("a\0b", 3), "x") + good, 2},
        {"name past the end", good.substr(0, 32), 0},
        {"bit 3 with zero sizes", local_entry("s", "", 0, 8) + good, 1},
    };
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        ZipFile z(write("h.zip", c.bytes));
        EXPECT_EQ(names(z).size(), c.entries) << c.what;
        EXPECT_FALSE(z.open_entry(L"missing")) << c.what;
        char buf[64];
        EXPECT_EQ(z.read(buf, 64), 0) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
    }
    ZipFile nul(write("n.zip", local_entry(std::string("a\0b", 3), "x")));
    EXPECT_TRUE(nul.open_entry(L"a"));
    // A missing file reports archive_ok false, and every lookup in it fails.
    ZipFile missing(dir.wfile("none.zip"));
    EXPECT_FALSE(missing.archive_ok());
    EXPECT_FALSE(missing.open_entry(L"x"));
}

}  // namespace
