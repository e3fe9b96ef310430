// The main form in a program folder of its own (the staged skins, language
// file and icons linked in, plug-ins copied): plug-in discovery and
// selection, the main menu built from the state, the commands, and a second
// start's command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dashboard/gadget_container.h"
#include "app/dashboard/gadgets/sky.h"
#include "app/document/document.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "base/active.h"
#include "base/log.h"
#include "base/registry.h"
#include "base/text.h"
#include "app/document/marks.h"
#include "gps/archive/kml.h"
#include "gps/archive/kml_reader.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/scanner_form.h"
#include "gps/controls/state_controls.h"
#include "platform/backend/headless.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/sys/serial.h"
#include "plugins/abi/plugin_abi.h"
#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/message_form.h"
#include "skinner/skinfile/skin_source.h"
#include "tests/support/disk_faults.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/form_harness.h"
#include "tests/support/program_folder.h"
#include "tests/support/time_limits.h"
#include "util/stored_zip.h"
#include "util/stored_zip_writer.h"

namespace {

namespace fs = std::filesystem;

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class MainFormTest : public wrtest::HeadlessFormTest {
protected:
    // Lays out the program folder; plugins() may change the plug-in folder
    // before the program is built.
    void SetUp() override {
        wrtest::lay_out_program_folder(dir, WR_STAGE_DIR, true);
        liba::set_log_path(dir.wfile("log.txt"));
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    }
    void open(const std::string& map_setting = std::string(), bool new_map = false,
              const std::string& device = "pocketpc:240x320@96") {
        if (!map_setting.empty())
            wrtest::write_file(dir / "settings.ini", "<?xml version=\"1.0\"?>\n<Settings><Preference map=\"" +
                                                         map_setting + "\"/></Settings>\n");
        start(device);
        program = std::make_unique<Program>();
        program->load_look();
        document = &program->document();
        form = &program->open_main_form(new_map);
    }
    void TearDown() override {
        program.reset();
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
        liba::log_stream();
        liba::set_log_path(L"");
        HeadlessFormTest::TearDown();
    }
    // Ends the program and starts again on a fresh program folder, for the
    // next case of a table.
    void afresh() {
        TearDown();
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        SetUp();
    }
    std::string log() const {
        std::ifstream in(dir.file("log.txt"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];
        return out;
    }
    void garbage(const std::string& name) { wrtest::write_file(dir / "plugins" / name, "not a library"); }
    std::vector<std::string> plugin_names() const {
        std::vector<std::string> out;
        for (const auto& p : form->plugins()) out.push_back(narrow(p->path()));
        return out;
    }
    skinner::MenuItem menu() const {
        skinner::MenuItem root(L"mitMenu");
        form->fill_menu(root);
        return root;
    }
    static std::vector<std::string> ids(const skinner::MenuItem& item) {
        std::vector<std::string> out;
        for (const auto& c : item.children) out.push_back(narrow(c.id));
        return out;
    }
    static const skinner::MenuItem* child(const skinner::MenuItem& item, const std::wstring& id) {
        for (const auto& c : item.children)
            if (c.id == id) return &c;
        return nullptr;
    }

    std::unique_ptr<Program> program;
    Document* document = nullptr;
    FormMain* form = nullptr;
};

TEST_F(MainFormTest, DiscoveryListsTheDefaultsFirstThenRegularPluginFilesBelowTheFolder) {
    const fs::path plugins = dir / "plugins";
    fs::create_directories(plugins / "sub");
    fs::copy_file(plugins / "none.so", plugins / "sub" / "extra.so");
    fs::copy_file(plugins / "none.so", plugins / "sub" / "qzr.so");  // a default's name elsewhere: skipped
    garbage("broken.so");
    wrtest::write_file(plugins / "readme.txt", "not a plug-in");
    // A link could bring in a library from anywhere: never loaded.
    ASSERT_EQ(::symlink((plugins / "none.so").c_str(), (plugins / "linked.so").c_str()), 0);
    open();
    const std::string folder = "%app_path%/plugins/";
    const std::string root = dir.path + "/plugins/";
    EXPECT_EQ(plugin_names(), (std::vector<std::string>{folder + "none.so", folder + "qzr.so", root + "broken.so",
                                                        root + "sub/extra.so"}));
    EXPECT_FALSE(form->plugins()[2]->is_valid());
    EXPECT_TRUE(form->plugins()[3]->is_valid());
    const std::string text = log();
    EXPECT_NE(text.find("PLUGIN = '" + root + "broken.so' "), std::string::npos);
    EXPECT_NE(text.find("PLUGIN = '" + root + "sub/extra.so' "), std::string::npos);
    EXPECT_EQ(text.find("linked.so"), std::string::npos);
    EXPECT_EQ(form->current_index(), 0);
    EXPECT_EQ(form->current_plugin(), form->plugins()[0].get());
}

struct Selection {
    const char* setting;
    bool qzr_usable;
    int current;
    bool fell_back;
};

TEST_F(MainFormTest, SelectionTakesTheConfiguredUsablePlugin) {
    const Selection cases[] = {
        {"%app_path%/plugins/none.so", true, 0, false},
        {"%app_path%/plugins/qzr.so", true, 1, false},
        {"%app_path%/plugins/QZR.SO", true, 1, false},   // paths compare without case
        {"%app_path%/plugins/qzr.dll", true, 1, false},  // a setting from the device names the same stem
    };
    for (const Selection& c : cases) {
        SCOPED_TRACE(c.setting);
        afresh();
        open(c.setting);
        EXPECT_EQ(form->current_index(), c.current);
        EXPECT_EQ(log().find("is not usable; the empty plugin") != std::string::npos, c.fell_back);
    }
}

// A library stays loaded once loaded, so the unusable qzr.so lies in a
// folder no other test used.
TEST_F(MainFormTest, AConfiguredPluginThatIsNotUsableGivesWayToTheEmptyOne) {
    garbage("qzr.so");
    open("%app_path%/plugins/qzr.so");
    EXPECT_EQ(form->current_index(), 0);
    EXPECT_NE(log().find("No map plugin has selected"), std::string::npos);
    EXPECT_NE(log().find("is not usable; the empty plugin"), std::string::npos);
}

TEST_F(MainFormTest, TheMenuIsBuiltFromTheStateEachTimeItOpens) {
    open("%app_path%/plugins/qzr.so");
    // The program starts on the dashboard: no follow entry.
    EXPECT_EQ(ids(menu()),
              (std::vector<std::string>{"mitTrack", "mitPushpins", "mitMap", "mitSettings", "mitAbout", "mitExit"}));
    const skinner::MenuItem first = menu();
    const skinner::MenuItem* track = child(first, L"mitTrack");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(ids(*track), (std::vector<std::string>{"mitTrackResume", "mitTrackNew", "mitTrackImport",
                                                     "mitTrackExport", "mitTrackBackgroundLoad"}));
    EXPECT_FALSE(track->children[3].enabled);  // nothing recorded yet
    const skinner::MenuItem root = menu();
    EXPECT_TRUE(root.children[root.children.size() - 3].separator_after);  // before About
    EXPECT_TRUE(root.children[root.children.size() - 1].separator_after);

    form->on_command(L"mitView");
    form->on_command(L"mitTrackResume");
    const skinner::MenuItem after = menu();
    EXPECT_EQ(ids(after)[2], "mitFollow");
    EXPECT_TRUE(child(after, L"mitFollow")->checked);  // no map to fit: follow stays on
    EXPECT_EQ(narrow(child(after, L"mitTrack")->children[0].id), "mitTrackPause");

    const skinner::MenuItem* settings = child(after, L"mitSettings");
    ASSERT_NE(settings, nullptr);
    const skinner::MenuItem* measure = child(*settings, L"mitMeasure");
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(ids(*measure), (std::vector<std::string>{"mitMeasureSYSTEM_METRIC", "mitMeasureSYSTEM_ENGLISH",
                                                       "mitMeasureSYSTEM_NAUTICAL"}));
    EXPECT_TRUE(measure->children[0].checked);
    // One language file: nothing to choose.
    EXPECT_EQ(child(*settings, L"mitLanguage"), nullptr);
    // The qzr plug-in offers its own entries, with the plug-in's index in the id.
    const skinner::MenuItem* maps = child(after, L"mitMap");
    ASSERT_NE(maps, nullptr);
    const std::vector<std::string> map_ids = ids(*maps);
    EXPECT_NE(std::find(map_ids.begin(), map_ids.end(), "mitMap1 0"), map_ids.end());
    for (const std::string& id : map_ids) EXPECT_TRUE(id.rfind("mitMap0 ", 0) == 0 || id.rfind("mitMap1 ", 0) == 0);
}

TEST_F(MainFormTest, CommandsChangeTheStateTheyName) {
    open("%app_path%/plugins/qzr.so");
    Settings& s = document->settings();
    EXPECT_FALSE(form->panel_map().is_visible());
    EXPECT_TRUE(form->panel_dashboard().is_visible());
    form->on_command(L"mitView");
    EXPECT_TRUE(form->panel_map().is_visible());
    EXPECT_FALSE(form->panel_dashboard().is_visible());

    struct Case {
        const wchar_t* id;
        int measure;
    } measures[] = {{L"mitMeasureSYSTEM_NAUTICAL", 2},
                    {L"mitMeasureSYSTEM_ENGLISH", 1},
                    {L"mitMeasureBOGUS", 0},
                    {L"mitMeasure", 0}};
    for (const Case& c : measures) {
        form->on_command(c.id);
        EXPECT_EQ(s.measure, c.measure) << narrow(c.id);
    }

    form->on_command(L"mitTrackResume");
    EXPECT_TRUE(s.track_logging);
    form->on_command(L"mitTrackPause");
    EXPECT_FALSE(s.track_logging);

    s.set_follow(false);
    form->on_command(L"mitFollow");
    EXPECT_TRUE(s.follow);
    // Follow puts the view on the last position.
    const gps::GPSPoint last = s.get_last_position();
    EXPECT_NEAR(form->current_plugin()->transformation.longitude(), last.longitude, 1e-6);
    EXPECT_NEAR(form->current_plugin()->transformation.latitude(), last.latitude, 1e-6);

    // The plug-in entry of a plug-in that does not exist changes nothing.
    form->on_command(L"mitMap7 0");
    EXPECT_EQ(form->current_index(), 1);
    EXPECT_FALSE(form->close_requested());
    form->on_command(L"mitExit");
    EXPECT_TRUE(form->close_requested());
}

// Marks > Go to mark... with one mark listed: the "(no mark)" row and OK
// clear the destination; the mark's row makes it the destination again.
TEST_F(MainFormTest, NoMarkClearsTheDestinationWithOneMarkListed) {
    open();
    gps::Marks& marks = *document->get_marks();
    marks.marks.clear();
    const gps::Mark only(gps::GPSPoint(8.5, 47.4), L"Only", L"", true, false, gps::IconId(1, L"pushpin"));
    marks.add_mark(only);
    Settings& s = document->settings();
    // Taps the row of the dialog's list, then OK.
    auto choose = [&](int row) {
        load_script("wait 50\nprobe row\nwait 50\ntap btnOk\n",
                    {{"row", [row] {
                          auto* dialog = dynamic_cast<gps::controls::DialogFindMark*>(skinner::Form::current_modal());
                          ASSERT_NE(dialog, nullptr);
                          auto& grid = dialog->grid();
                          ASSERT_TRUE(grid.has_no_mark_row());
                          ASSERT_EQ(grid.get_shown().size(), 1u);
                          const int height = grid.get_scaled_int_property(L"ItemHeight", 20);
                          plat::headless::tap(
                              screen_point(dialog, grid, skinner::Point{grid.get_size().x / 2, height * row + 4}));
                      }}});
        form->on_command(L"mitPushpinsChooseDirection");
        finish_script();
        expect_script_ran();
    };
    s.set_direction(only);
    choose(0);
    EXPECT_EQ(s.get_direction(), gps::Mark());
    choose(1);
    EXPECT_EQ(s.get_direction(), only);
}

// What the notice running now shows: its form, its text, its buttons shown
// (by name and caption).
struct Notice {
    std::wstring form, text;
    std::vector<std::pair<std::wstring, std::wstring>> buttons;
};
Notice notice_now() {
    Notice n;
    skinner::Form* form = skinner::Form::current_modal();
    if (!form) return n;
    n.form = form->get_section();
    if (auto* text = dynamic_cast<skinner::ControlFrame*>(form->find_child(L"frmText"))) n.text = text->get_text();
    for (const wchar_t* name : {L"btnOk", L"btnYes", L"btnNo", L"btnCancel"}) {
        auto* b = dynamic_cast<skinner::ControlButtonBase*>(form->find_child(name));
        if (b && b->is_visible()) n.buttons.emplace_back(name, b->get_text());
    }
    return n;
}

// Track > Open track... on a file that holds no track of ours (a KMZ with a
// line of another program, bytes that are no archive): a notice says so, the
// track is empty, and the track path setting does not name that file, so no
// later save writes over it.
TEST_F(MainFormTest, OpeningAFileWithoutATrackSaysSoAndLeavesTheTrackPath) {
    open();
    ASSERT_TRUE(document->track()->has_no_points());
    const std::string line_kml =
        "<?xml version=\"1.0\"?><kml xmlns=\"http://earth.google.com/kml/2.1\"><Document><Placemark><name>Walk"
        "</name><LineString><coordinates>8.5,47.3,0 8.6,47.4,0</coordinates></LineString></Placemark></Document>"
        "</kml>";
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {{"walk.kmz", util::write_stored_zip({{"doc.kml", line_kml}})},
                 {"noise.kmz", std::string("\x13\x99 not an archive at all \xfe\x01", 28)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        wrtest::write_file(path, c.bytes);
        Notice seen;
        load_script("wait 50\nfiledialog " + path + "\nwait 50\nprobe notice\ntap btnOk\n",
                    {{"notice", [&] { seen = notice_now(); }}});
        form->on_command(L"mitTrackImport");
        finish_script();
        expect_script_ran();
        EXPECT_EQ(skinner::Form::current_modal(), nullptr) << "the notice was closed by its OK";
        EXPECT_EQ(seen.form, L"MessageOk");
        EXPECT_NE(seen.text.find(L"holds no track"), std::wstring::npos) << narrow(seen.text);
        const std::string name = std::string("\"") + c.file + "\"";
        EXPECT_NE(seen.text.find(std::wstring(name.begin(), name.end())), std::wstring::npos) << narrow(seen.text);
        EXPECT_EQ(document->settings().track, L"");
        EXPECT_EQ(document->track()->missing(), Track::Missing::kNoTrack);
        EXPECT_TRUE(document->track()->has_no_points());
        EXPECT_EQ(wrtest::read_file(path), c.bytes);
    }
    EXPECT_NE(log().find("holds no track"), std::string::npos);
}

// The marks of the current track in the list (not global, not invariable).
int own_marks(const Document& document) {
    int n = 0;
    for (const gps::Mark& m : document.marks()->marks) n += !m.global && !m.invariable;
    return n;
}

// A track that holds marks alone (a mark made on the map, nothing recorded
// yet) is asked about before New track or Open track... replaces it, as a
// track with points is: "No" lets it go with its marks file, "Cancel" or the
// question closed another way keeps both, "Yes" exports it with its mark
// first (and Open track... can open that export again). A global mark is
// no mark of the track: nothing is asked.
TEST_F(MainFormTest, ATrackOfMarksAloneIsAskedAboutBeforeItIsReplaced) {
    const struct {
        const char* what;
        const wchar_t* command;
        bool own_mark;      // the mark made is the track's (else global)
        std::string steps;  // the script once the question shows; SAVED the export's path
        bool asked;
        int own_after;    // marks of the current track in the list after
        bool file_after;  // track/marks.kml after
        bool exported;    // SAVED holds the mark
    } cases[] = {
        {"new track, no", L"mitTrackNew", true, "tap btnNo\n", true, 0, false, false},
        {"new track, cancel", L"mitTrackNew", true, "tap btnCancel\n", true, 1, true, false},
        {"new track, question closed", L"mitTrackNew", true, "close\n", true, 1, true, false},
        {"new track, yes", L"mitTrackNew", true, "tap btnYes\nwait 50\nfiledialog SAVED\n", true, 0, false, true},
        {"open track, cancel", L"mitTrackImport", true, "tap btnCancel\n", true, 1, true, false},
        {"open track, yes, the export opened", L"mitTrackImport", true,
         "tap btnYes\nwait 50\nfiledialog SAVED\nwait 50\nfiledialog SAVED\n", true, 1, true, true},
        {"new track, a global mark alone", L"mitTrackNew", false, "", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        afresh();
        open();
        ASSERT_TRUE(document->track()->has_no_points());
        document->marks()->add_mark(
            gps::Mark(gps::GPSPoint(8.5, 47.3), L"camp", L"a tent", !c.own_mark, false, gps::IconId(1, L"flag")));
        document->notify_views(Hint::of(Hint::kMarks));
        const fs::path marks_file = dir / "track" / "marks.kml";
        ASSERT_EQ(fs::exists(marks_file), c.own_mark);
        const std::string saved = dir.file("saved.kmz");
        std::string steps = c.steps;
        for (size_t at; (at = steps.find("SAVED")) != std::string::npos;) steps.replace(at, 5, saved);
        Notice question;
        skinner::Form* after = nullptr;
        load_script("wait 50\nprobe question\n" + steps + "wait 50\nprobe after\n",
                    {{"question", [&] { question = notice_now(); }},
                     {"after", [&] { after = skinner::Form::current_modal(); }}});
        form->on_command(c.command);
        finish_script();
        expect_script_ran();
        if (c.asked) {
            EXPECT_EQ(question.form, L"MessageYesNoCancel");
            EXPECT_EQ(question.text, form->get_properties()->translate(L"SAVE_TRACK_TEXT"));
        } else {
            EXPECT_EQ(question.form, L"") << "nothing asked";
        }
        EXPECT_EQ(after, nullptr) << "no notice";
        EXPECT_EQ(own_marks(*document), c.own_after);
        EXPECT_EQ(document->track()->has_marks(), c.own_after > 0);
        EXPECT_EQ(fs::exists(marks_file), c.file_after);
        ASSERT_EQ(fs::exists(saved), c.exported);
        if (!c.exported) continue;
        gps::Marks read;
        ASSERT_TRUE(gps::GoogleEarthKMZ(liba::to_wide(saved)).read_marks(read));
        ASSERT_EQ(read.count(), 1);
        EXPECT_EQ(read.marks[0].name, L"camp");
        EXPECT_EQ(read.marks[0].comment, L"a tent");
    }
}

// Open track... on a file whose marks pass a limit (a name longer than a
// marks file carries): a notice names the limit, no mark is taken, and the
// track path does not name the file, so no later save writes over it.
TEST_F(MainFormTest, OpeningAFileWhoseMarksPassALimitSaysWhichAndKeepsTheFile) {
    open();
    const std::string kml = "<kml><Document><Placemark><name>" + std::string(gps::kMaxKmlText + 1, 'n') +
                            "</name><Point><coordinates>8.5,47.3</coordinates></Point></Placemark></Document></kml>";
    const std::string path = dir.file("long.kmz");
    const std::string bytes = util::write_stored_zip({{"doc.kml", kml}});
    wrtest::write_file(path, bytes);
    Notice limit, no_track;
    load_script("wait 50\nfiledialog " + path + "\nwait 50\nprobe limit\ntap btnOk\nwait 50\nprobe none\ntap btnOk\n",
                {{"limit", [&] { limit = notice_now(); }}, {"none", [&] { no_track = notice_now(); }}});
    form->on_command(L"mitTrackImport");
    finish_script();
    expect_script_ran();
    EXPECT_NE(limit.text.find(L"\"long.kmz\""), std::wstring::npos) << narrow(limit.text);
    EXPECT_NE(limit.text.find(L"16 MiB"), std::wstring::npos) << narrow(limit.text);
    EXPECT_NE(no_track.text.find(L"holds no track"), std::wstring::npos) << narrow(no_track.text);
    EXPECT_EQ(document->marks()->count(), 0);
    EXPECT_EQ(document->settings().track, L"");
    EXPECT_EQ(document->track()->marks_refused(), gps::MarksLimit::kText);
    EXPECT_TRUE(wrtest::read_file(path) == bytes);
}

// A file that cannot be written is told in a notice from the message loop
// (not inside what the user did), one notice for the saves that failed;
// the file keeps what it held.
TEST_F(MainFormTest, AMarksFileThatCannotBeWrittenIsToldOnce) {
    open();
    const std::string marks = dir.file("docs/marks.kmz");
    const std::string before = wrtest::read_file(marks);
    ASSERT_FALSE(before.empty());
    std::vector<Notice> seen;
    load_script("wait 50\nprobe notice\ntap btnOk\n", {{"notice", [&] { seen.push_back(notice_now()); }}});
    {
        wrtest::FullDisk full;
        for (int i = 0; i < 2; ++i) {
            document->marks()->add_mark(
                gps::Mark(gps::GPSPoint(8.5 + i, 47.3), L"camp", L"", true, false, gps::IconId(1, L"flag")));
            document->notify_views(Hint::of(Hint::kMarks));
        }
        EXPECT_EQ(skinner::Form::current_modal(), nullptr) << "not inside what the user did";
    }
    finish_script();
    expect_script_ran();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].form, L"MessageOk");
    EXPECT_NE(seen[0].text.find(L"marks.kmz\""), std::wstring::npos) << narrow(seen[0].text);
    EXPECT_EQ(skinner::Form::current_modal(), nullptr) << "told once";
    EXPECT_TRUE(wrtest::read_file(marks) == before);
}

// The staged Default.skin without its MessageOk forms: a skin made before
// the notice form was added.
void write_skin_without_message_ok(const fs::path& to) {
    const std::string bytes = wrtest::read_file((fs::path(WR_STAGE_DIR) / "skins" / "Default.skin").string());
    util::MemorySource source(bytes);
    std::vector<util::ZipEntryData> entries;
    for (const util::StoredEntry& e : util::list_stored_entries(source)) {
        std::string data = bytes.substr(static_cast<size_t>(e.data_offset), e.size);
        if (fs::path(e.name).extension() == ".skin") {
            skinner::SkinData skin;
            ASSERT_TRUE(skin.load(data)) << skin.reason();
            skinner::SkinSource text;
            ASSERT_TRUE(skinner::decompile_skin(skin, text));
            const size_t before = text.forms.size();
            std::erase_if(text.forms, [](const skinner::SkinSection& f) { return f.name.rfind(u"MessageOk", 0) == 0; });
            ASSERT_LT(text.forms.size(), before);
            std::string error;
            ASSERT_TRUE(skinner::compile_skin(text, data, error)) << error;
        }
        entries.push_back({e.name, data});
    }
    wrtest::write_file(to, util::write_stored_zip(entries));
}

// On a skin without the notice form a notice still shows, on the yes/no
// question with its "Yes" as the one button, captioned OK (logged once);
// the program's own skin shows it on MessageOk.
TEST_F(MainFormTest, ANoticeOnASkinWithoutMessageOkShowsOnTheQuestionWithOneButton) {
    open();
    const std::wstring ok = form->get_properties()->translate(L"btnOk");
    Notice seen;
    // Shows the notice, notes what it shows, and answers it with its one
    // button (a tap as the user's).
    auto notice = [&] {
        seen = Notice();
        load_script("wait 50\nprobe notice\nprobe answer\n",
                    {{"notice", [&] { seen = notice_now(); }}, {"answer", [&] {
                                                                    skinner::Form* shown =
                                                                        skinner::Form::current_modal();
                                                                    ASSERT_NE(shown, nullptr);
                                                                    ASSERT_FALSE(seen.buttons.empty());
                                                                    skinner::Control* button =
                                                                        shown->find_child(seen.buttons.at(0).first);
                                                                    ASSERT_NE(button, nullptr);
                                                                    plat::headless::tap(screen_point(shown, *button));
                                                                }}});
        form->tell_track_not_saved(L"", true);
        finish_script();
        expect_script_ran();
        EXPECT_EQ(skinner::Form::current_modal(), nullptr) << "the notice was closed by its button";
    };
    notice();
    EXPECT_EQ(seen.form, L"MessageOk");
    EXPECT_EQ(seen.buttons, (std::vector<std::pair<std::wstring, std::wstring>>{{L"btnOk", ok}}));
    const std::wstring text = seen.text;

    write_skin_without_message_ok(dir / "Old.skin");
    load_skin_for_screen(*form->get_properties(), dir.wfile("Old.skin"));
    for (int i = 0; i < 2; ++i) {
        notice();
        EXPECT_EQ(seen.form, L"MessageYesNo");
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.buttons, (std::vector<std::pair<std::wstring, std::wstring>>{{L"btnYes", ok}}));
    }
    const std::string logged = log();
    const std::string line = "has no form MessageOk";
    EXPECT_NE(logged.find(line), std::string::npos);
    EXPECT_EQ(logged.find(line), logged.rfind(line)) << "logged once";
}

// A notice closes with the action key (Enter), and on a phone with Back too:
// on the notice form MessageOk, and on the yes/no question with one button
// that a skin without that form shows. On a Pocket PC Back leaves a notice
// as it leaves a question. A question on the older skin still gives no
// answer to Enter, and Back answers No on a phone.
TEST_F(MainFormTest, ANoticeClosesWithEnterAndOnAPhoneWithBack) {
    for (const char* device : {"pocketpc:240x320@96", "smartphone:176x220@96", "smartphone:240x320@96"}) {
        for (const bool older_skin : {false, true}) {
            afresh();
            open(std::string(), false, device);
            const bool phone = skinner::is_smartphone();
            if (older_skin) {
                write_skin_without_message_ok(dir / "Old.skin");
                load_skin_for_screen(*form->get_properties(), dir.wfile("Old.skin"));
            }
            for (const char* key : {"key enter", "back"}) {
                SCOPED_TRACE(std::string(device) + (older_skin ? ", older skin, " : ", own skin, ") + key);
                std::wstring shown;
                bool open_after_key = false;
                load_script(std::string("wait 50\nprobe shown\n") + key + "\nwait 50\nprobe after\n",
                            {{"shown", [&] { shown = notice_now().form; }}, {"after", [&] {
                                                                                 skinner::Form* still =
                                                                                     skinner::Form::current_modal();
                                                                                 open_after_key = still != nullptr;
                                                                                 if (still) still->close();
                                                                             }}});
                form->tell_track_not_saved(L"", true);
                finish_script();
                expect_script_ran();
                EXPECT_EQ(shown, older_skin ? L"MessageYesNo" : L"MessageOk");
                EXPECT_EQ(open_after_key, std::string(key) == "back" && !phone);
                EXPECT_EQ(skinner::Form::current_modal(), nullptr);
            }
            if (!older_skin) continue;
            struct Question {
                const char* key;
                std::wstring answer;  // empty: the key gave none (on a Pocket PC Enter presses the focused No)
            } questions[] = {{"key enter", phone ? L"" : L"btnNo"}, {"back", phone ? L"btnNo" : L""}};
            for (const Question& q : questions) {
                SCOPED_TRACE(std::string(device) + ", a question, " + q.key);
                skinner::FormMessage question(form, form->get_properties(), L"Replace", L"Replace the file?",
                                              L"MessageYesNo");
                load_script(std::string("wait 50\n") + q.key + "\nwait 50\nprobe after\n",
                            {{"after", [&] {
                                  if (skinner::Form::current_modal() == &question) question.close();
                              }}});
                EXPECT_EQ(skinner::run_message_form(&question), q.answer);
                finish_script();
                expect_script_ran();
            }
        }
    }
}

// The program folder's skins folder made its own (the staged skins copied
// in), so a test can put skins of its own beside them.
void own_skins_folder(const fs::path& folder) {
    fs::remove(folder);  // the link to the staged folder
    fs::create_directory(folder);
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(WR_STAGE_DIR) / "skins"))
        fs::copy_file(e.path(), folder / e.path().filename());
}

// A chosen skin that cannot be used (cut short, not a skin at all, a skin
// without the main form) does not stop the start, on either kind of device:
// the program runs on the shipped skin and says so once in the log. The
// setting, and settings.ini at every save, keep naming the chosen skin; a
// change of the screen loads the skin shown again, not the chosen one; the
// choice changes when another skin is chosen in Settings > Skin.
TEST_F(MainFormTest, AChosenSkinThatCannotBeUsedGivesWayToTheShippedOneAndStaysChosen) {
    const fs::path stage = fs::path(WR_STAGE_DIR) / "skins";
    const std::string shipped = wrtest::read_file((stage / "Default.skin").string());
    const struct {
        const char* what;
        std::string bytes;
    } skins[] = {{"cut short", shipped.substr(0, shipped.size() / 2)},
                 {"not a skin", "not a skin at all"},
                 {"no main form", wrtest::read_file((stage / "Gadgets.skin").string())}};
    const std::string chosen = "%app_path%/skins/Night/Night.skin";
    const std::wstring shown = L"%app_path%/skins/Default.skin";
    const std::string line = "cannot be used";
    for (const char* device : {"pocketpc:240x320@96", "smartphone:176x220@96"}) {
        for (const auto& skin : skins) {
            SCOPED_TRACE(std::string(device) + ", " + skin.what);
            afresh();
            own_skins_folder(dir / "skins");
            fs::create_directory(dir / "skins" / "Night");
            wrtest::write_file(dir / "skins" / "Night" / "Night.skin", skin.bytes);
            wrtest::write_file(dir / "settings.ini",
                               "<?xml version=\"1.0\"?>\n<Settings><Appearance skin=\"" + chosen + "\"/></Settings>\n");
            open(std::string(), false, device);
            skinner::Properties& properties = *form->get_properties();
            EXPECT_EQ(properties.get_skin_file(), shown);
            EXPECT_EQ(document->settings().skin, liba::to_wide(chosen));
            form->on_command(L"#ScreenResolution#");
            EXPECT_EQ(properties.get_skin_file(), shown);
            document->settings().set_follow(false);
            EXPECT_NE(wrtest::read_file(dir / "settings.ini").find("skin=\"" + chosen + "\""), std::string::npos);
            const std::string logged = log();
            EXPECT_NE(logged.find(line), std::string::npos);
            EXPECT_EQ(logged.find(line), logged.rfind(line)) << "said once";

            form->on_command(L"mitSkinDefault.skin");
            EXPECT_EQ(document->settings().skin, shown);
            EXPECT_NE(wrtest::read_file(dir / "settings.ini").find("skin=\"%app_path%/skins/Default.skin\""),
                      std::string::npos);
        }
    }
}

// Choosing a map from the qzr plug-in's menu entry and cancelling the file
// question keeps the map that was open, in the view it had.
TEST_F(MainFormTest, ACancelledMapChoiceKeepsTheOpenMap) {
    const std::string map = std::string(WR_STAGE_DIR) + "/maps/demo.qzr";
    ASSERT_TRUE(fs::exists(map));
    ASSERT_TRUE(
        liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, std::wstring(map.begin(), map.end())));
    open("%app_path%/plugins/qzr.so");
    ASSERT_EQ(form->current_index(), 1);
    map::PluginLibrary* qzr = form->current_plugin();
    double box[4] = {0, 0, 0, 0};
    qzr->get_bounding_box(&box[0], &box[1], &box[2], &box[3]);
    ASSERT_NE(box[0], box[2]) << "the demo map is open";
    qzr->transformation.set_scale(qzr->transformation.zoom(qzr->transformation.scale(), false));
    const double lon = qzr->transformation.longitude(), lat = qzr->transformation.latitude(),
                 scale = qzr->transformation.scale();
    double x = 0, y = 0;
    ASSERT_TRUE(qzr->transformation.convert_to_screen(lon, lat, &x, &y));
    std::string error;
    ASSERT_TRUE(plat::headless::load_script("filedialog cancel\n", &error)) << error;
    form->on_command(L"mitMap1 0");
    EXPECT_EQ(form->current_index(), 1);
    double after[4] = {0, 0, 0, 0};
    qzr->get_bounding_box(&after[0], &after[1], &after[2], &after[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], box[i]) << "the map is still open";
    EXPECT_EQ(qzr->transformation.scale(), scale);
    double x2 = -1, y2 = -1;
    ASSERT_TRUE(qzr->transformation.convert_to_screen(lon, lat, &x2, &y2)) << "the plug-in has the view again";
    EXPECT_NEAR(x2, x, 0.5);
    EXPECT_NEAR(y2, y, 0.5);
}

// The program left on the demo map, zoomed in, following the receiver.
void leave_on_the_demo_map(const fs::path& folder) {
    ASSERT_TRUE(store_map_path((fs::path(WR_STAGE_DIR) / "maps" / "demo.qzr").wstring()));
    wrtest::write_file(folder / "settings.ini",
                       "<?xml version=\"1.0\"?>\n<Settings><Preference map=\"%app_path%/plugins/qzr.so\" "
                       "follow=\"true\"/></Settings>\n");
    wrtest::write_file(folder / "settings_tmp.ini",
                       "<?xml version=\"1.0\"?>\n<Settings><Tr Scale=\"5\"><GPSPoint longitude=\"37.6\" "
                       "altitude=\"55.75\"/></Tr></Settings>\n");
}

TEST_F(MainFormTest, AStartKeepsTheViewAndFollowTheProgramWasLeftWith) {
    leave_on_the_demo_map(dir.path);
    open();
    ASSERT_EQ(form->current_index(), 1);
    const map::Transformation& t = form->current_plugin()->transformation;
    EXPECT_EQ(t.scale(), 5);
    EXPECT_NEAR(t.longitude(), 37.6, 1e-9);
    EXPECT_NEAR(t.latitude(), 55.75, 1e-9);
    EXPECT_TRUE(document->settings().follow);
}

TEST_F(MainFormTest, AStartOnANewMapShowsItWholeWithFollowOff) {
    leave_on_the_demo_map(dir.path);
    open(std::string(), true);
    ASSERT_EQ(form->current_index(), 1);
    // The demo town is a few km across: the whole of it, at a scale step above.
    EXPECT_GT(form->current_plugin()->transformation.scale(), 5);
    EXPECT_LE(form->current_plugin()->transformation.scale(), 25);
    EXPECT_FALSE(document->settings().follow);
    EXPECT_NE(log().find("LOAD NEW MAP"), std::string::npos);
}

// A map in the settings but no saved view: the first start after an
// install, or after settings_tmp.ini was removed or kept aside. The start
// shows the map as a start that opens it anew does: whole, follow off.
TEST_F(MainFormTest, AStartWithoutASavedViewShowsTheMapWhole) {
    leave_on_the_demo_map(dir.path);
    open(std::string(), true);
    const map::Transformation& fitted = form->current_plugin()->transformation;
    const double lon = fitted.longitude(), lat = fitted.latitude(), scale = fitted.scale();
    const struct {
        const char* what;
        const char* last_file;  // nullptr: none
    } cases[] = {
        {"no settings_tmp.ini", nullptr},
        {"only the last position saved",
         "<?xml version=\"1.0\"?>\n<Settings><Last><GPSPoint longitude=\"37.6\" altitude=\"55.75\"/></Last>"
         "</Settings>\n"},
        {"settings_tmp.ini unreadable", "not a settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        afresh();
        leave_on_the_demo_map(dir.path);
        fs::remove(dir / "settings_tmp.ini");
        if (c.last_file) wrtest::write_file(dir / "settings_tmp.ini", c.last_file);
        open();
        ASSERT_EQ(form->current_index(), 1);
        const map::Transformation& t = form->current_plugin()->transformation;
        EXPECT_NEAR(t.longitude(), lon, 1e-9);
        EXPECT_NEAR(t.latitude(), lat, 1e-9);
        EXPECT_EQ(t.scale(), scale);
        EXPECT_FALSE(document->settings().follow);
        // The view shown is the one saved for the next start.
        EXPECT_TRUE(document->settings().has_saved_view());
        EXPECT_NEAR(document->settings().view_position.longitude, lon, 1e-9);
    }
}

TEST_F(MainFormTest, ASecondStartsCommandLine) {
    open();
    ASSERT_EQ(form->current_index(), 0);
    form->on_command_line(L"");
    EXPECT_EQ(form->current_index(), 0);
    EXPECT_FALSE(form->close_requested());
    // Only "close" exactly closes; other text is a map path for qzr.
    form->on_command_line(L"CLOSE");
    EXPECT_FALSE(form->close_requested());
    std::wstring stored;
    EXPECT_TRUE(liba::reg_read_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, stored));
    EXPECT_EQ(stored, L"CLOSE");
    EXPECT_EQ(form->current_index(), 1);
    EXPECT_EQ(document->settings().map, L"%app_path%/plugins/qzr.so");
    form->on_command_line(L"close");
    EXPECT_TRUE(form->close_requested());
}

TEST_F(MainFormTest, AMapPathWhileQzrIsNotUsableIsOnlyStored) {
    garbage("qzr.so");
    open();
    form->on_command_line(L"/maps/town.qzr");
    std::wstring stored;
    EXPECT_TRUE(liba::reg_read_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, stored));
    EXPECT_EQ(stored, L"/maps/town.qzr");
    EXPECT_EQ(form->current_index(), 0);
    EXPECT_EQ(document->settings().map, L"%app_path%/plugins/none.so");
}

// ---- the GPS receiver form and the GPS light ----------------------------------

// Pumps the UI thread in real time until done(), at most the scaled limit.
bool run_until(const std::function<bool()>& done, double seconds) {
    plat::KeepAlive keep;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wrtest::time_limit(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        plat::pump_ready_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The program reads a receiver on a pseudo-terminal, its port saved; the user
// opens GPS settings from the menu, does what each case says there, and
// presses OK. Whatever the form hands back, the program's GPS light shows
// that driver as it is now, and with none the light of a receiver that sends
// nothing: never the fix it showed before.
TEST_F(MainFormTest, TheGpsLightShowsWhatTheReceiverFormHandsBack) {
    using gps::controls::FormGPSScanner;
    const struct {
        const char* what;
        // In the form, with the receiver sending: the user's steps, up to OK.
        std::function<void(FormGPSScanner&, std::unique_ptr<FakeReceiver>&)> act;
        bool driver_back;
    } cases[] = {
        {"the receiver off, a search that finds nothing",
         [](FormGPSScanner& scanner, std::unique_ptr<FakeReceiver>& receiver) {
             receiver.reset();
             scanner.on_click(scanner.find_child(L"btnScan"), skinner::ClickInfo{});
             ASSERT_TRUE(run_until([&] { return !scanner.scanning(); }, 10.0));
             EXPECT_EQ(scanner.driver(), nullptr);
         },
         false},
        {"the receiver lost while the form is open, OK once the driver fell back",
         [](FormGPSScanner& scanner, std::unique_ptr<FakeReceiver>& receiver) {
             receiver.reset();
             auto* state = dynamic_cast<gps::controls::ControlGPSState*>(scanner.find_child(L"frmGPSState"));
             ASSERT_NE(state, nullptr);
             const double silence = gps::DriverCommPort::kSilenceMs / 1000.0;
             ASSERT_TRUE(run_until([&] { return state->get_state() == gps::UNKNOWN; }, silence + 5.0));
             ASSERT_NE(scanner.driver(), nullptr);
         },
         true},
    };
    FormGPSScanner::set_scan_interval(0.3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        afresh();
        plat::PseudoTerminal pty;
        ASSERT_TRUE(pty.open()) << pty.error_text();
        ::setenv("WAYRUNE_GPS_PORTS", "/dev/null/none", 1);
        ASSERT_TRUE(gps::controls::save_port_settings({liba::to_wide(pty.slave_path()), 4800}));
        auto receiver = std::make_unique<FakeReceiver>(pty, 4800);
        open();
        plat::use_virtual_clock(false);  // the receiver's reader thread and the silence run in real time
        {
            CActiveScheduler scheduler;
            document->set_driver(gps::controls::create_driver(&document->group()));
            const gps::controls::ControlGPSState& light = form->panel_map().gps_state();
            ASSERT_TRUE(run_until([&] { return light.get_state() == gps::POSITION; }, 10.0));
            // The form is driven from a script step, as the user would; the
            // script's end lies far behind, so that nothing else of it runs
            // while the form waits for its driver and its search.
            plat::headless::add_script_command("act", [&](const std::vector<std::string>&) {
                auto* scanner = dynamic_cast<FormGPSScanner*>(skinner::Form::current_modal());
                if (!scanner) return false;
                c.act(*scanner, receiver);
                scanner->on_click(scanner->find_child(L"btnOk"), skinner::ClickInfo{});
                return true;
            });
            load_script("wait 10\nact\nwait 600000\n");
            form->on_command(L"mitSettingsGPS");
            expect_script_ran();
            EXPECT_EQ(document->driver() != nullptr, c.driver_back);
            EXPECT_EQ(light.get_state(), gps::UNKNOWN);
            GadgetContainer& small = form->panel_dashboard().small_gadgets();
            auto& sky = dynamic_cast<GadgetSky&>(*small.get_gadgets()[static_cast<size_t>(small.find(L"sky"))]);
            EXPECT_EQ(sky.state().get_state(), gps::UNKNOWN);
            EXPECT_TRUE(sky.sky().satellites().empty());
            if (c.driver_back) {
                // The driver handed back reports to the program: the receiver
                // sending again brings the light back.
                receiver = std::make_unique<FakeReceiver>(pty, 4800);
                EXPECT_TRUE(run_until([&] { return light.get_state() == gps::POSITION; }, 10.0));
            } else {
                // The empty port of the failed search is saved.
                const gps::controls::PortSettings saved = gps::controls::load_port_settings();
                EXPECT_EQ(saved.port, L"");
                EXPECT_EQ(saved.baudrate, 0);
            }
            receiver.reset();
            document->set_driver(nullptr);
        }
    }
    FormGPSScanner::set_scan_interval(3.0);
    ::unsetenv("WAYRUNE_GPS_PORTS");
}

TEST(StripPrefix, GivesTheRestOnlyBehindTheWholePrefix) {
    const struct {
        const wchar_t *text, *prefix, *rest;
    } cases[] = {{L"mitSkinDefault.skin", L"mitSkin", L"Default.skin"},
                 {L"mitSkin", L"mitSkin", L""},
                 {L"mitSki", L"mitSkin", L""},
                 {L"xmitSkinA", L"mitSkin", L""},
                 {L"mitMap1 0", L"mitMap", L"1 0"}};
    for (const auto& c : cases) EXPECT_EQ(strip_prefix(c.text, c.prefix), c.rest) << narrow(c.text);
}

}  // namespace
