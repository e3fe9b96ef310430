// setup.so as the installer loads it: exactly the four hooks, their codes,
// and only Install_Exit changing the folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "setup/hooks.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SetupHooks, ExportExactlyTheFourEntryPoints) {
    const std::vector<std::string> expected = {"Install_Exit", "Install_Init", "Uninstall_Exit", "Uninstall_Init"};
    EXPECT_EQ(wrtest::exported_names(WR_SETUP_LIBRARY), expected);
}

class LoadedHooks : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol of the library at load, so an unresolved reference fails
        // here, before any hook is called; RTLD_LOCAL keeps its symbols out of later lookups by
        // other libraries.
        library = dlopen(WR_SETUP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // Each hook is looked up by its exported name and cast to its type from setup/hooks.h; the
        // assertion below stops the test before a null pointer could be called.
        install_init = reinterpret_cast<InstallInitHook>(dlsym(library, "Install_Init"));
        install_exit = reinterpret_cast<InstallExitHook>(dlsym(library, "Install_Exit"));
        uninstall_init = reinterpret_cast<UninstallInitHook>(dlsym(library, "Uninstall_Init"));
        uninstall_exit = reinterpret_cast<UninstallExitHook>(dlsym(library, "Uninstall_Exit"));
        ASSERT_TRUE(install_init && install_exit && uninstall_init && uninstall_exit);
        // Each build is a one-byte file, P and S, so listing() shows at a glance which build ended
        // up as qzr.so.
        fs::create_directories(dir / "plugins");
        wrtest::write_file(dir / "plugins/qzr.so", "P");
        wrtest::write_file(dir / "plugins/qzr_sm.so", "S");
        // The device is a smartphone, so Install_Exit is expected to put the Smartphone build in
        // qzr.so's place.
        plat::DeviceProfile p;
        p.kind = plat::DeviceKind::smartphone;
        plat::set_device_profile(p);
    }
    // The library stays loaded, as in the driver: what it keeps for the
    // whole process (the log, the registry cache) stays reachable.
    std::string listing() const {
        std::string out;
        // Each entry is written as name=bytes followed by one space, so a single remaining file
        // reads as "qzr.so=S ".
        for (const auto& e : fs::directory_iterator(dir / "plugins"))
            out += e.path().filename().string() + "=" + wrtest::read_file(e.path()) + " ";
        return out;
    }

    void* library = nullptr;
    InstallInitHook install_init = nullptr;
    InstallExitHook install_exit = nullptr;
    UninstallInitHook uninstall_init = nullptr;
    UninstallExitHook uninstall_exit = nullptr;
    wrtest::TempDir dir{"wr-hooks"};
};

TEST_F(LoadedHooks, OnlyInstallExitChangesTheFolderAndEveryHookAnswersZero) {
    const std::wstring folder = dir.wpath();
    const std::string before = listing();
    // The three hooks other than Install_Exit get the real folder and must still leave the listing
    // unchanged.
    EXPECT_EQ(install_init(nullptr, 1, 0, folder.c_str()), 0);
    EXPECT_EQ(uninstall_init(nullptr, folder.c_str()), 0);
    EXPECT_EQ(uninstall_exit(nullptr), 0);
    EXPECT_EQ(listing(), before);
    // Afterwards only qzr.so remains, and it holds the Smartphone build's byte.
    EXPECT_EQ(install_exit(nullptr, folder.c_str(), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(listing(), "qzr.so=S ");
}

TEST_F(LoadedHooks, FailuresAndMissingFoldersStillAnswerDone) {
    fs::remove(dir / "plugins/qzr_sm.so");
    const std::wstring folder = dir.wpath();
    // With qzr_sm.so gone and nonzero third and fourth arguments, Install_Exit still answers 0 and
    // leaves the Pocket PC build alone.
    EXPECT_EQ(install_exit(nullptr, folder.c_str(), 1, 2, 0, 0, 0), 0);
    EXPECT_EQ(listing(), "qzr.so=P ");
    // A null folder and a folder that does not exist must also answer 0 without crashing.
    EXPECT_EQ(install_exit(nullptr, nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(install_exit(nullptr, L"/no/such/folder", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(install_init(nullptr, 0, 1, nullptr), 0);
    EXPECT_EQ(uninstall_init(nullptr, nullptr), 0);
}

}  // namespace
