// Exports on a system where the deflate library cannot be opened: this test
// program is built with the library's name set to one that does not exist
// (CMakeLists.txt). Whatever would be compressed fails plainly, the storage
// log says why, and the file an export replaces stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gps/archive/kml.h"
#include "gps/archive/parallel_deflate.h"
#include "gps/archive/zip.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "tests/gps_storage/storage_test_util.h"
#include "util/replace_file.h"

using namespace storage_test;

namespace {

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const wchar_t kCannotLoad[] = L"Zip - can't load the deflate library: ";

}  // namespace

TEST(DeflateMissing, ExportFailsAndKeepsTheOldFile) {
    ScratchDir dir;
    {
        gps::Track t(dir.wfile("~"));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.append(quantised(i, i), true));
    }
    gps::Track track(dir.wfile("~"), gps::Track::Mode::read_only);
    ASSERT_EQ(track.count(0), 10);
    const unsigned char black[3] = {0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(gps::KMZWriter&)> fill;
    };
    const std::vector<Case> cases = {
        {"marks only", [](gps::KMZWriter& w) { w.add_mark(gps::GPSPoint(1, 2), L"m", L"", gps::IconId()); }},
        {"track points", [&](gps::KMZWriter& w) { w.add_track(track, 0, 10, L"", L"", black, 1); }},
        {"track files", [&](gps::KMZWriter& w) { EXPECT_FALSE(w.add_track_files(dir.wfile("~"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool old_file : {true, false}) {
            const std::string out = dir.file("out.kmz");
            std::filesystem::remove(out);
            if (old_file) std::ofstream(out) << "old contents";
            LogCapture log;
            {
                gps::KMZWriter w(dir.wfile("out.kmz"));
                c.fill(w);
                EXPECT_FALSE(w.finish());
            }
            EXPECT_NE(log.text.find(kCannotLoad), std::wstring::npos) << log.text;
            EXPECT_NE(log.text.find(L"the old file is kept"), std::wstring::npos) << log.text;
            if (old_file)
                EXPECT_EQ(read_bytes(out), "old contents");
            else
                EXPECT_FALSE(std::filesystem::exists(out)) << "no archive is left as if written";
            for (const auto& e : std::filesystem::directory_iterator(dir.path))
                EXPECT_EQ(e.path().filename().string().find(util::kTempInfix), std::string::npos)
                    << e.path() << " left behind";
        }
    }
}

// The compressor itself refuses every call and passes nothing on; a zip
// entry written through it fails the archive.
TEST(DeflateMissing, CompressionAnswersFalse) {
    LogCapture log;
    bool sunk = false;
    gps::ParallelDeflate d(-1, [&sunk](const unsigned char*, std::size_t) { return sunk = true; });
    EXPECT_FALSE(d.write("abc", 3));
    EXPECT_FALSE(d.write_made([](unsigned char*, std::size_t& n) { return (n = 0) == 0; }));
    EXPECT_FALSE(d.append_piece(gps::DeflatedPiece()));
    EXPECT_FALSE(d.flush());
    EXPECT_FALSE(d.finish());
    EXPECT_FALSE(sunk);
    EXPECT_EQ(d.size(), 0u);
    EXPECT_NE(log.text.find(kCannotLoad), std::wstring::npos) << log.text;

    ScratchDir dir;
    ZipWriter z(dir.wfile("out.zip"));
    ASSERT_TRUE(z.is_open()) << "the archive library itself is there";
    EXPECT_FALSE(z.add_data(L"a.txt", "abc", 3));
    EXPECT_FALSE(z.close());
}
