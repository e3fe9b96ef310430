// The map plug-in choice of the setup hooks, on folders made for each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/device.h"
#include "setup/plugin_choice.h"
#include "skinner/core/screen.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The two contents differ, so describe() can tell which build a file holds.
const std::string kPocket =
    "pocket pc build\x7f"
    "ELF";
const std::string kSmart = "smartphone build\x01\x02";

// The skinner platform cache is cleared after the kind is set, so nothing read through skinner
// keeps the kind from an earlier case.
void use_device(plat::DeviceKind kind) {
    plat::DeviceProfile p;
    p.kind = kind;
    plat::set_device_profile(p);
    skinner::reset_platform_cache();
}

// What the plug-in folder holds: the bytes of qzr.so and qzr_sm.so, or none.
struct Plugins {
    // std::nullopt means the file is absent; the defaulted == compares both optionals, so a
    // missing file and different bytes both count as a mismatch.
    std::optional<std::string> qzr, qzr_sm;
    bool operator==(const Plugins&) const = default;
};

void put(const wrtest::TempDir& dir, const Plugins& p) {
    // The plugins folder is made even when both builds are absent, so choose_map_plugin always
    // finds it.
    fs::create_directories(dir / "plugins");
    if (p.qzr) wrtest::write_file(dir / "plugins/qzr.so", *p.qzr);
    if (p.qzr_sm) wrtest::write_file(dir / "plugins/qzr_sm.so", *p.qzr_sm);
}

Plugins found(const wrtest::TempDir& dir) {
    Plugins p;
    // qzr.so is read only when it is a regular file, while qzr_sm.so is read whenever anything
    // exists at its path.
    if (fs::is_regular_file(dir / "plugins/qzr.so")) p.qzr = wrtest::read_file(dir / "plugins/qzr.so");
    if (fs::exists(dir / "plugins/qzr_sm.so")) p.qzr_sm = wrtest::read_file(dir / "plugins/qzr_sm.so");
    return p;
}

std::string describe(const std::optional<std::string>& bytes) {
    // Maps bytes to a word, so a failed expectation prints "pocket" or "smart" rather than raw
    // bytes.
    return !bytes ? "none" : *bytes == kPocket ? "pocket" : *bytes == kSmart ? "smart" : "other";
}

TEST(ChooseMapPlugin, KeepsTheBuildThatFitsTheDevice) {
    struct Case {
        const char* what;
        plat::DeviceKind device;
        Plugins before, after;
        const char* trailing;  // after the folder's name
    };
    const auto pocket = plat::DeviceKind::pocket_pc;
    const auto smart = plat::DeviceKind::smartphone;
    // In the last case a Pocket PC that shipped only the Smartphone build ends with neither file:
    // the Smartphone build is removed and nothing becomes qzr.so.
    const Case cases[] = {
        {"pocket pc, both builds", pocket, {kPocket, kSmart}, {kPocket, std::nullopt}, ""},
        {"smartphone, both builds", smart, {kPocket, kSmart}, {kSmart, std::nullopt}, ""},
        {"smartphone, folder with a trailing slash", smart, {kPocket, kSmart}, {kSmart, std::nullopt}, "/"},
        {"pocket pc, folder with a trailing slash", pocket, {kPocket, kSmart}, {kPocket, std::nullopt}, "/"},
        // A package without the Smartphone build keeps the Pocket PC build
        // rather than leaving no plug-in at all.
        {"smartphone, no smartphone build", smart, {kPocket, std::nullopt}, {kPocket, std::nullopt}, ""},
        {"smartphone, only the smartphone build", smart, {std::nullopt, kSmart}, {kSmart, std::nullopt}, ""},
        {"pocket pc, no smartphone build", pocket, {kPocket, std::nullopt}, {kPocket, std::nullopt}, ""},
        {"pocket pc, only the smartphone build", pocket, {std::nullopt, kSmart}, {}, ""},
    };
    for (const Case& c : cases) {
        wrtest::TempDir dir("wr-setup");
        put(dir, c.before);
        use_device(c.device);
        // The trailing text is widened one char at a time, which holds for the ASCII "/" used
        // here; with or without the slash the same build must be chosen.
        setup::choose_map_plugin(dir.wpath() + std::wstring(c.trailing, c.trailing + std::strlen(c.trailing)));
        const Plugins after = found(dir);
        EXPECT_EQ(describe(after.qzr), describe(c.after.qzr)) << c.what;
        EXPECT_EQ(describe(after.qzr_sm), describe(c.after.qzr_sm)) << c.what;
        // describe() gives each unknown content the same word, "other", so this full comparison
        // also catches unknown bytes that differ.
        EXPECT_TRUE(after == c.after) << c.what;
    }
}

TEST(ChooseMapPlugin, AFailedMoveLeavesThePocketPcBuildInPlace) {
    wrtest::TempDir dir("wr-setup");
    put(dir, {kPocket, std::nullopt});
    fs::create_directories(dir / "plugins/qzr_sm.so");  // not a file: it cannot be moved over qzr.so
    use_device(plat::DeviceKind::smartphone);
    setup::choose_map_plugin(dir.wpath());
    // qzr.so must still be a regular file holding the Pocket PC bytes after the move fails.
    ASSERT_TRUE(fs::is_regular_file(dir / "plugins/qzr.so"));
    EXPECT_EQ(wrtest::read_file(dir / "plugins/qzr.so"), kPocket);
}

TEST(ChooseMapPlugin, NoFolderTouchesNothingInTheCurrentFolder) {
    wrtest::TempDir dir("wr-setup");
    put(dir, {kPocket, kSmart});
    const fs::path was = fs::current_path();
    // An empty folder name must not resolve against the current folder: the test runs inside a
    // folder holding both builds and checks that neither device's choice moves or removes them.
    fs::current_path(dir.path);
    use_device(plat::DeviceKind::smartphone);
    setup::choose_map_plugin(L"");
    use_device(plat::DeviceKind::pocket_pc);
    setup::choose_map_plugin(L"");
    // The current folder is restored before the check and before the temporary folder is removed
    // at the end of scope.
    fs::current_path(was);
    EXPECT_TRUE(found(dir) == (Plugins{kPocket, kSmart}));
}

}  // namespace
