// The device's Back key (Esc on a desktop keyboard) and action key (Enter)
// on the program's dialogs, on the staged default skins and language file,
// on both device kinds: the keys go in as the platform's key input (the
// script's "key esc" and "key enter"), so they take the road a key of the
// device takes. The mark editor's Esc cancels it and Enter confirms it; the
// About form closes on either; Tab walks the editor's fields in reading order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/about_form.h"
#include "app/file_browser/explorer_dialog.h"
#include "base/text.h"
#include "gps/controls/icons.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/mark_editor.h"
#include "gps/controls/scanner_form.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"
#include "tests/support/param_name.h"

namespace {

namespace fs = std::filesystem;

const char* const kProfiles[] = {"pocketpc:240x320@96", "pocketpc:480x640@96", "smartphone:176x220@96",
                                 "smartphone:240x320@96"};

class DialogKeysTest : public wrtest::HeadlessFormTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        dir.use_as_environment();
        start(GetParam());
        const fs::path stage = WR_STAGE_DIR;
        icons = std::make_unique<gps::Icons>((stage / "icons").wstring());
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        properties = std::make_unique<skinner::Properties>((stage / "skins" / "Default.skin").wstring(),
                                                           skinner::get_screen_size(), work_area);
        ASSERT_TRUE(properties->load_language((stage / "languages" / "English.lng").wstring()));
    }
    void TearDown() override {
        properties.reset();
        icons.reset();
        HeadlessFormTest::TearDown();
    }
    // The script's steps after the key: a form still running then did not
    // answer the key; the probe notes it and the script closes the form.
    std::string after_key(const std::string& keys) { return "wait 50\n" + keys + "wait 50\nprobe still\nclose\n"; }
    wrtest::Probes still_probe(skinner::Form* form) {
        return {{"still", [this, form] { still_open = skinner::Form::current_modal() == form; }}};
    }
    gps::controls::DialogAddMark* editor() {
        editor_ = std::make_unique<gps::controls::DialogAddMark>(nullptr, properties.get(), L"DialogAddMark",
                                                                 L"DialogSelectIcon", gps::IconId());
        return editor_.get();
    }
    static gps::Mark camp() { return gps::Mark(gps::GPSPoint(8.5, 47.25), L"Camp", L"", true, false, gps::IconId()); }

    std::unique_ptr<gps::Icons> icons;
    std::unique_ptr<gps::controls::DialogAddMark> editor_;
    bool still_open = false;
};

TEST_P(DialogKeysTest, EnterConfirmsTheMarkEditorWithTheNameTyped) {
    auto* dialog = editor();
    load_script(after_key("text Lake\nkey enter\n"), still_probe(dialog));
    EXPECT_EQ(dialog->run_new(gps::GPSPoint(8.5, 47.25)), L"btnOk");
    EXPECT_FALSE(still_open);
    EXPECT_EQ(dialog->get_mark().name, L"Lake");
}

// A mark its file could not carry and read back: OK keeps the editor open
// and a notice names the limit; once it is closed (with the action key) the
// editor takes the keys again, and it ends cancelled.
TEST_P(DialogKeysTest, AMarkPastALimitKeepsTheEditorOpenWithANoticeNamingIt) {
    auto* dialog = editor();
    std::vector<std::wstring> checked;
    dialog->set_limit_check([&checked](const gps::Mark& m) {
        checked.push_back(m.name.wide());
        return m.name.wide() == L"Lake" ? gps::MarksLimit::kTexts : gps::MarksLimit::kNone;
    });
    std::wstring notice;
    bool editor_again = false;
    const bool phone = skinner::is_smartphone();
    std::string keys = "wait 50\ntext Lake\nkey enter\nwait 50\nprobe notice\nkey enter\nwait 50\nprobe editor\n";
    // Cancelled: on a phone the Back key first erases the name typed.
    for (int i = 0; i < (phone ? 5 : 1); ++i) keys += "key esc\n";
    keys += "wait 50\nprobe still\nclose\n";
    load_script(keys, {{"notice",
                        [&] {
                            if (auto* m = dynamic_cast<skinner::FormMessage*>(skinner::Form::current_modal()))
                                notice = m->get_text();
                        }},
                       {"editor", [&] { editor_again = skinner::Form::current_modal() == dialog; }},
                       {"still", [&] { still_open = skinner::Form::current_modal() == dialog; }}});
    EXPECT_EQ(dialog->run_new(gps::GPSPoint(8.5, 47.25)), L"btnCancel");
    EXPECT_NE(notice.find(L"64 MiB"), std::wstring::npos) << "the notice names the limit: " << liba::to_narrow(notice);
    EXPECT_TRUE(editor_again);
    EXPECT_FALSE(still_open);
    EXPECT_EQ(checked, std::vector<std::wstring>{L"Lake"}) << "asked on OK only";
}

TEST_P(DialogKeysTest, EscCancelsTheMarkEditor) {
    auto* dialog = editor();
    // On a Smartphone the Back key first erases the name in its field, one
    // character a press (the field has the focus), and cancels once the
    // field is empty.
    const bool phone = skinner::is_smartphone();
    load_script(after_key(phone ? "key esc\nkey esc\nkey esc\nkey esc\nkey esc\n" : "key esc\n"), still_probe(dialog));
    EXPECT_EQ(dialog->run_edit(camp()), L"btnCancel");
    EXPECT_FALSE(still_open);
}

TEST_P(DialogKeysTest, OneBackPressErasesOneCharacterOfAField) {
    if (!skinner::is_smartphone()) GTEST_SKIP() << "Esc is not the edit's on a Pocket PC";
    auto* dialog = editor();
    std::wstring after_one, after_two;
    load_script("wait 50\nback\nwait 20\nprobe one\nback\nwait 20\nprobe two\nkey enter\nwait 50\nprobe still\nclose\n",
                {{"one", [&] { after_one = dialog->name_edit().get_text(); }},
                 {"two", [&] { after_two = dialog->name_edit().get_text(); }},
                 {"still", [&] { still_open = skinner::Form::current_modal() == dialog; }}});
    EXPECT_EQ(dialog->run_edit(camp()), L"btnOk");
    EXPECT_EQ(after_one, L"Cam");
    EXPECT_EQ(after_two, L"Ca");
    EXPECT_EQ(dialog->get_mark().name, L"Ca");
    EXPECT_FALSE(still_open);
}

TEST_P(DialogKeysTest, TabWalksTheMarkEditorInReadingOrder) {
    if (skinner::is_smartphone()) GTEST_SKIP() << "the editor's buttons are soft keys on a Smartphone";
    auto* dialog = editor();
    std::vector<std::wstring> forward, backward;
    auto focused = [dialog] {
        for (skinner::Control* c : dialog->children())
            if (c->has_focus()) return c->get_name();
        return std::wstring();
    };
    std::string text = "wait 50\nprobe f\n";
    for (int i = 0; i < 6; ++i) text += "key tab\nprobe f\n";
    for (int i = 0; i < 6; ++i) text += "keydown shift\nkey tab\nkeyup shift\nprobe b\n";
    text += "key esc\n";
    load_script(text, {{"f", [&] { forward.push_back(focused()); }}, {"b", [&] { backward.push_back(focused()); }}});
    EXPECT_EQ(dialog->run_edit(camp()), L"btnCancel");
    const std::vector<std::wstring> order = {L"editName", L"editComment", L"btnIcon", L"btnGlobal",
                                             L"btnOk",    L"btnCancel",   L"editName"};
    EXPECT_EQ(forward, order);
    EXPECT_EQ(backward, std::vector<std::wstring>(order.rbegin() + 1, order.rend()));
}

TEST_P(DialogKeysTest, EscClosesTheAboutForm) {
    dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
    load_script(after_key("key esc\n"), still_probe(&about));
    skinner::Form::do_modal(&about);
    EXPECT_FALSE(still_open);
}

TEST_P(DialogKeysTest, EnterClosesTheAboutForm) {
    dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
    load_script(after_key("key enter\n"), still_probe(&about));
    skinner::Form::do_modal(&about);
    EXPECT_FALSE(still_open);
}

// The focus cycle of a form: Tab from the control that has the focus
// until it comes back.
std::vector<std::wstring> tab_cycle(skinner::Form& form) {
    std::vector<std::wstring> names;
    form.set_active(true);
    for (int i = 0; i < 20; ++i) {
        skinner::Control* focused = nullptr;
        for (skinner::Control* c : form.children())
            if (c->has_focus()) focused = c;
        if (!focused) break;
        if (!names.empty() && focused->get_name() == names.front()) break;
        names.push_back(focused->get_name());
        form.move_focus(true);
    }
    return names;
}

// The cycle turned to start at first (unchanged when first is not in it).
std::vector<std::wstring> starting_at(std::vector<std::wstring> cycle, const std::wstring& first) {
    const auto at = std::find(cycle.begin(), cycle.end(), first);
    if (at != cycle.end()) std::rotate(cycle.begin(), at, cycle.end());
    return cycle;
}

TEST_P(DialogKeysTest, TabFollowsTheReadingOrderOfEveryDialog) {
    const bool phone = skinner::is_smartphone();
    gps::Marks marks(L"marks");
    marks.add_mark(camp());
    struct Case {
        std::unique_ptr<skinner::Form> form;
        std::vector<std::wstring> pocket_pc, smartphone;  // buttons are soft keys on a Smartphone
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<gps::controls::DialogAddMark>(nullptr, properties.get(), L"DialogAddMark",
                                                                    L"DialogSelectIcon", gps::IconId()),
                     {L"editName", L"editComment", L"btnIcon", L"btnGlobal", L"btnOk", L"btnCancel"},
                     {L"editName", L"editComment"}});
    cases.push_back({std::make_unique<gps::controls::DialogFindMark>(nullptr, properties.get(), L"DialogFindMark",
                                                                     &marks, L"Go to", false, true),
                     {L"editFilter", L"gridMarks", L"btnOk", L"btnCancel"},
                     {L"editFilter", L"gridMarks"}});
    // Edit and Remove work on the one mark listed (with more marks they wait
    // for a chosen one, disabled and out of the cycle).
    cases.push_back(
        {std::make_unique<gps::controls::DialogMarks>(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark",
                                                      L"DialogSelectIcon", &marks, L"Marks"),
         {L"editFilter", L"gridMarks", L"btnSelect", L"btnDeselect", L"btnEdit", L"btnRemove", L"btnOk", L"btnCancel"},
         {L"editFilter", L"gridMarks"}});
    cases.push_back({std::make_unique<gps::controls::DialogSelectIcon>(nullptr, properties.get(), L"DialogSelectIcon",
                                                                       gps::IconId()),
                     {L"listPictures", L"btnOk", L"btnCancel"},
                     {L"listPictures"}});
    cases.push_back(
        {std::make_unique<gps::controls::FormGPSScanner>(nullptr, nullptr, properties.get(), L"GPSSettings"),
         {L"cmbPort", L"cmbBaudRate", L"btnScan", L"btnOk"},
         {L"cmbPort", L"cmbBaudRate"}});
    cases.push_back({std::make_unique<file_browser::FileExplorerDialog>(nullptr, properties.get(), L"Open"),
                     {L"lstFiles", L"edtPath", L"btnOk", L"btnCancel"},
                     {L"lstFiles", L"edtPath"}});
    cases.push_back(
        {std::make_unique<skinner::FormMessage>(nullptr, properties.get(), L"Caption", L"Text", L"MessageYesNo"),
         {L"btnYes", L"btnNo"},
         {}});
    cases.push_back(
        {std::make_unique<skinner::FormMessage>(nullptr, properties.get(), L"Caption", L"Text", L"MessageYesNoCancel"),
         {L"btnYes", L"btnNo", L"btnCancel"},
         {}});
    for (Case& c : cases) {
        const std::vector<std::wstring>& want = phone ? c.smartphone : c.pocket_pc;
        const std::string name(c.form->get_section().begin(), c.form->get_section().end());
        const std::vector<std::wstring> got = tab_cycle(*c.form);
        EXPECT_EQ(starting_at(got, want.empty() ? std::wstring() : want.front()), want) << name;
        // A question starts on the answer that changes nothing.
        if (!phone && name == "MessageYesNo") {
            EXPECT_EQ(got.front(), L"btnNo");
        }
        if (!phone && name == "MessageYesNoCancel") {
            EXPECT_EQ(got.front(), L"btnCancel");
        }
    }
}

// Tab in the file browser, pressed as a key: it walks the controls the
// screen shows, in reading order (on a Smartphone OK and Cancel are soft
// keys, not on the screen), and never types into the name.
TEST_P(DialogKeysTest, TabInTheFileBrowserLandsOnlyOnControlsOnTheScreen) {
    file_browser::FileExplorerDialog dialog(nullptr, properties.get(), L"Open");
    std::vector<std::wstring> cycle;
    bool all_shown = true;
    auto note = [&] {
        for (skinner::Control* c : dialog.children()) {
            if (!c->has_focus()) continue;
            cycle.push_back(c->get_name());
            const skinner::Point p = c->get_position(), s = c->get_size(), f = dialog.get_size();
            if (s.x <= 0 || s.y <= 0 || p.x < 0 || p.y < 0 || p.x + s.x > f.x || p.y + s.y > f.y) all_shown = false;
        }
    };
    std::string text = "wait 50\nprobe f\n";
    for (int i = 0; i < 4; ++i) text += "key tab\nwait 10\nprobe f\n";
    load_script(text + "close\n", {{"f", note}});
    EXPECT_EQ(dialog.run(), L"");
    const std::vector<std::wstring> order =
        skinner::is_smartphone()
            ? std::vector<std::wstring>{L"lstFiles", L"edtPath", L"lstFiles", L"edtPath", L"lstFiles"}
            : std::vector<std::wstring>{L"lstFiles", L"edtPath", L"btnOk", L"btnCancel", L"lstFiles"};
    EXPECT_EQ(cycle, order);
    EXPECT_TRUE(all_shown);
    EXPECT_EQ(dialog.name_edit().get_text(), L"");
}

INSTANTIATE_TEST_SUITE_P(Devices, DialogKeysTest, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return wrtest::param_name(info.param);
                         });

}  // namespace
