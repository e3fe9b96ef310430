// The skinned file browser on headless forms: the order and icons of a
// folder's rows, the extension filter, going down and up, the answers of the
// dialog, and folders that are odd (unreadable, names that are not UTF-8,
// link loops, thousands of files).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/file_browser/explorer_dialog.h"
#include "base/text.h"
#include "platform/backend/headless.h"
#include "skinner/core/keys.h"
#include "tests/support/file_browser_skin.h"
#include "tests/support/form_harness.h"

using file_browser::ControlFiles;
using file_browser::FileEntry;
using file_browser::FileExplorerDialog;
using skinner::Point;
namespace fs = std::filesystem;

namespace {

class FileBrowserTest : public wrtest::HeadlessFormTest {
protected:
    void SetUp() override {
        start();
        for (const auto& p : wrtest::kFileBrowserPictures) write_picture(p.file, p.size, p.size, p.colour);
        properties = load_skin("files", wrtest::kFileBrowserSkin);
        root = dir / "root";
        fs::create_directories(root / "A");
        fs::create_directories(root / "b");
        for (const char* name : {"z.kmz", "Y.KMZ", "x.txt", "c.KML", "m.qzr", "noext", "pic.PNG", "song.mp3"})
            wrtest::write_file(root / name, "x");
        wrtest::write_file(root / "b" / "inner.kmz", "x");
        wroot = liba::to_wide(root.string());
    }

    static std::vector<std::wstring> row_names(const ControlFiles& files) {
        std::vector<std::wstring> names;
        for (int row : files.rows()) names.push_back(files.entries()[static_cast<size_t>(row)].name);
        return names;
    }
    static int row_of(ControlFiles& files, const std::wstring& name) {
        for (int r = 0; r < files.get_row_count(); ++r)
            if (files.entry_of_row(r).name == name) return r;
        return -1;
    }
    // Taps a row of the list running now, from a probe.
    static void tap_row(FileExplorerDialog& dialog, int row) {
        ControlFiles& files = dialog.files();
        const Point cell = files.get_cell_position(1, row);
        const Point origin = dialog.get_window_origin();
        plat::headless::tap(plat::Point{origin.x + cell.x + 5, origin.y + cell.y + 5});
    }

    fs::path root;
    std::wstring wroot;
};

TEST_F(FileBrowserTest, RowsAreUpThenFoldersThenFilesByNameWithoutCase) {
    struct Case {
        std::vector<std::wstring> extensions;
        std::vector<std::wstring> rows;
    } cases[] = {
        {{}, {L"...", L"A", L"b", L"c.KML", L"m.qzr", L"noext", L"pic.PNG", L"song.mp3", L"x.txt", L"Y.KMZ", L"z.kmz"}},
        {{L"kmz"}, {L"...", L"A", L"b", L"Y.KMZ", L"z.kmz"}},
        // A mask and a file name give their extension; case does not matter.
        {{L"*.KML", L"track.kmz", L"kmz"}, {L"...", L"A", L"b", L"c.KML", L"Y.KMZ", L"z.kmz"}},
        // "*" is no wildcard: no file has that extension.
        {{L"*.*"}, {L"...", L"A", L"b"}},
    };
    for (const Case& c : cases) {
        FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
        ControlFiles& files = dialog.files();
        for (const std::wstring& e : c.extensions) files.add_extension(e);
        files.set_directory(wroot);
        EXPECT_EQ(row_names(files), c.rows) << c.extensions.size();
        EXPECT_EQ(files.entry_of_row(0).kind, FileEntry::kUp);
        EXPECT_EQ(files.entry_of_row(0).path, liba::to_wide(dir.path));
        EXPECT_EQ(files.entry_of_row(1).kind, FileEntry::kFolder);
        EXPECT_EQ(files.entry_of_row(1).path, wroot + L"/A");
    }
}

TEST_F(FileBrowserTest, EachKindOfEntryHasItsIcon) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.set_directory(wroot);
    // IconAudio and IconQZR are not in the test skin: those files show IconFile.
    const struct {
        const wchar_t* name;
        const wchar_t* key;
    } cases[] = {{L"...", L"IconUp"},     {L"A", L"IconFolder"},      {L"c.KML", L"IconKMZ"},
                 {L"z.kmz", L"IconKMZ"},  {L"pic.PNG", L"IconImage"}, {L"song.mp3", L"IconFile"},
                 {L"m.qzr", L"IconFile"}, {L"noext", L"IconFile"},    {L"x.txt", L"IconFile"}};
    for (const auto& c : cases) {
        const int row = row_of(files, c.name);
        ASSERT_GE(row, 0) << liba::to_narrow(c.name);
        const skinner::Picture expected = files.get_picture_property(c.key, skinner::Picture());
        ASSERT_NE(expected.get_image(), nullptr) << liba::to_narrow(c.key);
        EXPECT_EQ(files.icon_of(files.entry_of_row(row)).get_image(), expected.get_image())
            << liba::to_narrow(c.name) << " should show " << liba::to_narrow(c.key);
    }
    EXPECT_EQ(files.get_column_width(0), 20);
    EXPECT_EQ(files.get_column_width(1), -1);
}

TEST_F(FileBrowserTest, GoingDownAndUpSelectsTheFolderLeft) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.set_directory(wroot + L"/");
    EXPECT_EQ(files.get_directory(), wroot);
    // Scroll away and select a file; entering a folder starts at its top.
    files.set_selected_row(row_of(files, L"z.kmz"));
    files.activate_row(row_of(files, L"b"), Point{0, 0});
    EXPECT_EQ(files.get_directory(), wroot + L"/b");
    EXPECT_EQ(row_names(files), (std::vector<std::wstring>{L"...", L"inner.kmz"}));
    EXPECT_EQ(files.get_selected_row(), 0);
    EXPECT_EQ(files.first_visible_row(), 0);
    EXPECT_TRUE(dialog.name_edit().get_text().empty());
    // Esc goes up and selects "b"; Enter on the up entry does the same.
    EXPECT_TRUE(files.on_key_down(skinner::Esc));
    EXPECT_EQ(files.get_directory(), wroot);
    EXPECT_EQ(files.get_current_path(), wroot + L"/b");
    files.activate_row(row_of(files, L"A"), Point{0, 0});
    files.activate_row(0, Point{0, 0});
    EXPECT_EQ(files.get_current_path(), wroot + L"/A");
    // A folder that does not exist shows the root, which has no up entry
    // and leaves Esc to others.
    files.set_directory(wroot + L"/missing");
    EXPECT_EQ(files.get_directory(), L"/");
    EXPECT_TRUE(files.is_root());
    ASSERT_GT(files.get_row_count(), 0);
    EXPECT_NE(files.entry_of_row(0).kind, FileEntry::kUp);
    EXPECT_FALSE(files.on_key_down(skinner::Esc));
}

TEST_F(FileBrowserTest, ATapActsOnlyInsideItsRow) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.set_directory(wroot);
    const int row = row_of(files, L"b");
    const Point cell = files.get_cell_position(0, row), size = files.get_cell_size(0, row);
    files.activate_row(row, Point{cell.x + 2, cell.y + size.y + 1});  // the row below
    EXPECT_EQ(files.get_directory(), wroot);
    files.activate_row(row, Point{cell.x + 2, cell.y + size.y});  // its last line
    EXPECT_EQ(files.get_directory(), wroot + L"/b");
    // A file tapped is only selected: the dialog does not close.
    files.activate_row(row_of(files, L"inner.kmz"), Point{cell.x + 2, cell.y + size.y + 2});
    EXPECT_EQ(files.get_directory(), wroot + L"/b");
}

TEST_F(FileBrowserTest, SelectPathFindsTheRowOfAPathAndItsFolder) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.select_path(wroot + L"/Y.KMZ", true);
    EXPECT_EQ(files.get_directory(), wroot);
    EXPECT_EQ(files.get_current_path(), wroot + L"/Y.KMZ");
    EXPECT_EQ(dialog.name_edit().get_text(), L"Y.KMZ");
    files.select_path(wroot + L"/y.kmz", false);  // case differs: still found
    EXPECT_EQ(files.get_current_path(), wroot + L"/Y.KMZ");
    files.select_path(wroot + L"/none.kmz", false);
    EXPECT_EQ(files.get_selected_row(), 0);
    files.select_path(L"", false);
    EXPECT_EQ(files.get_selected_row(), 0);
}

TEST_F(FileBrowserTest, ATappedFileFillsTheNameAndEnterReturnsItsPath) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    dialog.files().add_extension(L"kmz");
    dialog.files().set_directory(wroot);
    std::wstring name_after_tap;
    bool open_after_tap = false;
    load_script("wait 20\nprobe tap\nwait 50\nprobe look\nkey enter\n",
                {{"tap", [&] { tap_row(dialog, row_of(dialog.files(), L"z.kmz")); }},
                 {"look", [&] {
                      name_after_tap = dialog.name_edit().get_text();
                      open_after_tap = skinner::Form::current_modal() == &dialog;
                  }}});
    EXPECT_EQ(dialog.run(), wroot + L"/z.kmz");
    expect_script_ran();
    EXPECT_EQ(name_after_tap, L"z.kmz");
    EXPECT_TRUE(open_after_tap);
}

TEST_F(FileBrowserTest, AfterFilteringARowActsOnTheEntryItShows) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.set_directory(wroot);
    files.add_extension(L"kmz");
    ASSERT_EQ(files.entry_of_row(3).name, L"Y.KMZ");
    load_script("wait 20\nprobe tap\nwait 50\nkey enter\n", {{"tap", [&] { tap_row(dialog, 3); }}});
    EXPECT_EQ(dialog.run(), wroot + L"/Y.KMZ");
    expect_script_ran();
}

TEST_F(FileBrowserTest, AnswersOfTheDialog) {
    struct Case {
        const char* what;
        const char* script;
        bool at_root;
        std::wstring expected;  // after the folder and "/"; empty: nothing
    } cases[] = {
        {"cancel", "wait 20\ntap btnCancel\n", false, L""},
        {"typed name, as typed", "wait 20\ntext t1\ntap btnOk\n", false, L"t1"},
        // Enter on a file takes the name in the field (rows: ..., A, b, c.KML).
        {"a file, the name changed, Enter", "wait 20\nkey down\nkey down\nkey down\nprobe t2\nkey enter\n", false,
         L"t2"},
        {"blank name", "wait 20\nprobe blank\ntap btnOk\n", false, L""},
        {"empty name", "wait 20\ntap btnOk\n", false, L""},
        {"at the root", "wait 20\ntext x\ntap btnOk\n", true, L"x"},
    };
    for (const Case& c : cases) {
        FileExplorerDialog dialog(nullptr, properties.get(), L"Save");
        dialog.files().set_directory(c.at_root ? L"/" : wroot);
        load_script(c.script, {{"blank", [&] { dialog.name_edit().set_text(L" "); }},
                               {"t2", [&] { dialog.name_edit().set_text(L"t2"); }}});
        const std::wstring result = dialog.run();
        expect_script_ran();
        if (c.expected.empty())
            EXPECT_EQ(result, L"") << c.what;
        else
            EXPECT_EQ(result, (c.at_root ? L"/" : wroot + L"/") + c.expected) << c.what;
    }
}

TEST_F(FileBrowserTest, EnterOnAFolderEntersItAndTheDialogStaysOpen) {
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    dialog.files().set_directory(wroot);
    std::wstring folder, name;
    load_script("wait 20\nkey down\nkey down\ntext t2\nkey enter\nwait 20\nprobe look\nkey down\nkey enter\n",
                {{"look", [&] {
                      folder = dialog.files().get_directory();
                      name = dialog.name_edit().get_text();
                  }}});
    // Rows: "..." (selected in a new folder), A, b; two Downs select b; a
    // name typed there does not keep Enter from entering b, whose first row
    // (the up entry) is selected with an empty name; one Down selects
    // inner.kmz, and Enter takes it.
    EXPECT_EQ(dialog.run(), wroot + L"/b/inner.kmz");
    expect_script_ran();
    EXPECT_EQ(folder, wroot + L"/b");
    EXPECT_EQ(name, L"");
}

TEST_F(FileBrowserTest, OddFoldersListWithoutHarm) {
    const fs::path odd = root / "odd";
    fs::create_directories(odd / "locked");
    fs::create_directories(odd / "sub");
    wrtest::write_file(odd / "good.kmz", "x");
    wrtest::write_file(odd / "caf\xC3\xA9.kmz", "x");  // UTF-8: shown
    wrtest::write_file(odd / "bad\xFF.kmz", "x");      // not UTF-8: shown, its byte kept
    wrtest::write_file(odd / "back\\slash.kmz", "x");  // no path of ours names it
    fs::create_symlink("loop", odd / "loop");          // a link to itself
    fs::create_directory_symlink("..", odd / "parent");
    fs::create_symlink("missing", odd / "dangling");
    fs::permissions(odd / "locked", fs::perms::none);
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.set_directory(liba::to_wide(odd.string()));
    EXPECT_EQ(row_names(files), (std::vector<std::wstring>{L"...", L"locked", L"parent", L"sub", L"bad\xDCFF.kmz",
                                                           L"caf\u00e9.kmz", L"good.kmz"}));
    // The name that is not UTF-8 leads back to its file.
    EXPECT_TRUE(fs::exists(liba::to_narrow(files.get_directory() + L"/bad\xDCFF.kmz")));
    // The link to the parent is a folder like any other.
    files.activate_row(row_of(files, L"parent"), Point{0, 0});
    EXPECT_EQ(files.get_directory(), liba::to_wide((odd / "parent").string()));
    EXPECT_GE(row_of(files, L"odd"), 0);
    // A folder that cannot be read shows only the way back.
    if (::geteuid() != 0) {
        files.set_directory(liba::to_wide((odd / "locked").string()));
        EXPECT_EQ(row_names(files), std::vector<std::wstring>{L"..."});
    }
    fs::permissions(odd / "locked", fs::perms::owner_all);
}

TEST_F(FileBrowserTest, TenThousandFilesListAndScrollToTheEnd) {
    const fs::path many = root / "many";
    fs::create_directories(many);
    for (int i = 0; i < 10000; ++i) wrtest::write_file(many / ("f" + std::to_string(100000 + i) + ".kmz"), "");
    FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    ControlFiles& files = dialog.files();
    files.add_extension(L"kmz");
    files.set_directory(liba::to_wide(many.string()));
    ASSERT_EQ(files.get_row_count(), 10001);
    EXPECT_EQ(files.entry_of_row(10000).name, L"f109999.kmz");
    EXPECT_TRUE(files.on_key_down(skinner::End));
    EXPECT_EQ(files.get_selected_row(), 10000);
    EXPECT_GT(files.first_visible_row(), 9000);
    EXPECT_EQ(dialog.name_edit().get_text(), L"f109999.kmz");
    EXPECT_TRUE(files.on_key_down(skinner::Home));
    EXPECT_EQ(files.first_visible_row(), 0);
}

}  // namespace
