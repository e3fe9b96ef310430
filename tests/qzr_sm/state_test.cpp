// The Smartphone plug-in's state as the host drives it: the menu item's
// name, loading and what a failed or empty load keeps, and when MapDraw
// paints again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/registry.h"
#include "platform/gdi/gdi.h"
#include "plugins/abi/plugin_abi.h"
#include "plugins/qzr_sm/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace {

using qzr_sm::PluginState;
namespace fs = std::filesystem;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring registry_path() {
    std::wstring path;
    liba::reg_read_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, path);
    return path;
}

TEST(QzrSmState, MenuItemName) {
    struct Case {
        int index, length;
        int result;
        std::wstring written;
    } cases[] = {{0, 8, 8, L"Load qzr"}, {0, 20, 8, L"Load qzr"}, {0, 7, 8, L""}, {0, 0, 8, L""}, {2, 20, 0, L""}};
    const PluginState state;
    for (const auto& c : cases) {
        std::vector<wchar_t> buffer(32, L'#');
        EXPECT_EQ(state.menu_item_name(c.index, buffer.data(), c.length), c.result) << c.index << " " << c.length;
        // No terminating zero is written after the name.
        EXPECT_EQ(std::wstring(buffer.data(), c.written.size()), c.written);
        EXPECT_EQ(buffer[c.written.size()], L'#');
    }
}

TEST(QzrSmState, WhatALoadKeeps) {
    wrtest::TempDir dir("qzr-sm-state");
    // A map cut inside its last layer: the layers before it stay.
    std::ifstream in(kFixtures + "cases/all_kinds_v5.qzr", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.qzr", std::ios::binary) << bytes.substr(0, bytes.size() - 10);

    PluginState state;
    liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, L"");
    EXPECT_EQ(state.load_map(wide(kFixtures + "town_v5.qzr")), 1);
    EXPECT_EQ(registry_path(), wide(kFixtures + "town_v5.qzr"));
    const size_t town_layers = state.map().layers.size();
    // An empty path keeps the map; so does a restore without a path.
    EXPECT_EQ(state.load_map(L""), 0);
    EXPECT_EQ(state.map().layers.size(), town_layers);
    liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, L"");
    EXPECT_EQ(state.restore_last_state(), 0);
    EXPECT_EQ(state.map().layers.size(), town_layers);
    // A cut map fails, keeps what was read, and is not remembered.
    EXPECT_EQ(state.load_map(wide(dir.file("cut.qzr"))), 0);
    ASSERT_EQ(state.map().layers.size(), 6u);
    EXPECT_EQ(state.map().layers[3]->type, 5) << "the polygons were read whole";
    EXPECT_EQ(registry_path(), L"");
    // A file that cannot be opened leaves an empty map.
    EXPECT_EQ(state.load_map(wide(dir.file("missing.qzr"))), 0);
    EXPECT_TRUE(state.map().layers.empty());
}

TEST(QzrSmState, MapDrawPaintsAgainOnlyAfterASet) {
    PluginState state;
    ASSERT_EQ(state.load_map(wide(kFixtures + "town_v5.qzr")), 1);
    plat::Bitmap* bitmap = plat::create_bitmap(240, 320);
    plat::Dc* dc = plat::create_compatible_dc(nullptr);
    plat::select_bitmap(dc, bitmap);
    // The first MapDraw paints, even with no view yet (0 x 0: nothing to copy).
    EXPECT_TRUE(state.repaint_pending());
    state.map_draw(dc);
    EXPECT_FALSE(state.repaint_pending());
    // The same values again still answer 1 and paint again.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state.transformation_set(37.615, 55.75, 25, 0, 240, 320), 1);
        EXPECT_TRUE(state.repaint_pending());
        plat::fill_rect(dc, plat::make_rect(0, 0, 240, 320), plat::rgb(0, 0, 0));
        state.map_draw(dc);
        EXPECT_FALSE(state.repaint_pending());
        EXPECT_EQ(plat::get_pixel(dc, 2, 2), plat::rgb(242, 239, 233)) << "the town's land covers the view";
    }
    plat::delete_dc(dc);
    plat::delete_object(bitmap);
}

}  // namespace
