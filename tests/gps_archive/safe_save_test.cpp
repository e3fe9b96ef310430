// Every writer of the user's files replaces them safely: with the disk full
// part way through the write, or with room for the bytes but a failing sync,
// the write fails and the old file stays byte for byte, with no temporary
// file left beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/registry.h"
#include "gps/archive/kml.h"
#include "platform/codec/png.h"
#include "tests/support/disk_faults.h"
#include "tests/support/temp_dir.h"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

struct Writer {
    const char* name;
    // Writes the file at target (which exists); answers success.
    std::function<bool(const wrtest::TempDir& dir, const std::string& target)> write;
};

const Writer kWriters[] = {
    {"settings file",
     [](const wrtest::TempDir&, const std::string& target) {
         const std::string text(4000, 's');
         return os::write_file_atomically(wide(target), text.data(), text.size());
     }},
    {"registry store",
     [](const wrtest::TempDir&, const std::string& target) {
         ::setenv("WAYRUNE_REGISTRY", target.c_str(), 1);
         const bool ok = liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
         ::unsetenv("WAYRUNE_REGISTRY");
         return ok;
     }},
    {"PNG picture",
     [](const wrtest::TempDir&, const std::string& target) {
         std::vector<uint32_t> pixels(64 * 64, 0xFF336699);
         return plat::write_png(target, plat::PixelBuffer{pixels.data(), 64, 64, 64});
     }},
    {"marks file of many marks",
     [](const wrtest::TempDir&, const std::string& target) {
         // Enough marks that their text is compressed while they are added.
         gps::KMZWriter w(wide(target));
         for (int i = 0; i < 5000; ++i)
             w.add_mark(gps::GPSPoint(i * 1e-4, 2), L"mark " + std::to_wstring(i), L"", gps::IconId(1, L"tree"));
         return w.finish();
     }},
    {"KMZ export",
     [](const wrtest::TempDir&, const std::string& target) {
         gps::KMZWriter w(wide(target));
         w.add_mark(gps::GPSPoint(1, 2), std::wstring(2000, L'm'), L"", gps::IconId(1, L"tree"));
         return w.finish();
     }},
    {"KMZ entry extracted over a file",
     [](const wrtest::TempDir& dir, const std::string& target) {
         gps::GoogleEarthKMZ in(wide(dir.file("source.kmz")));
         return in.extract_entry(wide(std::filesystem::path(target).filename().string()),
                                 wide(std::filesystem::path(target).parent_path().string()));
     }},
};

TEST(SafeSave, AFailedWriteLeavesTheOldFileOfEveryWriter) {
    const std::string old_bytes = std::string("old\0bytes the user cannot afford to lose", 40);
    struct Disk {
        const char* what;
        uint64_t room;
    } disks[] = {{"full after 16 bytes", 16}, {"room, but the sync fails", 1u << 24}};
    for (const Writer& writer : kWriters) {
        for (const Disk& disk : disks) {
            wrtest::TempDir dir("wr-safe-save");
            std::filesystem::create_directory(dir / "out");
            {
                gps::KMZWriter source(wide(dir.file("source.kmz")));
                ASSERT_TRUE(source.finish());
            }
            const std::string target = dir.file("out/Doc.kml");
            wrtest::write_file(target, old_bytes);
            {
                wrtest::FullDisk full(disk.room);
                EXPECT_FALSE(writer.write(dir, target)) << writer.name << ", " << disk.what;
            }
            EXPECT_EQ(wrtest::read_file(target), old_bytes) << writer.name << ", " << disk.what;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name == "Doc.kml" || name == "Doc.kml.lock") << writer.name << " left " << name;
            }
            // With a healthy disk the same writer succeeds.
            EXPECT_TRUE(writer.write(dir, target)) << writer.name;
            EXPECT_NE(wrtest::read_file(target), old_bytes) << writer.name;
        }
    }
}

}  // namespace
