// wayrune-setup, run as a program on small staged folders made for each test
// (and once on the build's own staged folder): what install leaves, what
// uninstall takes away, and what neither may touch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kPocket = std::string(
    "\x7f"
    "ELF pocket pc build\0\1",
    22);
const std::string kSmart = std::string(
    "\x7f"
    "ELF smartphone build\0\2",
    23);

// Every file under a folder: relative path -> its bytes when short, else its
// size and a hash (so a failure prints a few lines, not whole programs);
// links as "-> target". Folders count through the files in them.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (!it->is_directory()) {
            const std::string bytes = wrtest::read_file(it->path());
            out[rel] = bytes.size() <= 64 ? bytes
                                          : std::to_string(bytes.size()) + " bytes, hash " +
                                                std::to_string(std::hash<std::string>()(bytes));
        }
    }
    return out;
}

class SetupDriver : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(stage / "plugins");
        fs::create_directories(stage / "skins");
        wrtest::write_file(stage / "Wayrune", "main program");
        fs::permissions(stage / "Wayrune", fs::perms(0755));
        wrtest::write_file(stage / "launcher", "launcher");
        fs::permissions(stage / "launcher", fs::perms(0755));
        wrtest::write_file(stage / "plugins/qzr.so", kPocket);
        wrtest::write_file(stage / "plugins/none.so", "none");
        wrtest::write_file(stage / "skins/Default.skin", "skin");
        wrtest::write_file(stage / "splash_1.bmp", "BM");
        wrtest::write_file(smartphone_build, kSmart);
    }
    int run(const std::string& verb, const std::string& device, const fs::path& folder,
            const std::string& more = std::string()) {
        std::string command = std::string("'") + WR_SETUP_DRIVER + "' " + verb;
        if (!device.empty()) command += " --device " + device;
        command += " --stage '" + stage.string() + "' --smartphone-plugin '" + smartphone_build.string() + "' " + more +
                   " '" + folder.string() + "' 2>&1";
        output.clear();
        return wrtest::run_command(command, &output);
    }

    wrtest::TempDir dir{"wr-setup-driver"};
    fs::path stage = dir / "stage";
    fs::path smartphone_build = dir / "qzr_sm.so";
    fs::path target = dir / "Program Files" / "Wayrune";
    std::string output;
};

TEST_F(SetupDriver, InstallLeavesThePluginBuildOfTheDevice) {
    struct Case {
        std::string device;
        std::string qzr;
    };
    for (const Case& c : {Case{"pocketpc", kPocket}, Case{"smartphone", kSmart}, Case{"", kPocket}}) {
        ASSERT_EQ(run("install", c.device, target), 0) << output;
        auto got = tree(target);
        EXPECT_EQ(got["plugins/qzr.so"], c.qzr) << c.device;
        EXPECT_EQ(got.count("plugins/qzr_sm.so"), 0u) << c.device;
        // Everything else exactly as staged, executables still executable.
        auto staged = tree(stage);
        staged.erase("plugins/qzr.so");
        got.erase("plugins/qzr.so");
        got.erase("wayrune-setup.list");
        EXPECT_EQ(got, staged) << c.device;
        EXPECT_TRUE((fs::status(target / "Wayrune").permissions() & fs::perms::owner_exec) != fs::perms::none);
        ASSERT_EQ(run("uninstall", c.device, target), 0) << output;
        EXPECT_TRUE(fs::is_empty(target)) << c.device;  // its folders went too
    }
}

TEST_F(SetupDriver, TheDeviceComesFromTheEnvironmentWhenNotGiven) {
    setenv("WAYRUNE_DEVICE", "smartphone:176x220", 1);
    ASSERT_EQ(run("install", "", target), 0) << output;
    unsetenv("WAYRUNE_DEVICE");
    EXPECT_EQ(wrtest::read_file(target / "plugins/qzr.so"), kSmart);
}

TEST_F(SetupDriver, UninstallRemovesWhatInstallAddedAndNothingElse) {
    fs::create_directories(target / "maps");
    wrtest::write_file(target / "maps/mine.qzr", "user map");  // there before
    wrtest::write_file(target / "notes.txt", "user notes");
    ASSERT_EQ(run("install", "smartphone", target), 0) << output;
    wrtest::write_file(target / "settings.ini", "written by the program");  // made afterwards
    wrtest::write_file(target / "plugins/extra.so", "the user's plug-in");
    ASSERT_EQ(run("uninstall", "smartphone", target), 0) << output;
    const std::map<std::string, std::string> expected = {
        {"maps/mine.qzr", "user map"},
        {"notes.txt", "user notes"},
        {"settings.ini", "written by the program"},
        {"plugins/extra.so", "the user's plug-in"},
    };
    EXPECT_EQ(tree(target), expected);
    // Nothing left to remove: said so, and nothing changes.
    EXPECT_NE(run("uninstall", "smartphone", target), 0);
    EXPECT_EQ(tree(target), expected);
}

TEST_F(SetupDriver, WithoutTheSmartphoneBuildThePocketPcBuildStays) {
    fs::remove(smartphone_build);
    ASSERT_EQ(run("install", "smartphone", target), 0) << output;
    EXPECT_NE(output.find("no Smartphone build"), std::string::npos) << output;
    EXPECT_EQ(wrtest::read_file(target / "plugins/qzr.so"), kPocket);
}

TEST_F(SetupDriver, NeverWritesOrRemovesOutsideTheInstallFolder) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    wrtest::write_file(outside / "keep.txt", "keep");
    // A link where the package has a folder: nothing is written through it.
    fs::create_directories(target);
    fs::create_directory_symlink(outside, target / "skins");
    EXPECT_NE(run("install", "pocketpc", target), 0);
    EXPECT_NE(output.find("not a folder"), std::string::npos) << output;
    EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    EXPECT_EQ(wrtest::read_file(target / "Wayrune"), "main program");  // the rest went in

    // A list that names files outside: refused, and they stay.
    fs::remove(target / "skins");
    wrtest::write_file(target / "wayrune-setup.list", "f ../outside/keep.txt\nf Wayrune\n");
    EXPECT_NE(run("uninstall", "pocketpc", target), 0);
    EXPECT_EQ(wrtest::read_file(outside / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(target / "Wayrune"));
    // Nor through a link inside the folder.
    fs::create_directory_symlink(outside, target / "linked");
    wrtest::write_file(target / "wayrune-setup.list", "f linked/keep.txt\nf Wayrune\n");
    EXPECT_NE(run("uninstall", "pocketpc", target), 0);
    EXPECT_EQ(wrtest::read_file(outside / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(target / "Wayrune"));
}

TEST_F(SetupDriver, RefusesBadRequests) {
    const char* bad[] = {
        "",                                  // no verb
        "install",                           // no folder
        "remove '/tmp/x'",                   // no such verb
        "install --device tablet '/tmp/x'",  // no such device
        "install '/tmp/x' '/tmp/y'",         // two folders
    };
    for (const char* args : bad)
        EXPECT_EQ(wrtest::run_command(std::string("'") + WR_SETUP_DRIVER + "' " + args + " 2>/dev/null"), 2) << args;
    // Installing into the staged folder itself would copy it onto itself.
    EXPECT_NE(run("install", "pocketpc", stage), 0);
    EXPECT_NE(run("install", "pocketpc", stage / "plugins"), 0);
    EXPECT_EQ(wrtest::read_file(stage / "plugins/qzr.so"), kPocket);
}

// A folder inside the staged folder is refused whatever its name (one that
// begins with two dots too, or one reached through ".." or a link), and
// nothing is made before the checks pass.
TEST_F(SetupDriver, RefusesEveryFolderInsideTheStagedFolderAndMakesNothing) {
    const std::map<std::string, std::string> staged = tree(stage);
    fs::create_directory_symlink(stage, dir / "stage link");
    const fs::path inside[] = {
        stage / "..foo",
        stage / "new" / "deeper",
        stage / "plugins" / ".." / "..x",
        dir / "stage link" / "sub",
    };
    for (const fs::path& folder : inside) {
        EXPECT_NE(run("install", "pocketpc", folder), 0) << folder;
        EXPECT_NE(output.find("inside the staged folder"), std::string::npos) << folder << ": " << output;
    }
    EXPECT_EQ(tree(stage), staged) << "nothing made or copied in the staged folder";
    EXPECT_FALSE(fs::exists(stage / "..foo"));
    EXPECT_FALSE(fs::exists(stage / "new"));
    // A sibling whose name begins as the staged folder's is not inside it.
    EXPECT_EQ(run("install", "pocketpc", dir / "stage2"), 0) << output;
    EXPECT_EQ(wrtest::read_file(dir / "stage2" / "Wayrune"), "main program");
}

TEST_F(SetupDriver, TheBuildsStagedFolderInstalledForASmartphone) {
    // Any shared object stands for the Smartphone build when it was not built.
    const fs::path sm =
        fs::exists(WR_SMARTPHONE_PLUGIN) ? fs::path(WR_SMARTPHONE_PLUGIN) : fs::path(WR_STAGE_DIR) / "plugins/none.so";
    const std::string more = "--hooks '" + std::string(WR_SETUP_LIBRARY) + "'";
    std::string command = std::string("'") + WR_SETUP_DRIVER + "' install --device smartphone --smartphone-plugin '" +
                          sm.string() + "' " + more + " '" + target.string() + "' 2>&1";
    ASSERT_EQ(wrtest::run_command(command, &output), 0) << output;
    auto got = tree(target);
    auto staged = tree(WR_STAGE_DIR);
    EXPECT_TRUE(wrtest::read_file(target / "plugins/qzr.so") == wrtest::read_file(sm))
        << "qzr.so is not the Smartphone build";
    EXPECT_EQ(got.count("plugins/qzr_sm.so"), 0u);
    got.erase("plugins/qzr.so");
    got.erase("wayrune-setup.list");
    staged.erase("plugins/qzr.so");
    EXPECT_EQ(got, staged);
}

TEST_F(SetupDriver, CmakeInstallMakesTheSameFolderAsTheDriver) {
    const fs::path by_cmake = dir / "by cmake";
    const std::string command = std::string("'") + WR_CMAKE_COMMAND + "' --install '" + WR_BINARY_DIR + "' --prefix '" +
                                by_cmake.string() + "' 2>&1";
    ASSERT_EQ(wrtest::run_command(command, &output), 0) << output;
    const std::string driver = std::string("'") + WR_SETUP_DRIVER + "' install --device " + WR_INSTALL_DEVICE + " '" +
                               target.string() + "' 2>&1";
    ASSERT_EQ(wrtest::run_command(driver, &output), 0) << output;
    EXPECT_EQ(tree(by_cmake), tree(target));
    EXPECT_FALSE(tree(by_cmake).empty());
}

}  // namespace
