// The mark list dialogs, the mark editor and the icon picker on headless
// forms, driven by scripts: filtering, choosing, checking, removing with the
// yes/no message form, editing, and the marks written afterwards read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/mark_editor.h"
#include "gps/archive/kml.h"
#include "skinner/core/keys.h"
#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"
#include "tests/support/message_form_skin.h"

using namespace gps::controls;
using skinner::Point;

namespace {

const std::string kSkin = std::string(R"(skin "Marks" devices "PS"
variant 240 320
picture face
font "12 0 0 0 Tahoma"
)") + wrtest::kMessageYesNoForm +
                          R"(
form DialogMarks
  Size point 240 268
  auto btnSelect Auto.Button
  auto btnDeselect Auto.Button
  control menuMain
  end
  control frmCaption
    Position point 0 0
    Size point 240 20
  end
  control editFilter
    Position point 0 20
    Size point 240 24
  end
  control gridMarks
    Position point 0 44
    Size point 240 160
    ItemHeight int 20
    CheckboxWidth int 20
    IconWidth int 20
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
    ItemNormal font 0
  end
  control btnOk
    Position point 0 210
    Size point 60 25
  end
  control btnCancel
    Position point 60 210
    Size point 60 25
  end
  control btnEdit
    Position point 120 210
    Size point 60 25
  end
  control btnRemove
    Position point 180 210
    Size point 60 25
  end
  control btnSelect
    Position point 0 240
    Size point 120 25
  end
  control btnDeselect
    Position point 120 240
    Size point 120 25
  end
end

form DialogAddMark
  Size point 240 268
  control MenuMain
  end
  control editName
    Position point 0 0
    Size point 240 24
  end
  control editComment
    Position point 0 30
    Size point 240 24
  end
  control btnGlobal
    Position point 0 60
    Size point 100 24
  end
  control btnIcon
    Position point 120 60
    Size point 40 40
  end
  control Icon
    Position point 170 60
    Size point 32 32
  end
  control frmLong
    Position point 0 110
    Size point 240 20
  end
  control frmLat
    Position point 0 130
    Size point 240 20
  end
  control btnOk
    Position point 0 210
    Size point 100 25
  end
  control btnCancel
    Position point 120 210
    Size point 100 25
  end
end

form DialogSelectIcon
  Size point 240 268
  auto btnOk Auto.Button
  auto btnCancel Auto.Button
  control MenuMain
  end
  control listPictures
    Position point 0 0
    Size point 200 200
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
  end
  control btnOk
    Position point 0 210
    Size point 100 25
  end
  control btnCancel
    Position point 120 210
    Size point 100 25
  end
end
)";

// Fixture for the mark tests: SetUp builds the skin and the single icon set, and fills marks_ with
// five marks that every test reads or edits.
class MarkDialogsTest : public wrtest::HeadlessFormTest {
protected:
    // start() runs before the picture is written and the skin loaded. Mark i sits at GPSPoint(10 +
    // i, 50 + i), so mark 3 "Tree" is at (13, 53), which is why the KMZ tool output later holds 53
    // and 13. Every mark uses icon (1, "tree"), and only marks 0, 2 and 4 are global.
    void SetUp() override {
        start();
        write_picture("face.png", 8, 8, plat::rgb(220, 220, 220));
        properties = load_skin("marks", kSkin);
        icons_ = std::make_unique<gps::Icons>(dir.wpath());  // no icon picture there: empty pictures
        const wchar_t* names[][2] = {{L"home", L"front door"},
                                     {L"Lake", L"fishing spot"},
                                     {L"lakeside cafe", L""},
                                     {L"Tree", L"old oak"},
                                     {L"school", L"near the LAKE"}};
        // The fourth constructor argument, i % 2 == 0, makes marks 0, 2 and 4 global. Mark 3
        // starts non-global, so one tap on btnGlobal in the editor turns it global.
        for (int i = 0; i < 5; ++i)
            marks_.add_mark(gps::Mark(gps::GPSPoint(10 + i, 50 + i), names[i][0], names[i][1], i % 2 == 0, false,
                                      gps::IconId(1, L"tree")));
    }
    // "tap NAME" presses the control of that name on the form running now.
    void script(const std::string& text, const wrtest::Probes& probes = {}) { load_script(text, probes); }
    // Gives the icon set's size as an int so it can be compared with grid columns and rows; the
    // picker tests expect 82.
    int icon_count() const { return static_cast<int>(icons_->icons.size()); }
    // n must lie in 0 .. icon_count() - 1, because the vector is indexed directly.
    gps::IconId icon_at(int n) const { return icons_->icons[static_cast<size_t>(n)].id; }

    // The list the dialogs edit in place; tests read it after run() to see what was removed or
    // changed.
    gps::Marks marks_;
    std::unique_ptr<gps::Icons> icons_;  // the program's one icon set
};

// Filters match without regard to case, over the name and the comment. "LAKE" finds "Lake" and
// "lakeside cafe" by name and "school" by its comment "near the LAKE". The "no mark" row shows
// only when no filter is set.
TEST_F(MarkDialogsTest, FilterIgnoresCaseAndSearchesTheComment) {
    DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &marks_, L"Find", false, true);
    auto& grid = dialog.grid();
    struct Case {
        const wchar_t* filter;
        std::vector<int> shown;
        bool no_mark_row;
    } cases[] = {
        {L"", {0, 1, 2, 3, 4}, true},
        {L"LAKE", {1, 2, 4}, false},  // the name in either case, and a comment
        {L"oak", {3}, false},
        {L"zzz", {}, false},
    };
    // The filters are applied one after another to the same grid. "oak" showing mark 3 after
    // "LAKE" showed {1, 2, 4} proves that each filter starts again from all marks rather than
    // narrowing the last result.
    for (const Case& c : cases) {
        grid.set_filter(c.filter);
        EXPECT_EQ(grid.get_shown(), c.shown) << liba::to_narrow(c.filter);
        EXPECT_EQ(grid.has_no_mark_row(), c.no_mark_row) << liba::to_narrow(c.filter);
    }
}

TEST_F(MarkDialogsTest, OneMatchIsTheAnswerWithoutASelection) {
    DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &marks_, L"Find", false, true);
    // Typing "OAK" leaves mark 3 as the only match, so OK answers 3 even though no row was ever
    // selected.
    script("wait 20\ntext OAK\nwait 20\ntap btnOk\n");
    EXPECT_EQ(dialog.run(), 3);
    expect_script_ran();
}

// With a single mark in the list, the "no mark" row tapped and OK answer "no
// mark"; the mark's row, or no row at all, answer the mark.
TEST_F(MarkDialogsTest, NoMarkRowIsAChoiceWhenOneMarkIsListed) {
    // A list holding only "Tree", so the grid has two rows: row 0 is "no mark" and row 1 is the
    // mark.
    gps::Marks one;
    one.add_mark(marks_.marks[3]);
    struct Case {
        const char* name;
        int row;  // tapped before OK; -1 none
        int answer;
    } cases[] = {{"no mark row", 0, kNoMark}, {"mark row", 1, 0}, {"no row", -1, 0}};
    for (const Case& c : cases) {
        DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &one, L"Find", false, true);
        auto& grid = dialog.grid();
        ASSERT_TRUE(grid.has_no_mark_row());
        // The skin gives ItemHeight 20. The tap y is 20 * row + 4, which is 4 for row 0 and 24 for
        // row 1, so it lands just inside the wanted row. The x is half the grid width, 120.
        const int row_height = grid.get_scaled_int_property(L"ItemHeight", 20);
        // The probe "tap" runs the lambda at that point in the script, after the form is on screen
        // and before OK. Case -1 taps nothing.
        script("wait 20\nprobe tap\nwait 20\ntap btnOk\n",
               {{"tap", [&] {
                     if (c.row >= 0)
                         plat::headless::tap(
                             screen_point(&dialog, grid, Point{grid.get_size().x / 2, row_height * c.row + 4}));
                 }}});
        EXPECT_EQ(dialog.run(), c.answer) << c.name;
        finish_script();
        expect_script_ran();
    }
}

// Cancel answers kNothingChosen even though row 2 is selected.
TEST_F(MarkDialogsTest, CancelAnswersNothingChosen) {
    DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &marks_, L"Find", false, true);
    dialog.grid().set_selected_row(2);
    script("wait 20\ntap btnCancel\n");
    EXPECT_EQ(dialog.run(), kNothingChosen);
}

TEST_F(MarkDialogsTest, NoMarkRowAnswersMinusOneAndComesBackAfterClearingTheFilter) {
    DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &marks_, L"Find", false, true);
    auto& grid = dialog.grid();
    // The cell event is built by hand and sent straight to cell_click. Column 2 makes a row
    // current. Row 0 is the "no mark" row, so the current value becomes kNoMark.
    skinner::CellEvent tap;
    tap.column = 2;
    tap.row = 0;
    grid.cell_click(tap);
    EXPECT_EQ(grid.get_current(), kNoMark);
    // "l" matches marks, hides the "no mark" row and drops the selection to -1. Clearing the
    // filter brings the row back and selects it again, so OK still answers kNoMark.
    grid.set_filter(L"l");
    EXPECT_FALSE(grid.has_no_mark_row());
    EXPECT_EQ(grid.get_selected_row(), -1);
    grid.set_filter(L"");
    EXPECT_TRUE(grid.has_no_mark_row());
    EXPECT_EQ(grid.get_selected_row(), 0);
    script("wait 20\ntap btnOk\n");
    EXPECT_EQ(dialog.run(), kNoMark);
}

TEST_F(MarkDialogsTest, SelectionFollowsTheSameMarkAcrossFilters) {
    DialogFindMark dialog(nullptr, properties.get(), L"DialogMarks", &marks_, L"Find", false, true);
    auto& grid = dialog.grid();
    skinner::CellEvent tap;
    tap.column = 2;
    // The existing comment gives the mapping: with the "no mark" row first, row r is mark r - 1,
    // so row 5 is "school".
    tap.row = 5;  // no-mark row first: mark 4
    grid.cell_click(tap);
    EXPECT_EQ(grid.get_current(), 4);
    // "lake" shows marks {1, 2, 4} with no "no mark" row, so mark 4 now sits at row 2. The
    // selection follows the mark, not the row number.
    grid.set_filter(L"lake");
    EXPECT_EQ(grid.get_selected_row(), 2);
    EXPECT_EQ(grid.get_selected_mark(), 4);
}

TEST_F(MarkDialogsTest, EnterChecksTheSelectedMarkAndArrowsMoveTheCurrentOne) {
    // DialogMarks takes the names of the editor and icon-picker forms. It has no "no mark" row:
    // rows and mark indexes match, as row 1 being mark 1 shows below.
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    auto& grid = dialog.grid();
    // The grid gets focus before the keys are sent.
    grid.set_focus();
    grid.set_selected_row(1);
    // Enter toggles the check of the selected mark, makes it current and enables Edit. The second
    // Enter clears the check again.
    EXPECT_TRUE(grid.on_key_down(skinner::default_key()));
    EXPECT_EQ(grid.get_checked(), std::set<int>{1});
    EXPECT_EQ(grid.get_current(), 1);
    EXPECT_TRUE(dialog.edit_button().own_enabled());
    EXPECT_TRUE(grid.on_key_down(skinner::default_key()));
    EXPECT_TRUE(grid.get_checked().empty());
    // Down moves the selection; the current mark follows it.
    grid.on_key_down(skinner::Down);
    EXPECT_EQ(grid.get_selected_row(), 2);
    EXPECT_EQ(grid.get_current(), 2);
}

TEST_F(MarkDialogsTest, EditAndRemoveAreDisabledWithoutAMarkRow) {
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    // Five marks and no selected row: Edit and Remove start disabled. After a row is selected they
    // turn on only once update_buttons() is called.
    EXPECT_FALSE(dialog.edit_button().own_enabled());
    EXPECT_FALSE(dialog.remove_button().own_enabled());
    dialog.grid().set_selected_row(1);
    dialog.update_buttons();
    EXPECT_TRUE(dialog.edit_button().own_enabled());
    EXPECT_TRUE(dialog.remove_button().own_enabled());
}

// With one mark listed, that mark is the list's answer from the start (it is
// drawn as chosen): Edit and Delete work on it without a key press first.
TEST_F(MarkDialogsTest, EditAndRemoveWorkAtOnceWhenOneMarkIsListed) {
    gps::Marks one;
    one.add_mark(marks_.marks[0]);
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &one,
                       L"Marks");
    // Mark 0 is already selected right after construction, so both buttons are enabled without
    // update_buttons().
    EXPECT_EQ(dialog.grid().get_selected_mark(), 0);
    EXPECT_TRUE(dialog.edit_button().own_enabled());
    EXPECT_TRUE(dialog.remove_button().own_enabled());
}

// "lake" shows marks 1, 2 and 4. btnSelect checks only the shown rows, giving {1, 2, 4}. The probe
// then selects a row and updates the buttons so Remove is enabled. Yes removes exactly the checked
// marks, leaving "home" and "Tree".
TEST_F(MarkDialogsTest, SelectAllUnderAFilterThenRemoveTakesExactlyTheCheckedMarks) {
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    auto& grid = dialog.grid();
    bool checked_ok = false;
    script(
        "wait 20\ntext lake\nwait 20\ntap btnSelect\nwait 20\nprobe checked\nprobe select\ntap btnRemove\n"
        "wait 100\ntap btnYes\nwait 100\nprobe after\ntap btnOk\n",
        {{"checked",
          [&] {
              // The result is kept in a flag and checked after run() returns, together with the
              // final mark list.
              checked_ok = grid.get_checked() == std::set<int>{1, 2, 4};
          }},
         {"select",
          [&] {
              grid.set_selected_row(0);
              dialog.update_buttons();
          }},
         {"after", [&] {
              // After the removal the filter stays "lake" and no remaining mark matches it. The
              // checks are cleared, and the selected index stays below the new count of 2.
              EXPECT_EQ(grid.get_filter(), L"lake");
              EXPECT_TRUE(grid.get_shown().empty());
              EXPECT_TRUE(grid.get_checked().empty());
              EXPECT_LT(grid.get_selected_mark(), marks_.count());
          }}});
    dialog.run();
    expect_script_ran();
    EXPECT_TRUE(checked_ok);
    ASSERT_EQ(marks_.count(), 2);
    EXPECT_EQ(marks_.marks[0].name, L"home");
    EXPECT_EQ(marks_.marks[1].name, L"Tree");
}

TEST_F(MarkDialogsTest, RemovingOneMarkKeepsTheOtherIndexesValid) {
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    auto& grid = dialog.grid();
    // Mark 4 checked, mark 1 the current one; then mark 1 removed on its own
    // (no checks while it is removed).
    skinner::CellEvent tap;
    // Column 0 taps the check box, so row 4 checks mark 4. select_all(false) then clears every
    // check. Column 2 on row 1 makes "Lake" current, so Remove works on that mark alone.
    tap.column = 0;
    tap.row = 4;
    grid.cell_click(tap);
    grid.select_all(false);
    tap.column = 2;
    tap.row = 1;
    grid.cell_click(tap);
    grid.set_filter(L"");
    ASSERT_EQ(grid.get_selected_mark(), 1);
    std::wstring caption;
    // While the yes/no form is the current modal, the probe reads its frmText, which carries the
    // name of the mark about to be removed.
    script("wait 20\ntap btnRemove\nwait 100\nprobe caption\ntap btnYes\nwait 100\ntap btnCancel\n",
           {{"caption", [&] {
                 if (auto* f = skinner::Form::current_modal())
                     if (auto* t = dynamic_cast<skinner::ControlFrame*>(f->find_child(L"frmText")))
                         caption = t->get_text();
             }}});
    dialog.run();
    expect_script_ran();
    EXPECT_EQ(caption, L"DELETE_LABEL_TEXT \"Lake\" ?");
    // Removing mark 1 moves the later marks down by one: "lakeside cafe" goes from 2 to 1 and the
    // grid shows rows 0 to 3. Every row from -1 to 5, past the end included, must still map to an
    // index below 4.
    ASSERT_EQ(marks_.count(), 4);
    EXPECT_EQ(marks_.marks[1].name, L"lakeside cafe");
    EXPECT_EQ(grid.get_shown(), (std::vector<int>{0, 1, 2, 3}));
    for (int i = -1; i < 6; ++i) {
        grid.set_selected_row(i);
        EXPECT_LT(grid.get_selected_mark(), marks_.count());
    }
}

TEST_F(MarkDialogsTest, AnsweringNoRemovesNothing) {
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    dialog.grid().set_selected_row(0);
    dialog.update_buttons();
    // No keeps all five marks, and OK then closes the list.
    script("wait 20\ntap btnRemove\nwait 100\ntap btnNo\nwait 100\ntap btnOk\n");
    dialog.run();
    expect_script_ran();
    EXPECT_EQ(marks_.count(), 5);
}

TEST_F(MarkDialogsTest, EditThroughTheManagerThenTheWrittenMarksReadBack) {
    DialogMarks dialog(nullptr, properties.get(), L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon", &marks_,
                       L"Marks");
    dialog.grid().set_selected_row(3);  // "Tree"
    dialog.update_buttons();
    // Edit opens the editor on "Tree". "key end" then "s" appends to the name, giving "Trees". The
    // probe moves focus to the comment, where ",&<birds>" is appended. btnGlobal turns global from
    // false to true. The first OK closes the editor and the second closes the list.
    script(
        "wait 20\ntap btnEdit\nwait 50\nkey end\ntext s\nprobe comment\nkey end\ntext ,&<birds>\ntap btnGlobal\n"
        "wait 20\ntap btnOk\nwait 50\ntap btnOk\n",
        {{"comment", [] {
              if (auto* e = dynamic_cast<DialogAddMark*>(skinner::Form::current_modal())) e->comment_edit().set_focus();
          }}});
    dialog.run();
    expect_script_ran();
    ASSERT_EQ(marks_.count(), 5);
    EXPECT_EQ(marks_.marks[3].name, L"Trees");
    EXPECT_EQ(marks_.marks[3].comment, L"old oak,&<birds>");
    EXPECT_TRUE(marks_.marks[3].global);

    // The edited marks go into a KMZ file and are read back. The comment with & and < and the icon
    // must both survive the round trip.
    const std::filesystem::path out = dir / "marks.kmz";
    gps::KMZWriter writer(out.wstring());
    for (const gps::Mark& m : marks_.marks) writer.add_mark(m.position, m.name, m.comment, m.icon);
    ASSERT_TRUE(writer.finish());
    gps::Marks back;
    gps::GoogleEarthKMZ in(out.wstring());
    ASSERT_TRUE(in.read_marks(back));
    ASSERT_EQ(back.count(), 5);
    EXPECT_EQ(back.marks[3].comment, L"old oak,&<birds>");
    EXPECT_EQ(back.marks[3].icon, gps::IconId(1, L"tree"));
#ifdef WR_KMZ_TOOL
    // The external tool prints one tab-separated line per mark: name, icon name, then 53 and 13
    // (mark 3's coordinates), then the comment. The whole output is read through the pipe, and the
    // tool must exit with 0.
    const std::string command = std::string(WR_KMZ_TOOL) + " marks '" + out.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(text.find("Trees\ttree\t53.000000\t13.000000\told oak,&<birds>\n"), std::string::npos) << text;
#endif
}

TEST_F(MarkDialogsTest, NewMarkStartsWithItsNameSelectedSoTypingReplacesIt) {
    DialogAddMark editor(nullptr, properties.get(), L"DialogAddMark", L"DialogSelectIcon", gps::IconId(1, L"tree"));
    bool still_open = false;
    // The name starts selected, so typing "Camp" replaces it. The probe checks that the editor is
    // still the current modal after btnGlobal, before OK closes it.
    script("wait 20\ntext Camp\ntap btnGlobal\nwait 20\nprobe open\ntap btnOk\n",
           {{"open", [&] { still_open = skinner::Form::current_modal() == &editor; }}});
    EXPECT_EQ(editor.run_new(gps::GPSPoint(8.5, 47.25)), L"btnOk");
    expect_script_ran();
    EXPECT_TRUE(still_open);  // toggling the global flag does not close the editor
    const gps::Mark m = editor.get_mark();
    EXPECT_EQ(m.name, L"Camp");
    // One toggle gives true, so a new mark starts non-global.
    EXPECT_TRUE(m.global);
    EXPECT_EQ(m.icon, gps::IconId(1, L"tree"));
    EXPECT_EQ(m.position.longitude, 8.5);
    // The latitude frame shows 47.25 formatted by gps::latitude_text.
    EXPECT_EQ(editor.latitude_frame().get_text(), gps::latitude_text(47.25));
}

TEST_F(MarkDialogsTest, CancelInTheEditorAnswersCancel) {
    // Built with an empty default icon; run_edit starts from mark 0 instead.
    DialogAddMark editor(nullptr, properties.get(), L"DialogAddMark", L"DialogSelectIcon", gps::IconId());
    script("wait 20\ntap btnCancel\n");
    EXPECT_EQ(editor.run_edit(marks_.marks[0]), L"btnCancel");
}

TEST_F(MarkDialogsTest, IconPickerGridAndChoice) {
    // 82 icons in 6 columns need 14 rows, because 13 full rows hold 78. The last row holds icons
    // 78 to 81 in columns 0 to 3, so cell (3, 13) is icon 81 and (4, 13) is empty. An unknown
    // current icon leaves the selection at (0, 0).
    ASSERT_EQ(icon_count(), 82);
    DialogSelectIcon picker(nullptr, properties.get(), L"DialogSelectIcon", gps::IconId(1, L"no-such-icon"));
    auto& grid = picker.grid();
    EXPECT_EQ(grid.get_column_count(), 6);
    EXPECT_EQ(grid.get_row_count(), 14);
    EXPECT_EQ(grid.get_selection().x, 0);
    EXPECT_EQ(grid.get_selection().y, 0);
    EXPECT_EQ(grid.icon_of(3, 13), icon_at(81));
    EXPECT_EQ(grid.icon_of(4, 13), gps::IconId());
    // Icon 20 is at row 20 / 6 = 3 and column 20 % 6 = 2.
    grid.select_icon(icon_at(20));
    EXPECT_EQ(grid.get_selection().x, 2);
    EXPECT_EQ(grid.get_selection().y, 3);
    script("wait 20\ntap btnOk\n");
    EXPECT_EQ(picker.run(), icon_at(20));
}

TEST_F(MarkDialogsTest, PickerShowsTheIconsInTheSetsDescendingOrder) {
    DialogSelectIcon picker(nullptr, properties.get(), L"DialogSelectIcon", gps::IconId(1, L"tree"));
    auto& grid = picker.grid();
    ASSERT_EQ(grid.get_column_count(), 6);
    // The set is in descending name order, each "_r" name before its plain name. "tree" lands at
    // column 3 of row 0, which is why the selection is (3, 0).
    const wchar_t* first_row[] = {L"web_r", L"web", L"tree_r", L"tree", L"thunder_r", L"thunder"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid.icon_of(column, 0), gps::IconId(1, first_row[column])) << column;
    EXPECT_EQ(grid.icon_of(2, 13), gps::IconId(1, L"airport_r"));
    EXPECT_EQ(grid.icon_of(3, 13), gps::IconId(1, L"airport"));
    // The current icon is selected in its cell.
    EXPECT_EQ(grid.get_selection(), (Point{3, 0}));
    // Both rows named "google_r" are in the set, one after the other.
    const int google = icons_->find(gps::IconId(1, L"google_r"));
    ASSERT_GE(google, 0);
    EXPECT_EQ(icon_at(google + 1), gps::IconId(1, L"google_r"));
    EXPECT_EQ(icon_at(google - 1), gps::IconId(1, L"home"));
    EXPECT_EQ(icon_at(google + 2), gps::IconId(1, L"golf_r"));
}

TEST_F(MarkDialogsTest, IconSetAnswersPicturesByTypeAndName) {
    // Only type 1 is held, so type 0 and the empty id give empty pictures.
    EXPECT_TRUE(icons_->get_picture(gps::IconId(0, L"flag")).empty());  // the set holds type 1 only
    EXPECT_TRUE(icons_->get_picture(gps::IconId()).empty());
    EXPECT_EQ(icons_->cell_size(), 32);  // no icon picture: the usual cell
    // The set built in SetUp is the one instance() reports.
    EXPECT_EQ(gps::Icons::instance(), icons_.get());
}

TEST_F(MarkDialogsTest, SecondIconSetIsFatal) {
    // EXPECT_EXIT runs the block in a child process: building a second set there must exit with
    // code 70 and the singleton message, while this process keeps its set.
    EXPECT_EXIT({ gps::Icons second(dir.wpath()); }, testing::ExitedWithCode(70), "Singleton is already instantiated");
}

TEST_F(MarkDialogsTest, PickerCancelledOrEmptyCellKeepsTheMarksIcon) {
    DialogAddMark editor(nullptr, properties.get(), L"DialogAddMark", L"DialogSelectIcon", gps::IconId());
    int step = 0;
    // The first picker is cancelled. In the second, the probe selects cell (5, 13), which lies
    // past icon 81 and holds no icon. OK on it, like Cancel, leaves mark 0's icon (1, "tree") in
    // the editor.
    script(
        "wait 20\ntap btnIcon\nwait 50\ntap btnCancel\nwait 50\ntap btnIcon\nwait 50\nprobe empty\ntap btnOk\n"
        "wait 50\ntap btnOk\n",
        {{"empty", [&] {
              auto* picker = dynamic_cast<DialogSelectIcon*>(skinner::Form::current_modal());
              if (picker) {
                  picker->grid().set_selected_cell(5, 13);
                  step = 1;
              }
          }}});
    EXPECT_EQ(editor.run_edit(marks_.marks[0]), L"btnOk");
    expect_script_ran();
    EXPECT_EQ(step, 1);
    EXPECT_EQ(editor.get_mark().icon, gps::IconId(1, L"tree"));
}

#ifdef WR_ICONS_DIR
// The generated icon picture has a 32 x 32 cell with a drawing for every icon.
TEST_F(MarkDialogsTest, EveryIconHasADrawnCell) {
    // The old set is released first, because a second live set ends the process, as
    // SecondIconSetIsFatal shows.
    icons_.reset();
    icons_ = std::make_unique<gps::Icons>(liba::to_wide(WR_ICONS_DIR));
    EXPECT_EQ(icons_->cell_size(), 32);
    for (int n = 0; n < icon_count(); ++n) {
        // Every icon must give a 32 by 32 picture cut from the generated icon picture.
        const skinner::Picture p = icon_picture(icon_at(n));
        EXPECT_EQ(p.get_size().x, 32) << n;
        EXPECT_EQ(p.get_size().y, 32) << n;
    }
    // The cell of the icon picture, not the KML palette's.
    EXPECT_EQ(icon_picture(gps::IconId(1, L"home")).source_top_left(), (Point{96, 0}));
    EXPECT_EQ(icon_picture(gps::IconId(1, L"tree")).source_top_left(), (Point{192, 160}));
    // An unknown icon and the empty id give pictures of width 0.
    EXPECT_EQ(icon_picture(gps::IconId(1, L"no-such-icon")).get_size().x, 0);
    EXPECT_EQ(icon_picture(gps::IconId()).get_size().x, 0);
    // Released again before rebuilding on the test directory, which has no picture: the same 82
    // icons then give empty pictures.
    icons_.reset();
    icons_ = std::make_unique<gps::Icons>(dir.wpath());  // no picture there: empty pictures, no failure
    EXPECT_EQ(icon_count(), 82);
    EXPECT_EQ(icon_picture(icon_at(0)).get_size().x, 0);
}
#endif

}  // namespace
