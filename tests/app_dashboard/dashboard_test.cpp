// The dashboard panel and its tool slots: the gadgets placed from the
// settings (and stored at start), the slot menus that offer only free
// gadgets, the main menu's sub-menus, the commands, the arrow keys and the
// reload after a change of screen resolution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dashboard/gadgets/speedometer.h"
#include "skinner/controls/frame.h"
#include "skinner/menus/menu_item.h"
#include "tests/app_dashboard/dashboard_fixture.h"
#include "tests/support/run_command.h"

namespace {

using wrtest::DashboardTest;

std::string settings_with_tools(const std::string& tools) {
    return "<?xml version=\"1.0\"?>\n<Settings><Dashboard>" + tools + "</Dashboard></Settings>\n";
}

// The gadget stored for a slot in settings.ini, as xmllint reads it.
std::string stored(const wrtest::TempDir& dir, const std::string& slot) {
    std::string out;
    const int status = wrtest::run_command("xmllint --xpath 'string(/Settings/Dashboard/Tool[@id=\"" + slot +
                                               "\"]/@panel)' '" + dir.file("settings.ini") + "' 2>&1",
                                           &out);
    if (status != 0) return "xmllint failed: " + out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(DashboardTest, WithoutSettingsTheDefaultGadgetsAreShownAndStored) {
    open();
    EXPECT_EQ(shown(dashboard->tool_up()), L"speedometer");
    EXPECT_EQ(shown(dashboard->tool_down_left()), L"watch");
    EXPECT_EQ(shown(dashboard->tool_down_right()), L"sky");
    EXPECT_EQ(stored(dir, "Up"), "speedometer");
    EXPECT_EQ(stored(dir, "DownLeft"), "watch");
    EXPECT_EQ(stored(dir, "DownRight"), "sky");
    // The top slot draws from the large skin, the lower ones from the small.
    EXPECT_EQ(dashboard->tool_up().shell().get_gadget()->get_section(), L"GadgetTopSpeedometer");
    EXPECT_EQ(dashboard->tool_down_left().shell().get_gadget()->get_section(), L"GadgetWatch");
}

TEST_F(DashboardTest, StoredChoicesComeBackAndBadOnesLeaveTheSlotEmpty) {
    const struct {
        const char* tools;
        const wchar_t* up;
        const wchar_t* left;
        const wchar_t* right;
    } cases[] = {
        {"<Tool id='Up' panel='direction'/><Tool id='DownLeft' panel='compass'/><Tool id='DownRight' "
         "panel='speedometer'/>",
         L"direction", L"compass", L"speedometer"},
        // A gadget the top slot's container does not have, a name of no gadget.
        {"<Tool id='Up' panel='watch'/><Tool id='DownLeft' panel='Compass'/><Tool id='DownRight' panel='sky'/>", L"",
         L"", L"sky"},
        // The same gadget twice: the slot restored later stays empty.
        {"<Tool id='Up' panel='speedometer'/><Tool id='DownLeft' panel='direction'/><Tool id='DownRight' "
         "panel='direction'/>",
         L"speedometer", L"direction", L""},
        {"<Tool id='Up' panel=''/>", L"", L"watch", L"sky"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tools);
        if (!first) {
            // A fresh program folder and a fresh start for each case.
            TearDown();
            std::filesystem::remove_all(dir.path);
            std::filesystem::create_directory(dir.path);
        }
        first = false;
        open("pocketpc:240x320@96", settings_with_tools(c.tools));
        EXPECT_EQ(shown(dashboard->tool_up()), c.up);
        EXPECT_EQ(shown(dashboard->tool_down_left()), c.left);
        EXPECT_EQ(shown(dashboard->tool_down_right()), c.right);
    }
}

TEST_F(DashboardTest, ASlotMenuOffersOnlyFreeGadgetsAndStoresTheChoice) {
    open();
    std::vector<std::wstring> offered_left, offered_right, offered_up;
    run_modal(form.get(),
              "tapmenu ToolDownLeft\nwait 50\nprobe left\nmenu Compass\nwait 50\n"
              "tapmenu ToolDownRight\nwait 50\nprobe right\nmenu-dismiss\nwait 50\n"
              "tapmenu ToolUp\nwait 50\nprobe up\nmenu Destination\nwait 50\nclose\n",
              {{"left", [&] { offered_left = tracked_captions(); }},
               {"right", [&] { offered_right = tracked_captions(); }},
               {"up", [&] { offered_up = tracked_captions(); }}});
    // Neither its own clock nor the other slot's sky.
    EXPECT_EQ(offered_left, (std::vector<std::wstring>{L"Compass", L"Destination", L"Speed"}));
    // After the choice: the clock is free again, the compass is taken.
    EXPECT_EQ(offered_right, (std::vector<std::wstring>{L"Clock", L"Destination", L"Speed"}));
    EXPECT_EQ(offered_up, (std::vector<std::wstring>{L"Destination"}));
    EXPECT_EQ(shown(dashboard->tool_down_left()), L"compass");
    EXPECT_EQ(shown(dashboard->tool_down_right()), L"sky");
    EXPECT_EQ(shown(dashboard->tool_up()), L"direction");
    EXPECT_EQ(stored(dir, "DownLeft"), "compass");
    EXPECT_EQ(stored(dir, "DownRight"), "sky");
    EXPECT_EQ(stored(dir, "Up"), "direction");
}

TEST_F(DashboardTest, AnEmptySlotOffersEveryFreeGadget) {
    open("pocketpc:240x320@96", settings_with_tools("<Tool id='DownLeft' panel='none'/>"));
    ASSERT_EQ(shown(dashboard->tool_down_left()), L"");
    const skinner::MenuItem menu = dashboard->tool_down_left().free_gadgets_menu();
    std::vector<std::wstring> ids;
    for (const auto& item : menu.children) ids.push_back(item.id + L" " + item.text);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"0 Clock", L"2 Compass", L"3 Destination", L"4 Speed"}));
}

TEST_F(DashboardTest, TheMainMenuHasASubMenuPerSlotThatShowsASpeedometer) {
    open("pocketpc:240x320@96", settings_with_tools("<Tool id='Up' panel='speedometer'/><Tool id='DownLeft' "
                                                    "panel='watch'/><Tool id='DownRight' panel='speedometer'/>"));
    skinner::MenuItem root(L"mitGadgets", L"Gadgets");
    dashboard->fill_menu(root);
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[0].id, L"mitGadgetUp");
    EXPECT_EQ(root.children[0].text, L"Speed");  // the gadget named in the language file
    EXPECT_EQ(root.children[1].id, L"mitGadgetDownRight");
    const skinner::MenuItem& limits = root.children[0];
    ASSERT_EQ(limits.children.size(), 5);
    const wchar_t* ids[] = {L"mitGadgetspeedometer10", L"mitGadgetspeedometer50", L"mitGadgetspeedometer100",
                            L"mitGadgetspeedometer200", L"mitGadgetspeedometer300"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(limits.children[i].id, ids[i]);
        EXPECT_EQ(limits.children[i].checked, i == 2) << "the default limit is 100";
    }
    EXPECT_EQ(limits.children[1].text, L"50 km/h");
}

TEST_F(DashboardTest, ALimitReachesEveryShownSpeedometerButNotAHiddenOne) {
    open();
    auto& large = static_cast<GadgetSpeedometer&>(*dashboard->tool_up().shell().get_gadget());
    auto& small = static_cast<GadgetSpeedometer&>(
        *dashboard->small_gadgets()
             .get_gadgets()[static_cast<size_t>(dashboard->small_gadgets().find(L"speedometer"))]);
    dashboard->on_command(L"mitGadgetspeedometer200");
    EXPECT_EQ(document->settings().max_speed, 200);
    EXPECT_EQ(large.dial().label(5).get_text(), L"200");
    EXPECT_EQ(small.dial().label(5).get_text(), L"100") << "not shown: keeps its scale";
    // Placed later, it still shows the old scale until the next measure hint.
    ASSERT_TRUE(dashboard->small_gadgets().place(dashboard->small_gadgets().find(L"speedometer"),
                                                 &dashboard->tool_down_left().shell()));
    EXPECT_EQ(small.dial().label(5).get_text(), L"100");
    document->notify_views(Hint::of(Hint::kMeasure));
    EXPECT_EQ(small.dial().label(5).get_text(), L"200");
}

TEST_F(DashboardTest, TheArrowKeysAreAlwaysTaken) {
    open();
    for (skinner::Key k : {skinner::Left, skinner::Right, skinner::Up, skinner::Down})
        EXPECT_TRUE(dashboard->on_key_down(k)) << k;
    EXPECT_FALSE(dashboard->on_key_down(skinner::A));
}

TEST_F(DashboardTest, AfterAResolutionChangeTheNextLayoutReloadsTheGadgetSkinsOnce) {
    open();
    const skinner::Point pos = dashboard->get_position(), size = dashboard->get_size();
    const skinner::Point up = dashboard->tool_up().get_size(), low = dashboard->tool_down_left().get_size();
    EXPECT_EQ(dashboard->large_gadgets().get_screen_size(), up);
    EXPECT_EQ(dashboard->small_gadgets().get_screen_size(), low);
    // A layout without the flag passes nothing.
    dashboard->set_rect(pos, skinner::Point{176, 180});
    EXPECT_EQ(dashboard->small_gadgets().get_screen_size(), low);
    document->resolution_changed = true;
    dashboard->set_rect(pos, skinner::Point{176, 180});
    EXPECT_FALSE(document->resolution_changed);
    EXPECT_EQ(dashboard->large_gadgets().get_screen_size(), dashboard->tool_up().get_size());
    EXPECT_EQ(dashboard->small_gadgets().get_screen_size(), dashboard->tool_down_left().get_size());
    EXPECT_NE(dashboard->small_gadgets().get_screen_size(), low);
    // The gadgets took the skin variant of the new slot size.
    EXPECT_EQ(dashboard->tool_down_left().shell().get_gadget()->get_design_size(), (skinner::Point{88, 88}));
    EXPECT_EQ(dashboard->tool_up().shell().get_gadget()->get_design_size(), (skinner::Point{176, 88}));
    dashboard->set_rect(pos, size);
}

}  // namespace
