// The open and save file dialogs: what they list, how keys, taps, soft keys
// and the script answer them, what they hand back, and how they look on both
// device kinds at 240x320 and 480x640, and in a folder whose path and file
// name are too long for their place (golden shots; WR_UPDATE_GOLDEN=1
// rewrites them); what their header makes of a folder's path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/headless.h"
#include "platform/codec/picture.h"
#include "platform/core/device.h"
#include "platform/core/pixels.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "util/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/file_list.h"
#include "platform/shell/filedialog.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_internal.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kPocketPc = "pocketpc:240x320";
const char* const kSmartphone = "smartphone:240x320";

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = root_dir.path;
        // The header shows the folder's path with the home folder as "~":
        // the shots are the same wherever the temporary folder is.
        const char* home = ::getenv("HOME");
        old_home = home ? home : "";
        ::setenv("HOME", root.c_str(), 1);
        folder = root + "/maps";
        fs::create_directories(folder + "/tracks");
        fs::create_directories(folder + "/zeta");
        for (const char* name : {"alpha.kmz", "Beta.KMZ", "notes.txt", ".hidden.kmz", "tracks/old.kmz", "\xff.kmz"})
            std::ofstream(folder + "/" + name) << "x";
        if (symlink((folder + "/gone").c_str(), (folder + "/dangling.kmz").c_str()) != 0) ADD_FAILURE();
    }
    void TearDown() override {
        ::setenv("HOME", old_home.c_str(), 1);
        plat::set_text_engine(plat::TextEngine::fixed);
        plat::shell_stop();
        plat::headless::stop();
        plat::clear_file_dialog_answers();
    }
    void start(const std::string& profile) {
        plat::testing::reset();
        plat::DeviceProfile p;
        ASSERT_TRUE(plat::parse_device_profile(profile, p));
        plat::set_device_profile(p);
        plat::headless::start();
        plat::shell_start();
        plat::clear_file_dialog_log();
    }
    plat::OpenFileName request() const {
        plat::OpenFileName ofn;
        ofn.initial_folder = util::wide_from_utf8(folder);
        ofn.filters = {{L"Google Earth ( *.kmz )", {L"*.kmz"}}, {L"All files ( *.* )", {L"*.*"}}};
        return ofn;
    }
    // Runs a dialog with a script; the result, or "" when it was cancelled.
    std::wstring run(plat::OpenFileName& ofn, bool save, const std::string& script) {
        std::string error;
        EXPECT_TRUE(plat::headless::load_script(script + "wait 10\n", &error)) << error;
        const bool ok = save ? plat::get_save_file_name(ofn) : plat::get_open_file_name(ofn);
        EXPECT_EQ(ok, !ofn.file.empty() && ok);
        EXPECT_FALSE(plat::open_file_dialog());
        // A script that ran out before answering ended the run: the dialog
        // was cancelled and passed the end on; the next case starts afresh.
        plat::Message m;
        while (plat::peek_message(m, plat::Window{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {}
        return ok ? ofn.file : std::wstring();
    }
    std::wstring in_folder(const std::string& name) const { return util::wide_from_utf8(folder + "/" + name); }

    wrtest::TempDir root_dir{"wr-dialog"};
    std::string root, folder, old_home;
};

}  // namespace

TEST_F(FileDialogTest, LooksTheSameOnBothKindsAndSizes) {
    // Beside the maps, a folder whose path is too long for the header,
    // holding a file whose name is too long for its row.
    const std::string deep = root + "/a folder with a long name/another folder/tracks of the whole summer";
    fs::create_directories(deep);
    const std::string long_name = "the way home along the river on the last day.kmz";
    std::ofstream(deep + "/" + long_name) << "x";
    struct Case {
        const char* profile;
        bool save;
        const char* golden;
        const char* script;
        std::string result;  // in the maps, or in the folder it starts in
        std::string start;   // the folder it starts in, when not the maps
    } cases[] = {
        {"pocketpc:240x320", false, "open_ppc_240x320.png", "key down\nkey down\nkey down\n", "alpha.kmz", ""},
        {"pocketpc:480x640", true, "save_ppc_480x640.png", "text track 7\n", "track 7.kmz", ""},
        {"smartphone:480x640", false, "open_sp_480x640.png", "key right\nkey end\n", "\xff.kmz", ""},
        {"smartphone:240x320", true, "save_sp_240x320.png", "key down\ntext walk\n", "walk.kmz", ""},
        {"pocketpc:240x320", false, "open_ppc_240x320_deep.png", "key down\n", long_name, deep},
        {"pocketpc:320x240", true, "save_ppc_320x240_deep.png", "text walk\n", "walk.kmz", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        start(c.profile);
        plat::OpenFileName ofn = request();
        if (!c.start.empty()) ofn.initial_folder = util::wide_from_utf8(c.start);
        ofn.default_extension = L"kmz";
        const std::string shot = root + "/" + c.golden;
        const std::string confirm = plat::is_smartphone() ? "softkey 1\n" : "key enter\n";
        EXPECT_EQ(run(ofn, c.save, std::string(c.script) + "wait 10\nshot " + shot + "\n" + confirm),
                  c.start.empty() ? in_folder(c.result) : util::wide_from_utf8(c.start + "/" + c.result));
        const std::string golden = std::string(WR_TEST_SOURCE_DIR) + "/golden/" + c.golden;
        std::string error;
        plat::Bitmap* got = plat::load_picture_file(shot, &error);
        ASSERT_TRUE(got) << error;
        EXPECT_TRUE(wrtest::matches_golden(got->pixels(), golden)) << shot;
        plat::delete_object(got);
    }
}

// In the save dialog's name row, the label "Name:" keeps a pad clear of the
// box (measured in the shot, the system's fonts drawing).
TEST_F(FileDialogTest, TheNameLabelKeepsAPadFromItsBox) {
    for (const char* profile : {"pocketpc:240x320", "pocketpc:vga", "pocketpc:320x240"}) {
        SCOPED_TRACE(profile);
        start(profile);
        plat::set_text_engine(plat::TextEngine::system);
        plat::OpenFileName ofn = request();
        const std::string shot = root + "/name.png";
        run(ofn, true, "wait 10\nshot " + shot + "\nkey esc\n");
        std::string error;
        plat::Bitmap* got = plat::load_picture_file(shot, &error);
        ASSERT_TRUE(got) << error;
        const plat::PixelBuffer px = got->pixels();
        // The rows of the folder and the type, then the name's.
        const int pad = 3 * plat::shell_detail::shell_unit();
        const int row = plat::shell_detail::shell_line_height() + 2 * pad;
        const int top = plat::work_area().top + 2 * row;
        // The box's left edge: the first pixel of its blue frame (the name has
        // the focus) on the row's middle line; the label's ink: the dark pixels
        // left of it on any line of the row.
        auto blue = [](uint32_t c) { return plat::blue_of(c) > plat::red_of(c) + 60; };
        auto dark = [](uint32_t c) { return plat::red_of(c) < 0xA0 && plat::green_of(c) < 0xA0; };
        const uint32_t* middle = px.row(top + row / 2);
        int box = 0;
        while (box < px.width && !blue(middle[box])) ++box;
        ASSERT_LT(box, px.width) << "no name box";
        int ink = -1;
        for (int y = top + pad / 2; y < top + row - pad / 2; ++y)
            for (int x = 0; x < box; ++x)
                if (dark(px.row(y)[x]) && !blue(px.row(y)[x])) ink = std::max(ink, x);
        ASSERT_GE(ink, 0) << "no label";
        EXPECT_GE(box - (ink + 1), pad) << "the label ends at " << ink + 1 << ", the box begins at " << box;
        plat::delete_object(got);
        TearDown();
    }
}

TEST_F(FileDialogTest, ScriptAnswers) {
    start(kPocketPc);
    plat::OpenFileName ofn = request();
    EXPECT_EQ(run(ofn, false, "filedialog tracks/old.kmz\n"), in_folder("tracks/old.kmz"));
    ofn = request();
    EXPECT_EQ(run(ofn, false, "filedialog /elsewhere/x.qzr\n"), L"/elsewhere/x.qzr");
    ofn = request();
    ofn.file = L"kept";
    EXPECT_EQ(run(ofn, true, "filedialog cancel\n"), L"");
    EXPECT_EQ(ofn.file, L"kept");
    ofn = request();
    ofn.default_extension = L"kmz";
    EXPECT_EQ(run(ofn, true, "filedialog \"my track\"\n"), in_folder("my track.kmz"));
    const auto& log = plat::file_dialog_log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].title, L"Open");
    ASSERT_EQ(log[0].filters.size(), 2u);
    EXPECT_EQ(log[0].filters[1].patterns, std::vector<std::wstring>{L"*.*"});
    EXPECT_EQ(log[2].title, L"Save As");
    EXPECT_EQ(log[2].result, L"");
    EXPECT_EQ(log[3].folder, util::wide_from_utf8(folder));
    std::string error;
    EXPECT_FALSE(plat::shell_script_command("filedialog", {"x"}, &error));
    EXPECT_EQ(error, "no file dialog is open");
}

TEST_F(FileDialogTest, KeysMoveOpenAndChoose) {
    start(kPocketPc);
    struct Case {
        const char* script;
        const char* result;  // in the folder; "" cancelled
        int filter_index;
    } cases[] = {
        {"key down\nkey enter\nkey down\nkey enter\n", "tracks/old.kmz", 1},                 // into a folder
        {"key down\nkey enter\nkey back\nkey down\nkey down\nkey enter\n", "alpha.kmz", 1},  // and up again
        {"key right\nkey end\nkey up\nkey enter\n", "notes.txt", 2},                         // every file
        {"key end\nkey enter\n", "\xff.kmz", 1},                   // a name that is not UTF-8 keeps its bytes
        {"key end\nkey up\nkey up\nkey enter\n", "alpha.kmz", 1},  // Beta.KMZ sorts after alpha.kmz
        {"key enter\nkey esc\n", "", 1},                           // nothing selected: nothing to confirm
    };
    for (const Case& c : cases) {
        plat::OpenFileName ofn = request();
        const std::wstring want = *c.result ? in_folder(c.result) : L"";
        EXPECT_EQ(run(ofn, false, c.script), want) << c.script;
        EXPECT_EQ(ofn.filter_index, c.filter_index) << c.script;
    }
}

TEST_F(FileDialogTest, TypedNames) {
    start(kPocketPc);
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"text track\nkey enter\n", "track.kmz"},
        {"text a.b\nkey enter\n", "a.b"},
        {"text abcd\nkey back\nkey back\nkey enter\n", "ab.kmz"},
        {"text x/y\nkey enter\n", "xy.kmz"},                                  // a name, never a path
        {"text tracks\nkey enter\ntext new\nkey enter\n", "tracks/new.kmz"},  // a folder's name opens it
        {"key down\nkey down\nkey enter\n", "zeta/"},                         // the selected folder opens...
    };
    for (const Case& c : cases) {
        plat::OpenFileName ofn = request();
        ofn.default_extension = L"kmz";
        std::string script = c.script;
        if (std::string(c.result) == "zeta/") script += "filedialog here.kmz\n";  // ...and the answer lands there
        const std::string want = std::string(c.result) == "zeta/" ? "zeta/here.kmz" : c.result;
        EXPECT_EQ(run(ofn, true, script), in_folder(want)) << c.script;
    }
    plat::OpenFileName ofn = request();
    ofn.file = util::wide_from_utf8(folder + "/tracks/proposed.kmz");
    EXPECT_EQ(run(ofn, true, "key enter\n"), in_folder("tracks/proposed.kmz"));
}

TEST_F(FileDialogTest, TapsOnPocketPc) {
    start(kPocketPc);
    // 240x320: the dialog fills the work area below the 26-pixel top bar;
    // rows of 18 pixels (folder, type), list items of 16 from y = 26 + 37.
    struct Case {
        const char* script;
        const char* result;
        int filter_index;
    } cases[] = {
        {"tap 40 96\n", "alpha.kmz", 1},                            // a file: chosen at once
        {"tap 40 64\nwait 600\ntap 40 64\n", "tracks/old.kmz", 1},  // a folder opens; its first file
        {"tap 40 64\ntap 225 34\ntap 40 112\n", "Beta.KMZ", 1},     // in, Up, the second file
        {"tap 100 52\ntap 40 128\n", "notes.txt", 2},               // the type row: all files
        {"tap 180 280\n", "", 1},                                   // Cancel
    };
    for (const Case& c : cases) {
        plat::OpenFileName ofn = request();
        const std::wstring want = *c.result ? in_folder(c.result) : L"";
        EXPECT_EQ(run(ofn, false, c.script), want) << c.script;
        EXPECT_EQ(ofn.filter_index, c.filter_index) << c.script;
    }
}

TEST_F(FileDialogTest, SoftKeysAndBackOnSmartphone) {
    start(kSmartphone);
    struct Case {
        bool save;
        const char* script;
        const char* result;
    } cases[] = {
        {true, "text ab\nsoftkey 1\n", "ab.kmz"},
        {true, "text abc\nback\nsoftkey 1\n", "ab.kmz"},                    // Back deletes from the name
        {true, "back\nkey down\nsoftkey 1\ntext x\nsoftkey 1\n", "x.kmz"},  // then goes up a folder
        {false, "back\nkey down\nsoftkey 1\nkey down\nkey down\nkey down\nsoftkey 1\n", "alpha.kmz"},
        {false, "key down\nkey down\nkey down\nsoftkey 2\n", ""},
        {false, "key down\nkey down\nkey down\nsoftkey 1\n", "alpha.kmz"},
    };
    for (const Case& c : cases) {
        plat::OpenFileName ofn = request();
        ofn.default_extension = L"kmz";
        const std::wstring want = *c.result ? in_folder(c.result) : L"";
        EXPECT_EQ(run(ofn, c.save, c.script), want) << c.script;
    }
}

TEST_F(FileDialogTest, OwnerIsDisabledWhileItRuns) {
    start(kPocketPc);
    plat::WindowDesc d;
    d.class_name = L"STATIC";
    d.style = plat::WS_VISIBLE;
    const plat::Window owner = plat::create_window(d);
    bool enabled_meanwhile = true;
    plat::headless::add_script_command("owner?", [&](const std::vector<std::string>&) {
        enabled_meanwhile = plat::is_enabled(owner);
        return true;
    });
    plat::OpenFileName ofn = request();
    ofn.owner = owner;
    EXPECT_EQ(run(ofn, false, "owner?\nfiledialog alpha.kmz\n"), in_folder("alpha.kmz"));
    EXPECT_FALSE(enabled_meanwhile);
    EXPECT_TRUE(plat::is_enabled(owner));
}

TEST_F(FileDialogTest, RunOutOfWorkCancelsInsteadOfHanging) {
    start(kPocketPc);
    plat::OpenFileName ofn = request();
    EXPECT_FALSE(plat::get_open_file_name(ofn));
    plat::Message m;
    EXPECT_FALSE(plat::get_message(m));  // the end of the run is passed on
}

TEST_F(FileDialogTest, QueuedAnswerIsTakenWithoutShowing) {
    start(kPocketPc);
    plat::queue_file_dialog_answer(L"alpha.kmz", false);
    plat::queue_file_dialog_answer(L"", true);
    plat::OpenFileName ofn = request();
    EXPECT_TRUE(plat::get_open_file_name(ofn));
    EXPECT_EQ(ofn.file, in_folder("alpha.kmz"));
    EXPECT_FALSE(plat::get_open_file_name(ofn));
    EXPECT_EQ(plat::queued_file_dialog_answers(), 0);
    EXPECT_EQ(plat::file_dialog_log().size(), 2u);
}

TEST_F(FileDialogTest, MissingFolderFallsBackToTheDocuments) {
    start(kPocketPc);
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    plat::OpenFileName ofn = request();
    ofn.initial_folder = L"/nonexistent/folder";
    EXPECT_EQ(run(ofn, false, "filedialog Beta.KMZ\n"), in_folder("Beta.KMZ"));
    unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(FileFilters, FromTheDeviceFilterText) {
    const std::wstring text(L"Telka Tech. maps (*.qzr)\0;*.qzr;\0Tracks\0*.kmz;*.cvx\0\0", 53);
    const auto filters = plat::parse_file_filters(text);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, L"Telka Tech. maps (*.qzr)");
    EXPECT_EQ(filters[0].patterns, std::vector<std::wstring>{L"*.qzr"});
    EXPECT_EQ(filters[1].patterns, (std::vector<std::wstring>{L"*.kmz", L"*.cvx"}));
    EXPECT_TRUE(plat::parse_file_filters(std::wstring(L"\0\0", 2)).empty());
}

TEST(FileFilters, Patterns) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {{L"*.kmz", L"a.kmz", true},    {L"*.kmz", L"A.KMZ", true},       {L"*.kmz", L"a.kmz.bak", false},
                 {L"*.kmz", L".kmz", true},     {L"track?.*", L"track1.x", true}, {L"track?.*", L"track.x", false},
                 {L"*a*b*", L"xxaxxbxx", true}, {L"*a*b", L"ab_a", false},        {L"*", L"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::shell_detail::match_pattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The header: the path, the home folder written "~", shortened in its middle
// to the room it has (here one pixel a character).
TEST(FileDialogHeader, ShowsThePathFromHomeShortenedInItsMiddle) {
    const char* home = ::getenv("HOME");
    const std::string old_home = home ? home : "";
    ::setenv("HOME", "/home/ann/", 1);
    struct Case {
        const char* folder;
        size_t room;
        const wchar_t* shown;
    } cases[] = {
        {"/home/ann", 40, L"~"},
        {"/home/ann/Documents/Tracks", 40, L"~/Documents/Tracks"},
        {"/home/annie/Tracks", 40, L"/home/annie/Tracks"},  // not below the home folder
        {"/", 40, L"/"},
        {"/media/card/Documents/Tracks/Summer", 25, L"/media/card/\u2026/Summer"},
        {"/media/card/Documents/Tracks/Summer", 15, L"/media/\u2026/Summer"},
        {"/media/card/Documents/Tracks/Summer", 9, L"/\u2026/Summer"},
        {"/media/card/Documents/Tracks/Summer", 8, L"/med\u2026mer"},
        {"/home/ann/a folder/another folder/the whole summer", 22, L"~/\u2026/the whole summer"},
        {"/home/ann/a folder/another folder/the whole summer", 1, L"\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            plat::shell_detail::folder_caption(c.folder, [&](const std::wstring& t) { return t.size() <= c.room; }),
            c.shown)
            << c.folder << " in " << c.room;
    ::setenv("HOME", old_home.c_str(), 1);
}
