// The device's keys on the main form and the questions and menus it opens,
// on the staged skins and English.lng, on both device kinds. The keys go in
// as the platform's key input (the script's "key"), so they take the road a
// key of the device takes: the action key never answers "Yes" to a question
// by itself, the soft keys and Back work again as soon as a file dialog has
// closed, and a menu open on the screen takes the keys that would otherwise
// reach the form below it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "gps/storage/track.h"
#include "platform/backend/headless.h"
#include "platform/shell/filedialog.h"
#include "platform/shell/menu.h"
#include "platform/shell/shell.h"
#include "tests/support/form_harness.h"
#include "tests/support/param_name.h"
#include "tests/support/program_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const kProfiles[] = {"pocketpc:240x320@96", "pocketpc:480x640@96", "smartphone:176x220@96",
                                 "smartphone:240x320@96"};

gps::GPSPoint fix(int second) {
    gps::GPSPoint p(4.347 + second * 1e-5, 50.84 + second * 1e-5);
    p.height = 100.0;
    p.n_satellites = 6;
    p.speed = 1.4;
    p.date_time.set_date(2024, 5, 1);
    p.date_time.set_time(10, 0, second % 60);
    return p;
}

class DeviceKeysTest : public wrtest::HeadlessFormTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        wrtest::lay_out_program_folder(dir, WR_STAGE_DIR, true);
        docs = dir / "docs";
        fs::create_directories(docs);
        start(GetParam());
        program = std::make_unique<Program>();
        program->load_look();
        document = &program->document();
        form = &program->open_main_form();
    }
    void TearDown() override {
        program.reset();
        HeadlessFormTest::TearDown();
    }
    bool phone() const { return skinner::is_smartphone(); }
    std::string docs_path(const std::string& name) const { return (docs / name).string(); }
    // A point in the current track, so that replacing it asks first.
    void record_a_point() { ASSERT_TRUE(document->track()->storage()->append(fix(0), true)); }
    int track_points() const { return document->track()->storage()->count(0); }
    // The form running modally over the main form now (its skin section), or
    // empty.
    static std::string form_over_main() {
        skinner::Form* f = skinner::Form::current_modal();
        if (!f || !f->get_parent_form()) return std::string();
        const std::wstring& s = f->get_section();
        return std::string(s.begin(), s.end());
    }
    // Runs the main form on the steps; then it ends as Exit ends it.
    void run_main(const std::string& steps, wrtest::Probes probes) {
        probes["exit"] = [this] { form->on_command(L"mitExit"); };
        run_modal(form, "wait 50\n" + steps + "wait 50\nprobe exit\n", probes);
    }

    fs::path docs;
    std::unique_ptr<Program> program;
    Document* document = nullptr;
    FormMain* form = nullptr;
};

// "Replace file?" after "Save track as..." names an existing file: the
// action key presses the focused answer (No, on a Pocket PC) or nothing (a
// Smartphone's answers are soft keys); it never replaces the file.
TEST_P(DeviceKeysTest, EnterNeverAnswersYesToTheReplaceQuestion) {
    wrtest::write_file(docs / "old.kmz", "old");
    record_a_point();
    std::vector<std::string> seen;
    const std::string choose_old = phone() ? "text old\nwait 20\nkey f1\n" : "filedialog " + docs_path("old") + "\n";
    // After the key: Back answers No on a Smartphone; the file question then
    // comes back and is cancelled.
    const std::string after = phone() ? "key esc\nwait 50\nkey f2\n" : "filedialog cancel\n";
    run_main("key f2\nwait 50\nmenu \"Track/Save track as...\"\nwait 50\n" + choose_old +
                 "wait 50\nprobe q\nkey enter\nwait 50\nprobe q\n" + after + "wait 50\nprobe q\n",
             {{"q", [&] { seen.push_back(form_over_main()); }}});
    const std::string question = "MessageYesNo";
    // On a Pocket PC the focused No took the Enter: the file question came back.
    EXPECT_EQ(seen, (std::vector<std::string>{question, phone() ? question : "", ""}));
    EXPECT_TRUE(wrtest::read_file(docs / "old.kmz") == "old");
    EXPECT_TRUE(document->settings().track.empty());
}

// "Save the current track?" before "New track": the action key neither
// saves over the track's file nor lets the track go.
TEST_P(DeviceKeysTest, EnterNeverAnswersTheSaveTrackQuestion) {
    wrtest::write_file(docs / "trip.kmz", "old trip");
    document->settings().set_track(liba::to_wide(docs_path("trip.kmz")));
    record_a_point();
    const Track* before = document->track();
    std::vector<std::string> seen;
    // Back then cancels a question still open on a Smartphone; on a Pocket
    // PC the focused Cancel took the Enter.
    run_main(
        "key f2\nwait 50\nmenu \"Track/New track\"\nwait 50\nprobe q\nkey enter\nwait 50\nprobe q\nkey "
        "esc\nwait 50\nprobe q\n",
        {{"q", [&] { seen.push_back(form_over_main()); }}});
    const std::string question = "MessageYesNoCancel";
    EXPECT_EQ(seen, (std::vector<std::string>{question, phone() ? question : "", ""}));
    EXPECT_TRUE(wrtest::read_file(docs / "trip.kmz") == "old trip");
    EXPECT_EQ(document->track(), before);
    EXPECT_EQ(track_points(), 1);
}

// Each file dialog of the main menu, closed in each way, gives the keys back
// to the main form: the next F1 (the left soft key, "View") switches the
// view at once.
TEST_P(DeviceKeysTest, TheSoftKeysWorkRightAfterEachFileDialog) {
    record_a_point();
    const std::string map = std::string(WR_STAGE_DIR) + "/maps/demo.qzr";
    struct Case {
        const char* menu;
        std::string close;
    };
    std::vector<Case> cases;
    for (const char* menu : {"Track/Save track as...", "Track/Open track...", "Map/Load QZR"}) {
        const bool system = !phone() || std::string(menu) == "Map/Load QZR";
        const std::string choice = std::string(menu) == "Map/Load QZR"          ? map
                                   : std::string(menu) == "Track/Open track..." ? docs_path("trip.kmz")
                                                                                : docs_path("trip");
        if (system) {
            // On a Smartphone Back steps up the folders; the soft key cancels.
            cases.push_back({menu, "filedialog cancel\n"});
            cases.push_back({menu, phone() ? "key f2\n" : "key esc\n"});
            cases.push_back({menu, "filedialog " + choice + "\n"});
        } else {
            cases.push_back({menu, "key f2\n"});  // the soft key Cancel
            cases.push_back({menu, "text trip.kmz\nwait 20\nkey f1\n"});
        }
    }
    std::string steps;
    for (const Case& c : cases) {
        // Opening a track replaces the current one: only an empty track
        // goes without a question.
        if (std::string(c.menu) == "Track/Open track...") steps += "probe empty\n";
        if (std::string(c.menu) == "Track/Save track as...") steps += "probe point\n";
        steps += "key f2\nwait 50\nmenu \"" + std::string(c.menu) + "\"\nwait 100\nprobe dialog\n" + c.close +
                 "wait 100\nprobe before\nkey f1\nwait 50\nprobe after\n";
    }
    std::vector<std::string> dialogs;
    std::vector<bool> before, after;
    run_main(steps, {{"empty", [&] { document->set_track(L"", false); }},
                     {"point", [&] { record_a_point(); }},
                     {"dialog",
                      [&] {
                          const plat::Window open = plat::open_file_dialog();
                          dialogs.push_back(open ? "system" : form_over_main());
                      }},
                     {"before", [&] { before.push_back(form->panel_map().is_visible()); }},
                     {"after", [&] { after.push_back(form->panel_map().is_visible()); }}});
    ASSERT_EQ(dialogs.size(), cases.size());
    ASSERT_EQ(before.size(), cases.size());
    ASSERT_EQ(after.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].menu) + ", closed by " + cases[i].close);
        EXPECT_NE(dialogs[i], "") << "a file dialog was open";
        EXPECT_NE(after[i], before[i]) << "F1 switched the view";
    }
    EXPECT_TRUE(fs::exists(docs / "trip.kmz"));
}

// The main menu, opened with F2 (the right soft key, "Menu"): Back and Left
// close it a level at a time, the soft key that opened it closes it, and F1
// meant for the form below only closes it. No key reaches the main form
// while the menu is open: the view stays, and Back never leaves the program.
TEST_P(DeviceKeysTest, KeysCloseTheMenuLevelByLevelAndNeverReachTheFormBelow) {
    struct Case {
        const char* what;
        const char* steps;  // after the menu opened; "probe l" notes the open levels
        std::vector<size_t> levels;
    };
    const Case cases[] = {
        {"Back", "menu Track\nwait 20\nprobe l\nkey esc\nwait 20\nprobe l\nkey esc\nwait 20\nprobe l\n", {2, 1, 0}},
        {"Left", "menu Track\nwait 20\nprobe l\nkey left\nwait 20\nprobe l\nkey left\nwait 20\nprobe l\n", {2, 1, 0}},
        {"F2", "probe l\nkey f2\nwait 20\nprobe l\n", {1, 0}},
        {"F1", "menu Track\nwait 20\nprobe l\nkey f1\nwait 20\nprobe l\n", {2, 0}},
    };
    std::string steps;
    for (const Case& c : cases) steps += std::string("key f2\nwait 50\n") + c.steps + "wait 50\nprobe state\n";
    std::vector<size_t> levels;
    std::vector<std::string> states;
    const int backs = plat::navigate_back_count();
    run_main(steps, {{"l", [&] { levels.push_back(plat::tracked_menu_levels().size()); }},
                     {"state", [&] {
                          states.push_back(std::string(form->panel_map().is_visible() ? "map" : "dashboard") +
                                           (form_over_main().empty() ? "" : " " + form_over_main()));
                      }}});
    std::vector<size_t> expected;
    for (const Case& c : cases) expected.insert(expected.end(), c.levels.begin(), c.levels.end());
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(states, std::vector<std::string>(std::size(cases), "dashboard"));
    EXPECT_EQ(plat::navigate_back_count(), backs);
}

// A Smartphone's Gadgets menu names each gadget in the language of the
// program, as the gadget's own menu and the dashboard do.
TEST_P(DeviceKeysTest, TheGadgetsMenuNamesTheGadgetsThroughTheLanguageFile) {
    if (!phone()) GTEST_SKIP() << "a Pocket PC has no Gadgets menu";
    skinner::MenuItem root(L"mitMenu");
    form->fill_menu(root);
    const skinner::MenuItem* gadgets = nullptr;
    for (const auto& c : root.children)
        if (c.id == L"mitGadgets") gadgets = &c;
    ASSERT_NE(gadgets, nullptr);
    ASSERT_FALSE(gadgets->children.empty());
    std::vector<std::wstring> texts;
    for (const auto& c : gadgets->children) texts.push_back(c.text);
    // The speedometer, at the top by default, offers its speed limits.
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Speed"});
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceKeysTest, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return wrtest::param_name(info.param);
                         });

}  // namespace
