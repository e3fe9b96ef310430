// The staged plugins/qzr.so as the host loads it: its exports, its menu, the
// map named in the registry, and the open dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/map/plugin_library.h"
#include "platform/shell/filedialog.h"
#include "platform/sys/registry.h"
#include "plugins/abi/plugin_abi.h"
#include "tests/support/run_command.h"

namespace {

// Loads the staged map plug-in through the host's own plug-in library and drives its exported
// functions: the menu, restoring the map whose path is kept under kKey in the registry, and the
// open dialog. The platform layer queues the dialog's answers and logs each time it is opened. The
// bounding box is the sign of which map is loaded, with all zeros meaning none.
const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";
const std::string kKey = "HKEY_CURRENT_USER\\Software\\Telka\\QZRPlugin";

// The staged plug-in, bound by the host's own plug-in library; every test
// starts with no map loaded.
struct QzrPlugin {
    // library is declared before f, so it is constructed first and f can bind to its function
    // table. The macro is a narrow string literal; sizeof minus one drops its terminating zero,
    // and each char is widened to one wchar_t.
    map::PluginLibrary library{std::wstring(WR_QZR_PLUGIN, WR_QZR_PLUGIN + sizeof(WR_QZR_PLUGIN) - 1)};
    const map::PluginLibrary::Functions& f;
    QzrPlugin() : f(*library.functions()) { f.free_state(); }
};

std::vector<double> box_of(const QzrPlugin& p) {
    // Filled with -1 so that any of the four values the call leaves unwritten shows up in the
    // comparison.
    std::vector<double> b(4, -1);
    p.f.get_bounding_box(&b[0], &b[1], &b[2], &b[3]);
    return b;
}

void store_path(const std::string& path) {
    plat::RegValue v;
    v.text = path;
    ASSERT_TRUE(plat::reg_store_write(kKey, "path", v));
}

TEST(QzrPlugin, ExportsExactlyTheTwelveFunctions) {
    EXPECT_EQ(wrtest::exported_names(WR_QZR_PLUGIN), wrtest::map_plugin_functions());
}

TEST(QzrPlugin, MenuItem) {
    QzrPlugin plugin;
    EXPECT_EQ(plugin.f.menu_get_items_count(), 1);
    struct Case {
        int index, buffer_length, result;
        const wchar_t* written;
    } cases[] = {{0, 0, 8, L""}, {0, 7, 8, L""}, {0, 8, 8, L"Load QZR"}, {0, 12, 8, L"Load QZR"}, {1, 12, 0, L""}};
    for (const auto& c : cases) {
        std::wstring buffer(12, L'#');
        unsigned char flag = 0;
        EXPECT_EQ(plugin.f.menu_get_item_name(c.index, buffer.data(), c.buffer_length, &flag), c.result);
        const std::wstring written(c.written);
        EXPECT_EQ(buffer, written + std::wstring(12 - written.size(), L'#')) << c.index << " " << c.buffer_length;
        EXPECT_EQ(flag, 0);
    }
    plat::clear_file_dialog_log();
    EXPECT_EQ(plugin.f.menu_do_action(1, plat::Window{}), 0);
    EXPECT_TRUE(plat::file_dialog_log().empty());  // no dialog for another item
}

TEST(QzrPlugin, RestoreLastStateLoadsTheMapNamedInTheRegistry) {
    QzrPlugin plugin;
    EXPECT_EQ(box_of(plugin), (std::vector<double>{0, 0, 0, 0}));
    store_path(kFixtures + "cases/icons_first_v5.qzr");
    // Restoring loads icons_first_v5.qzr, whose box is 29, 50, 31, 52.
    EXPECT_NE(plugin.f.restore_last_state(), 0);
    EXPECT_EQ(box_of(plugin), (std::vector<double>{29, 50, 31, 52}));
    store_path(kFixtures + "no such map.qzr");
    EXPECT_EQ(plugin.f.restore_last_state(), 0);
    EXPECT_EQ(box_of(plugin), (std::vector<double>{29, 50, 31, 52}));  // the loaded map stays
    EXPECT_EQ(plugin.f.free_state(), 1);
    EXPECT_EQ(box_of(plugin), (std::vector<double>{0, 0, 0, 0}));
    // With the path value deleted, restore has nothing to load and returns 0.
    ASSERT_TRUE(plat::reg_store_delete_value(kKey, "path"));
    EXPECT_EQ(plugin.f.restore_last_state(), 0);
}

TEST(QzrPlugin, OpenDialogLoadsTheChosenMap) {
    QzrPlugin plugin;
    plat::clear_file_dialog_log();
    // An empty answer passed with true is a cancelled dialog, so the action returns 0 and no map
    // is loaded.
    plat::queue_file_dialog_answer(L"", true);
    EXPECT_EQ(plugin.f.menu_do_action(0, plat::Window{}), 0);  // cancelled
    EXPECT_EQ(box_of(plugin), (std::vector<double>{0, 0, 0, 0}));
    const std::string chosen = kFixtures + "cases/icons_first_v5.qzr";
    plat::queue_file_dialog_answer(std::wstring(chosen.begin(), chosen.end()), false);
    EXPECT_EQ(plugin.f.menu_do_action(0, plat::Window{}), 1);
    EXPECT_EQ(box_of(plugin), (std::vector<double>{29, 50, 31, 52}));
    // Both dialog openings are logged, so the second entry is the one that loaded the map, and a
    // successful open stores the chosen path in the registry.
    ASSERT_EQ(plat::file_dialog_log().size(), 2u);
    EXPECT_EQ(plat::file_dialog_log()[1].title, L"Open");
    plat::RegValue v;
    ASSERT_TRUE(plat::reg_store_read(kKey, "path", v));
    EXPECT_EQ(v.text, chosen);
}

}  // namespace
