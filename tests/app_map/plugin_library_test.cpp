// The map plug-in host: binding the twelve functions, validity, the menu item
// names and the menu items, and the thin calls.
#include <cmath>
#include <limits>

#include "app/map/plugin_library.h"
#include "fixture_plugin.h"
#include "skinner/menus/menu_item.h"

using namespace maptest;

namespace {

// The twelve entry points a plug-in must export; the first test builds one fixture per name that
// lacks exactly that export.
const char* const kExports[] = {"MenuGetItemsCount",
                                "MenuGetItemName",
                                "MenuDoAction",
                                "RestoreLastState",
                                "FreeState",
                                "MapDraw",
                                "GetBoundingBox",
                                "TransformationSet",
                                "TransformationGet",
                                "TransformationConvertToScreen",
                                "TransformationConvertFromScreen",
                                "TransformationGetScale"};

// Every operation of the host that could reach the plug-in.
void exercise(map::PluginLibrary& lib) {
    lib.restore_last_state();
    lib.free_state();
    lib.do_menu_action(0, plat::Window{});
    double box[4];
    // The box is left uninitialised because these are pure outputs.
    lib.get_bounding_box(&box[0], &box[1], &box[2], &box[3]);
    lib.map_draw(reinterpret_cast<plat::Dc*>(&box));  // never handed on
    unsigned char flag = 0;
    lib.get_menu_item_name(0, &flag);
    skinner::MenuItem root;
    lib.add_menu_items(root, L"mitMap1 ");
    // With no usable plug-in no menu item is added, so the root stays without children.
    EXPECT_TRUE(root.children.empty());
    map::Transformation& t = lib.transformation;
    t.set(10, 20, 30, 0, 240, 320);
    t.set_scale(5);
    t.set_position(1, 2);
    t.set_angle(0.5);
    double x = 0, y = 0;
    // Both conversions report failure (0) rather than writing through the pointers.
    EXPECT_EQ(t.convert_to_screen(1, 2, &x, &y), 0);
    EXPECT_EQ(t.convert_from_screen(1, 2, &x, &y), 0);
    t.centre_on_screen_point(5, 5);
    // Without a plug-in the zoom and normalisation return the scale they were given, here 7.
    EXPECT_EQ(t.zoom(7, true), 7);
    EXPECT_EQ(t.normalize_scale(7), 7);
    t.fit_with_box(0, 0, 1, 1, 240, 320);
}

}  // namespace

// For each missing export the library must be invalid and its transformation unusable. functions()
// is null, no fixture entry point is ever called, and the log records VALID = 'false' with the
// fixture's path.
TEST(PluginLibrary, LackingAnyOneExportMakesItInvalidAndNothingIsEverCalled) {
    LogCapture log;
    for (const char* name : kExports) {
        SCOPED_TRACE(name);
        // A fixture named after the missing export, e.g. "fixture_without_MapDraw".
        Fixture fixture(std::string("fixture_without_") + name);
        map::PluginLibrary lib(fixture.wpath());
        EXPECT_FALSE(lib.is_valid());
        EXPECT_FALSE(lib.transformation.is_usable());
        EXPECT_EQ(lib.functions(), nullptr);
        exercise(lib);
        EXPECT_EQ(fixture.calls(kAll), 0);
        EXPECT_NE(log.text().find("PluginLibrary::is_valid path = '" + fixture.path + "' VALID = 'false'\n"),
                  std::string::npos);
    }
}

TEST(PluginLibrary, LibraryThatDoesNotLoadIsInvalid) {
    // The path is kept exactly as given, even when empty or never loaded. Each of the three must
    // leave a non-empty load error and still survive every operation.
    for (const std::wstring path : {L"/nonexistent/plugins/none.so", L"", L"%app_path%/plugins/missing.so"}) {
        map::PluginLibrary lib(path);
        EXPECT_EQ(lib.path(), path);
        EXPECT_FALSE(lib.is_valid());
        EXPECT_FALSE(lib.load_error().empty());
        exercise(lib);
    }
}

// The complete fixture is valid and logs VALID = 'true'. Calls pass through to it, with results
// the fixture chooses.
TEST(PluginLibrary, CompletePluginIsValidAndItsCallsReachIt) {
    LogCapture log;
    Fixture fixture("fixture_full");
    map::PluginLibrary lib(fixture.wpath());
    ASSERT_TRUE(lib.is_valid());
    EXPECT_NE(log.text().find("PluginLibrary::is_valid path = '" + fixture.path + "' VALID = 'true'\n"),
              std::string::npos);
    ASSERT_NE(lib.functions(), nullptr);
    // Through the raw function table, the fixture's scale function gives 6 for (3, 1).
    EXPECT_EQ(lib.functions()->get_scale(3, 1), 6);
    EXPECT_EQ(lib.do_menu_action(0, plat::Window{}), 1);
    EXPECT_EQ(lib.do_menu_action(1, nullptr), 0);
    // Both menu actions reached the plug-in, even the one with a null window.
    EXPECT_EQ(fixture.calls(kDoAction), 2);
    EXPECT_EQ(lib.free_state(), 1);
    EXPECT_EQ(lib.restore_last_state(), 0);
    // A null device context is not passed on, so the draw count stays 0.
    lib.map_draw(nullptr);  // no device context: nothing to draw on
    EXPECT_EQ(fixture.calls(kDraw), 0);
}

// The name is first asked for with an empty buffer. The plug-in reports the length, and a second
// call with that many characters fetches it: "Load map" is 8, hence two calls.
TEST(PluginLibrary, MenuItemNameGrowsTheBufferOnce) {
    Fixture fixture("fixture_full");
    map::PluginLibrary lib(fixture.wpath());
    unsigned char flag = 0;
    EXPECT_EQ(lib.get_menu_item_name(0, &flag), L"Load map");
    EXPECT_EQ(fixture.calls(kItemName), 2);  // the empty buffer, then 8 characters
    // Items 1 and 7 give an empty name: one the fixture leaves unnamed, one beyond its items.
    EXPECT_EQ(lib.get_menu_item_name(1, &flag), L"");
    EXPECT_EQ(lib.get_menu_item_name(7, &flag), L"");
    EXPECT_EQ(lib.get_menu_item_name(2, &flag), L"Third");
    // The flag written for item 2 is what add_menu_items turns into a checked item.
    EXPECT_EQ(flag, 1);
}

// The hostile fixture reports a different length each time. The host gives up after kMaxNameRounds
// calls with an empty name, and an empty name adds no menu item.
TEST(PluginLibrary, NameWhoseLengthKeepsChangingEndsAfterThreeRounds) {
    Fixture fixture("fixture_hostile");
    map::PluginLibrary lib(fixture.wpath());
    ASSERT_TRUE(lib.is_valid());
    unsigned char flag = 0;
    EXPECT_EQ(lib.get_menu_item_name(0, &flag), L"");
    EXPECT_EQ(fixture.calls(kItemName), map::PluginLibrary::kMaxNameRounds);
    skinner::MenuItem root;
    lib.add_menu_items(root, L"mitMap2 ");
    EXPECT_TRUE(root.children.empty());
}

// Items from each library are appended to the same root in call order. Each id is the prefix plus
// the item's index, so the unnamed item 1 leaves a gap ("mitMap1 2" follows "mitMap1 0").
TEST(PluginLibrary, MenuItemsAreNamedByListPositionAndItemIndex) {
    Fixture fixture("fixture_full");
    map::PluginLibrary none(wide(WR_NONE_PLUGIN));
    map::PluginLibrary other(fixture.wpath());
    skinner::MenuItem root;
    none.add_menu_items(root, L"mitMap0 ");
    other.add_menu_items(root, L"mitMap1 ");
    struct Expect {
        const wchar_t* id;
        const wchar_t* text;
        bool checked;
    } expect[] = {{L"mitMap0 0", L"None", false}, {L"mitMap1 0", L"Load map", false}, {L"mitMap1 2", L"Third", true}};
    ASSERT_EQ(root.children.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(root.children[i].id, expect[i].id);
        EXPECT_EQ(root.children[i].text, expect[i].text);
        EXPECT_EQ(root.children[i].checked, expect[i].checked);
    }
}

// Finite boxes pass through unchanged. A NaN or infinite coordinate makes all four outputs 0, and
// the -1 starting values show they were overwritten.
TEST(PluginLibrary, BoundingBoxOfNumbersOnly) {
    Fixture fixture("fixture_full");
    map::PluginLibrary lib(fixture.wpath());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in[4];
        double out[4];
    } cases[] = {
        {{37.6, 55.7, 37.7, 55.8}, {37.6, 55.7, 37.7, 55.8}},
        {{37.6, nan, 37.7, 55.8}, {0, 0, 0, 0}},
        {{37.6, 55.7, HUGE_VAL, 55.8}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Relies on the four box settings following kBoxLon1 in order in Setting.
        for (int i = 0; i < 4; ++i) fixture.set(static_cast<Setting>(kBoxLon1 + i), c.in[i]);
        double out[4] = {-1, -1, -1, -1};
        lib.get_bounding_box(&out[0], &out[1], &out[2], &out[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
    }
}
