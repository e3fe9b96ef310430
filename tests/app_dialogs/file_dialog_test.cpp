// The program's file dialog: the filters of the system's dialog, and the
// save path on both device kinds (the skinned browser, the system's dialog
// answered by script): the extension added, the question before a file is
// replaced, choosing again after a no.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/file_dialog.h"
#include "app/file_browser/control_files.h"
#include "base/text.h"
#include "platform/shell/filedialog.h"
#include "skinner/controls/frame.h"
#include "tests/support/file_browser_skin.h"
#include "tests/support/form_harness.h"

namespace fs = std::filesystem;

namespace {

// Gives every test a documents folder that holds old.kmz, with the bytes "old", and a folder named
// folder.kmz. old.kmz is the existing file that makes a save ask before replacing. The folder name
// carries the filter's extension, so the browser case can show that such a name is entered rather
// than returned.
class FileDialogTest : public wrtest::HeadlessFormTest {
protected:
    void SetUp() override {
        start();
        // Clears the record of system dialogs shown and the queue of answers, so that
        // file_dialog_log().size() counts only this test's dialogs and no answer queued earlier is
        // taken.
        plat::clear_file_dialog_log();
        plat::clear_file_dialog_answers();
        for (const auto& p : wrtest::kFileBrowserPictures) write_picture(p.file, p.size, p.size, p.colour);
        properties = load_skin("files", wrtest::kFileBrowserSkin);
        docs = dir / "docs";
        fs::create_directories(docs / "folder.kmz");
        wrtest::write_file(docs / "old.kmz", "old");
        wdocs = liba::to_wide(docs.string());
    }

    // Both filters are offered and the kmz one is preselected. In the save cases below that makes
    // "kmz" the extension added to a bare name, as in t1 becoming t1.kmz.
    dialogs::FileRequest request(bool save, bool smartphone) {
        dialogs::FileRequest r;
        r.properties = properties.get();
        r.title = L"Track";
        r.save = save;
        r.filters = {{L"Google Earth ( *.kmz )", L"*.kmz"}, {L"Old tracks ( *.cvx )", L"*.cvx"}};
        r.preselected = L"Google Earth ( *.kmz )";
        r.folder = wdocs;
        r.smartphone = smartphone;
        return r;
    }
    // The text of the message form running now, from a probe.
    static std::wstring question_text() {
        // When no form is modal the text is empty, so a probe that runs at the wrong moment
        // records nothing, and the asked check of that case fails.
        skinner::Form* f = skinner::Form::current_modal();
        auto* t = f ? dynamic_cast<skinner::ControlFrame*>(f->find_child(L"frmText")) : nullptr;
        return t ? t->get_text() : std::wstring();
    }

    fs::path docs;
    std::wstring wdocs;
};

TEST_F(FileDialogTest, FiltersAreListedByNameAndPreselectedByTheirPosition) {
    dialogs::FileDialog dialog(L"Open", dialogs::FileDialog::kOpen);
    dialog.add_filter(L"B files", L"*.b");
    dialog.add_filter(L"A files", L"*.a");
    dialog.add_filter(L"B files", L"*.bb");
    // The length 30 is passed because the expected text holds embedded NULs and would otherwise
    // end at the first one. Counting: "A files" plus NUL is 8, "*.a" plus NUL reaches 12, "B
    // files" plus NUL 20, "*.b;*.bb" plus NUL 29, and the closing NUL 30. Filters are sorted by
    // name, and two with the same name merge, joining their patterns with ";".
    EXPECT_EQ(dialog.filter_text(), std::wstring(L"A files\0*.a\0B files\0*.b;*.bb\0\0", 30));
    // Positions count from 1 in the sorted order; a name that is not listed gives 0.
    EXPECT_EQ(dialog.filter_index(L"A files"), 1);
    EXPECT_EQ(dialog.filter_index(L"B files"), 2);
    EXPECT_EQ(dialog.filter_index(L"C files"), 0);
    // The merged "B files" takes its extension from its first pattern, "*.b".
    EXPECT_EQ(dialog.filter_extension(L"B files"), L"b");
    // The system's dialog gets them in that order.
    dialog.set_folder(wdocs);
    plat::queue_file_dialog_answer(L"x.a", false);
    // The answer x.a is returned as it was given, even though "B files" is preselected, because an
    // open dialog adds no extension.
    EXPECT_EQ(dialog.run(nullptr, L"B files"), wdocs + L"/x.a");
    ASSERT_EQ(plat::file_dialog_log().size(), 1u);
    const plat::FileDialogRecord& shown = plat::file_dialog_log().back();
    ASSERT_EQ(shown.filters.size(), 2u);
    EXPECT_EQ(shown.filters[0].name, L"A files");
    EXPECT_EQ(shown.filters[1].patterns, (std::vector<std::wstring>{L"*.b", L"*.bb"}));
    EXPECT_FALSE(shown.save);
    // Cancelled: nothing.
    plat::queue_file_dialog_answer(L"", true);
    EXPECT_EQ(dialog.run(nullptr, L"A files"), L"");
}

// "t1." gets "kmz" after its dot, "t1.KMZ" and "t1.gpx" are kept as they are, the dot in the
// folder "d.x" does not count, "" stays empty, and ".hidden" counts as a name that already has an
// extension.
TEST_F(FileDialogTest, DefaultExtensionOnlyForANameWithoutOne) {
    const struct {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {{L"/d/t1", L"/d/t1.kmz"},      {L"/d/t1.", L"/d/t1.kmz"},    {L"/d/t1.KMZ", L"/d/t1.KMZ"},
                 {L"/d/t1.gpx", L"/d/t1.gpx"},  {L"/d.x/t1", L"/d.x/t1.kmz"}, {L"", L""},
                 {L"/d/.hidden", L"/d/.hidden"}};
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::with_default_extension(c.path, L"kmz"), c.expected) << liba::to_narrow(c.path);
    EXPECT_EQ(dialogs::with_default_extension(L"/d/t1", L""), L"/d/t1");
}

// "filedialog" answers the system's dialog, "text" and "tap" drive the skinned browser, and "probe
// q" runs the callback named q while the replace question is up. In the "system, existing, no"
// case the answer old.kmz is refused with No, the dialog is shown again, and t2 becomes t2.kmz.
TEST_F(FileDialogTest, SavingAddsTheExtensionAndAsksBeforeReplacing) {
    struct Case {
        const char* what;
        bool smartphone;
        const char* script;
        std::wstring expected;  // in the documents folder; empty: nothing
        bool asked;
    } cases[] = {
        {"system, new name", false, "wait 20\nfiledialog t1\n", L"t1.kmz", false},
        {"browser, new name", true, "wait 20\ntext t1\ntap btnOk\n", L"t1.kmz", false},
        {"system, another extension", false, "wait 20\nfiledialog t1.gpx\n", L"t1.gpx", false},
        {"system, existing, yes", false, "wait 20\nfiledialog old\nwait 50\nprobe q\ntap btnYes\n", L"old.kmz", true},
        {"browser, existing, yes", true, "wait 20\ntext old\ntap btnOk\nwait 50\nprobe q\ntap btnYes\n", L"old.kmz",
         true},
        // No: the dialog comes back, and another name is taken.
        {"system, existing, no", false,
         "wait 20\nfiledialog old.kmz\nwait 50\nprobe q\ntap btnNo\nwait 50\nfiledialog t2\n", L"t2.kmz", true},
        {"browser, existing, no, cancel", true,
         "wait 20\ntext old\ntap btnOk\nwait 50\nprobe q\ntap btnNo\nwait 50\ntap btnCancel\n", L"", true},
        // A folder's name: chosen again inside it.
        {"browser, folder name", true, "wait 20\ntext folder.kmz\ntap btnOk\nwait 50\ntext t3\ntap btnOk\n",
         L"folder.kmz/t3.kmz", false},
    };
    for (const Case& c : cases) {
        std::wstring asked;
        // The script is loaded before the dialog opens, because ask_file_path runs modally and
        // only returns once the script has answered it.
        load_script(c.script, {{"q", [&] { asked = question_text(); }}});
        const std::wstring path = dialogs::ask_file_path(request(true, c.smartphone));
        expect_script_ran();
        EXPECT_EQ(path, c.expected.empty() ? L"" : wdocs + L"/" + c.expected) << c.what;
        // asked is filled only by the probe, so it is non-empty exactly when the replace question
        // was shown.
        EXPECT_EQ(asked.empty(), !c.asked) << c.what;
        if (c.asked) {
            EXPECT_EQ(asked, L"\"old.kmz\" already exists. Replace it?") << c.what;
        }
        // Answering Yes only returns the path. The dialog itself never writes, so old.kmz keeps
        // its bytes in every case.
        EXPECT_EQ(wrtest::read_file(docs / "old.kmz"), "old") << c.what;
    }
}

// Opening adds no extension: t1 comes back as t1. Both a tap on btnCancel and "filedialog cancel"
// give an empty path.
TEST_F(FileDialogTest, OpeningReturnsTheNameAsChosen) {
    const struct {
        bool smartphone;
        const char* script;
        const wchar_t* expected;
    } cases[] = {
        {false, "wait 20\nfiledialog t1\n", L"t1"},
        {true, "wait 20\ntext t1\ntap btnOk\n", L"t1"},
        {true, "wait 20\ntap btnCancel\n", L""},
        {false, "wait 20\nfiledialog cancel\n", L""},
    };
    for (const auto& c : cases) {
        load_script(c.script);
        const std::wstring path = dialogs::ask_file_path(request(false, c.smartphone));
        expect_script_ran();
        EXPECT_EQ(path, *c.expected ? wdocs + L"/" + c.expected : L"") << c.script;
    }
    ASSERT_FALSE(plat::file_dialog_log().empty());
    // The first system dialog was opened in the request's folder.
    EXPECT_EQ(plat::file_dialog_log().front().folder, wdocs);
}

// b.txt is in the folder too but matches neither filter, so it must not be listed.
TEST_F(FileDialogTest, TheBrowserListsTheFilesOfEveryFilterAndStartsInTheFolder) {
    wrtest::write_file(docs / "a.cvx", "");
    wrtest::write_file(docs / "b.txt", "");
    std::vector<std::wstring> names;
    // The probe reads the list while the modal browser is up. If the list is not found it returns
    // with names still empty, and the comparison below fails.
    load_script("wait 20\nprobe look\ntap btnCancel\n", {{"look", [&] {
                                                              auto* f = skinner::Form::current_modal();
                                                              auto* list = f ? f->find_child(L"lstFiles") : nullptr;
                                                              auto* files =
                                                                  dynamic_cast<file_browser::ControlFiles*>(list);
                                                              if (!files) return;
                                                              for (int r = 0; r < files->get_row_count(); ++r)
                                                                  names.push_back(files->entry_of_row(r).name);
                                                          }}});
    EXPECT_EQ(dialogs::ask_file_path(request(false, true)), L"");
    // "..." comes first, then the folder, then the files of both filters (a.cvx and old.kmz) by
    // name. b.txt is left out.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"...", L"folder.kmz", L"a.cvx", L"old.kmz"}));
}

}  // namespace
