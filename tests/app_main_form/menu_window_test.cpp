// The main menu as the user meets it in the window, on the staged skins and
// English.lng: a tap on an entry that opens a sub-menu chooses nothing in
// it, and every entry's caption fits the box it is drawn in, with every menu
// on the screen, at every device profile and with both text engines; so does
// a mark's long-press menu with a long name. The same measure is taken of the
// message forms' texts (a long path or name in them included), of the GPS
// receiver form's search messages, and of every dialog's own texts (its
// frames and buttons: captions, labels, coordinates), in every shipped skin
// that has them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/about_form.h"
#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/file_browser/explorer_dialog.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "base/active.h"
#include "gps/controls/mark_dialogs.h"
#include "gps/controls/mark_editor.h"
#include "gps/controls/scanner_form.h"
#include "platform/backend/headless.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/menu.h"
#include "skinner/controls/button_impl.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/message_form.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"
#include "tests/support/program_folder.h"

namespace {

namespace fs = std::filesystem;

// Both device kinds at every screen size the skins serve.
const char* const kProfiles[] = {"pocketpc:240x320@96",    "pocketpc:480x640@192",  "pocketpc:240x240@96",
                                 "pocketpc:320x240@96",    "smartphone:176x220@96", "smartphone:240x320@96",
                                 "smartphone:480x640@192", "smartphone:240x240@96", "smartphone:320x240@96"};

class MenuWindowTest : public wrtest::HeadlessFormTest {
protected:
    void TearDown() override {
        program.reset();
        document = nullptr;
        form = nullptr;
        plat::set_text_engine(plat::TextEngine::fixed);
        HeadlessFormTest::TearDown();
    }
    // The program folder (staged skins, language and icons; both default
    // plug-ins) and the main form on a device profile, the qzr plug-in chosen.
    void open(const std::string& profile) {
        if (form) {
            TearDown();
            fs::remove_all(dir.path);
            fs::create_directories(dir.path);
        }
        wrtest::lay_out_program_folder(dir, WR_STAGE_DIR, true);
        wrtest::write_file(dir / "settings.ini",
                           "<?xml version=\"1.0\"?>\n<Settings><Preference map=\"%app_path%/plugins/qzr.so\"/>"
                           "</Settings>\n");
        start(profile);
        program = std::make_unique<Program>();
        program->load_look();
        document = &program->document();
        form = &program->open_main_form();
    }
    // Opens the main menu with the right soft key and runs the steps; then
    // the menu is dismissed and the program ends as Exit ends it. A probe
    // that adds steps itself adds kEnd after them instead.
    static constexpr const char* kEnd = "menu-dismiss\nwait 50\nprobe exit\n";
    void with_menu(const std::string& steps, const wrtest::Probes& probes, bool end = true) {
        wrtest::Probes all = probes;
        all["exit"] = [this] { form->on_command(L"mitExit"); };
        run_modal(form, "softkey 2\nwait 50\n" + steps + (end ? kEnd : ""), all);
    }
    // Runs the body once for each shipped skin with the form, at every
    // profile with both text engines, that skin loaded for the screen; the
    // body is told where it runs (profile, engine, skin).
    void each_skin_at_every_profile(const std::wstring& form_name,
                                    const std::function<void(const std::string& where, skinner::Properties& p)>& body);

    std::unique_ptr<Program> program;
    Document* document = nullptr;
    FormMain* form = nullptr;
};

std::wstring caption_of(plat::Menu menu, int position) {
    plat::MenuEntry e;
    if (!plat::get_menu_entry(menu, position, e)) return std::wstring();
    std::wstring out;
    for (wchar_t c : e.text) {
        if (c == L'\t') break;
        if (c != L'&') out += c;
    }
    return out;
}

int find_caption(plat::Menu menu, const std::wstring& caption) {
    for (int i = 0; i < plat::menu_item_count(menu); ++i)
        if (caption_of(menu, i) == caption) return i;
    return -1;
}

bool overlaps(const plat::Rect& a, const plat::Rect& b) { return !plat::intersect(a, b).empty(); }

// The columns a text's ink covers when drawn from x = 0 with a font (the
// menu font unless named), unclipped (the ink may start left of the pen or
// end past its advance).
struct Ink {
    int left = 0;
    int right = 0;  // past the last inked column
};
Ink ink_of(const std::wstring& text, plat::Font* font = plat::menu_font()) {
    constexpr int kMargin = 40, kWidth = 1200, kHeight = 80;
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Bitmap* bitmap = plat::create_bitmap(kWidth, kHeight);
    plat::select_bitmap(dc, bitmap);
    plat::fill_rect(dc, plat::Rect{0, 0, kWidth, kHeight}, plat::rgb(255, 255, 255));
    plat::select_font(dc, font);
    plat::set_bk_mode(dc, plat::TRANSPARENT);
    plat::set_text_color(dc, plat::rgb(0, 0, 0));
    plat::Rect box{kMargin, 0, kWidth, kHeight};
    plat::draw_text(dc, text, &box, plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOCLIP);
    const plat::PixelBuffer px = bitmap->pixels();
    Ink ink{kWidth, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((px.row(y)[x] & 0xFFFFFFu) != 0xFFFFFFu) {
                ink.left = std::min(ink.left, x - kMargin);
                ink.right = std::max(ink.right, x - kMargin + 1);
            }
    plat::delete_dc(dc);
    plat::delete_object(bitmap);
    if (ink.right == 0) ink.left = 0;
    return ink;
}

// Every caption of every open level lies whole in its box (the box its
// drawing is clipped to), and every arrow in its own, clear of the caption;
// every level lies on the screen.
void expect_captions_fit(const std::string& where) {
    const std::vector<plat::TrackedMenuLevel> levels = plat::tracked_menu_levels();
    ASSERT_FALSE(levels.empty()) << where;
    const Ink arrow = ink_of(L">");
    const skinner::Point screen = skinner::get_screen_size();
    for (const auto& level : levels) {
        EXPECT_GE(level.rect.left, 0) << where;
        EXPECT_GE(level.rect.top, 0) << where;
        EXPECT_LE(level.rect.right, screen.x) << where << ": the menu reaches past the screen's right edge";
        EXPECT_LE(level.rect.bottom, screen.y) << where;
        for (size_t k = 0; k < level.rows.size(); ++k) {
            const plat::Rect& box = level.captions[k];
            if (box.empty()) continue;
            const std::wstring caption = caption_of(level.menu, static_cast<int>(k));
            SCOPED_TRACE(where + " '" + std::string(caption.begin(), caption.end()) + "'");
            const Ink ink = ink_of(caption);
            EXPECT_GE(level.text_x + ink.left, box.left);
            EXPECT_LE(level.text_x + ink.right, box.right)
                << "the caption is cut by " << level.text_x + ink.right - box.right << " px";
            EXPECT_GE(box.left, level.rect.left);
            EXPECT_LE(box.right, level.rect.right);
            const plat::Rect& arrow_box = level.arrows[k];
            if (!arrow_box.empty()) {
                EXPECT_FALSE(overlaps(box, arrow_box));
                EXPECT_LE(arrow.right - arrow.left, arrow_box.width());
                EXPECT_LE(arrow_box.right, level.rect.right);
            }
        }
    }
}

// The caption paths of every sub-menu below a menu ("Settings", "Settings/Units").
void popup_paths(plat::Menu menu, const std::string& prefix, std::vector<std::string>& out) {
    for (int i = 0; i < plat::menu_item_count(menu); ++i) {
        plat::MenuEntry e;
        plat::get_menu_entry(menu, i, e);
        if (!(e.flags & plat::MF_POPUP) || (e.flags & plat::MF_GRAYED)) continue;
        const std::wstring caption = caption_of(menu, i);
        if (caption.find(L'/') != std::wstring::npos) continue;  // not reachable by a caption path
        const std::string path = prefix + std::string(caption.begin(), caption.end());
        out.push_back(path);
        popup_paths(e.submenu, path + "/", out);
    }
}

TEST_F(MenuWindowTest, ATapOnAnEntryWithASubMenuOpensItAndChoosesNothingInIt) {
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        SCOPED_TRACE(engine == plat::TextEngine::system ? "system fonts" : "test font");
        open("pocketpc:480x640@192");
        plat::set_text_engine(engine);
        form->on_command(L"mitView");  // the map: the menu offers "Follow position" too
        const bool logging = document->settings().track_logging;
        std::vector<plat::TrackedMenuLevel> after;
        with_menu("probe tap\nwait 50\nprobe look\n",
                  {{"tap",
                    [&] {
                        const std::vector<plat::TrackedMenuLevel> before = plat::tracked_menu_levels();
                        ASSERT_EQ(before.size(), 1u);
                        const int track = find_caption(before[0].menu, L"Track");
                        ASSERT_GE(track, 0);
                        const plat::Rect row = before[0].rows[static_cast<size_t>(track)];
                        // 4 px inside the menu's left edge, in the middle of the row.
                        plat::headless::tap(plat::Point{before[0].rect.left + 4, (row.top + row.bottom) / 2});
                    }},
                   {"look", [&] { after = plat::tracked_menu_levels(); }}});
        EXPECT_EQ(document->settings().track_logging, logging);
        ASSERT_EQ(after.size(), 2u) << "the Track sub-menu shows";
        const int track = find_caption(after[0].menu, L"Track");
        plat::MenuEntry entry;
        ASSERT_TRUE(plat::get_menu_entry(after[0].menu, track, entry));
        EXPECT_EQ(after[1].menu, entry.submenu);
        // It leaves the entry that opened it in view.
        EXPECT_FALSE(overlaps(after[1].rect, after[0].rows[static_cast<size_t>(track)]));
    }
}

TEST_F(MenuWindowTest, EveryCaptionFitsItsBoxAtEveryProfileWithBothTextEngines) {
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        for (const char* profile : kProfiles) {
            for (const bool map : {false, true}) {
                const std::string where = std::string(profile) +
                                          (engine == plat::TextEngine::system ? " system" : " fixed") +
                                          (map ? " map" : " dashboard");
                SCOPED_TRACE(where);
                open(profile);
                plat::set_text_engine(engine);
                if (map) form->on_command(L"mitView");
                int checked = 0;
                with_menu("probe walk\n",
                          {{"walk",
                            [&] {
                                expect_captions_fit(where);
                                ++checked;
                                // Every sub-menu in turn: open it, look again.
                                std::vector<std::string> paths;
                                popup_paths(plat::tracked_menu(), "", paths);
                                std::string steps;
                                for (const auto& p : paths) steps += "menu \"" + p + "\"\nwait 20\nprobe check\n";
                                ASSERT_TRUE(plat::headless::load_script(steps + kEnd));
                            }},
                           {"check",
                            [&] {
                                expect_captions_fit(where);
                                ++checked;
                            }}},
                          false);
                EXPECT_GE(checked, 4);  // the menu, Track, Marks, Settings at least
            }
        }
    }
}

// ---- a mark's long-press menu ------------------------------------------------

TEST_F(MenuWindowTest, AMarksMenuWithALongNameStaysOnTheScreenAtEveryProfile) {
    const std::wstring name =
        L"The old lighthouse at the end of the long pier behind the harbour master's office and the fish market";
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        for (const char* profile : kProfiles) {
            // A phone has no touch screen: the menu comes with a long press.
            if (std::string(profile).rfind("pocketpc", 0) != 0) continue;
            const std::string where =
                std::string(profile) + (engine == plat::TextEngine::system ? " system" : " fixed");
            SCOPED_TRACE(where);
            open(profile);
            plat::set_text_engine(engine);
            form->on_command(L"mitView");
            map::PluginLibrary* plugin = form->current_plugin();
            ASSERT_NE(plugin, nullptr);
            gps::Mark mark;
            mark.name = name;
            mark.position = gps::GPSPoint(plugin->transformation.longitude(), plugin->transformation.latitude());
            ASSERT_TRUE(document->get_marks()->add_mark(mark));
            map::ControlMap& map = form->panel_map().map_control();
            const plat::Point at = screen_point(form, map);
            bool shown = false;
            run_modal(form,
                      "hold " + std::to_string(at.x) + " " + std::to_string(at.y) + "\nwait 100\nprobe look\n" + kEnd,
                      {{"look",
                        [&] {
                            expect_captions_fit(where);
                            const std::vector<plat::TrackedMenuLevel> levels = plat::tracked_menu_levels();
                            ASSERT_EQ(levels.size(), 1u);
                            // The name heads the menu, shortened at its end.
                            const std::wstring title = caption_of(levels[0].menu, 0);
                            ASSERT_FALSE(title.empty());
                            EXPECT_EQ(title.back(), L'\u2026');
                            EXPECT_EQ(name.rfind(title.substr(0, title.size() - 1), 0), 0u);
                            shown = true;
                        }},
                       {"exit", [this] { form->on_command(L"mitExit"); }}});
            EXPECT_TRUE(shown);
        }
    }
}

// ---- the message forms and the GPS receiver form -----------------------------

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '~';
    return out;
}

// The skins the program ships that have the form.
std::vector<std::wstring> skins_with(const std::wstring& form_name) {
    std::vector<std::wstring> out;
    skinner::Point origin, work_area;
    skinner::get_work_area(origin, work_area, false);
    for (const auto& entry : fs::directory_iterator(fs::path(WR_STAGE_DIR) / "skins")) {
        if (entry.path().extension() != ".skin") continue;
        skinner::Properties skin(entry.path().wstring(), skinner::get_screen_size(), work_area);
        if (skin.impl().select_form(form_name)) out.push_back(entry.path().wstring());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void MenuWindowTest::each_skin_at_every_profile(
    const std::wstring& form_name, const std::function<void(const std::string& where, skinner::Properties& p)>& body) {
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        for (const char* profile : kProfiles) {
            open(profile);
            plat::set_text_engine(engine);
            for (const std::wstring& skin : skins_with(form_name)) {
                const std::string where = std::string(profile) +
                                          (engine == plat::TextEngine::system ? " system " : " fixed ") +
                                          narrow(fs::path(skin).filename().wstring());
                SCOPED_TRACE(where);
                skinner::Properties& p = program->properties();
                load_skin_for_screen(p, skin);
                body(where, p);
            }
        }
    }
}

// The text a frame shows, after checking that each of its lines is drawn
// whole inside the frame less its borders, and all of them above its bottom
// border. The lines are joined by blanks (where the text broke them).
std::wstring expect_frame_whole(skinner::ControlFrame& frame, const std::string& where) {
    skinner::Properties* properties = frame.get_properties();
    const skinner::Font font =
        frame.get_font_property(L"Normal", skinner::Font(skinner::FontDescription(properties->get_scale())));
    const skinner::Point border_min = frame.get_point_property(L"BorderMin", skinner::Point{0, 0});
    const skinner::Point border_max = frame.get_point_property(L"BorderMax", border_min);
    const skinner::Point size = frame.get_size();
    const int width = size.x - border_min.x - border_max.x, height = size.y - border_min.y - border_max.y;
    EXPECT_TRUE(frame.is_visible()) << where;
    int total = 0;
    std::wstring shown;
    for (const std::wstring& line : frame.lines()) {
        const Ink ink = ink_of(line, font.get_handle());
        EXPECT_GE(ink.left, 0) << where << " '" << narrow(line) << "'";
        EXPECT_LE(ink.right, width) << where << " '" << narrow(line) << "' is cut by " << ink.right - width << " px";
        total += font.measure(line).y;
        shown += (shown.empty() ? L"" : L" ") + line;
    }
    EXPECT_LE(total, height) << where << ": the lines run " << total - height << " px past the frame's bottom in '"
                             << narrow(shown) << "'";
    return shown;
}

// A message as it should read: before + the user's text (whole, or
// shortened with an ellipsis: at its end, or in its middle, keeping the file
// name of a path when it is short enough for a line) + after.
struct Message {
    std::wstring before, user, after;
    skinner::FormMessage::Shorten how = skinner::FormMessage::Shorten::kEnd;
    bool keeps_file_name = false;
};

void expect_reads(const std::wstring& shown, const Message& m, const std::string& where) {
    SCOPED_TRACE(where + " '" + narrow(shown) + "'");
    ASSERT_GE(shown.size(), m.before.size() + m.after.size());
    EXPECT_EQ(shown.substr(0, m.before.size()), m.before) << "the message's own words show whole";
    EXPECT_EQ(shown.substr(shown.size() - m.after.size()), m.after) << "the message's own words show whole";
    const std::wstring user = shown.substr(m.before.size(), shown.size() - m.before.size() - m.after.size());
    if (user == m.user) return;
    const size_t cut = user.find(L'\u2026');
    ASSERT_NE(cut, std::wstring::npos) << "the user's text is whole or shortened with an ellipsis";
    const std::wstring head = user.substr(0, cut), tail = user.substr(cut + 1);
    EXPECT_EQ(m.user.rfind(head, 0), 0u);
    if (m.how == skinner::FormMessage::Shorten::kEnd) {
        EXPECT_TRUE(tail.empty()) << "a name is shortened at its end";
    } else {
        EXPECT_EQ(m.user.substr(m.user.size() - std::min(tail.size(), m.user.size())), tail);
        EXPECT_FALSE(head.empty()) << "a path keeps its start";
        EXPECT_FALSE(tail.empty()) << "a path keeps its end";
        if (m.keeps_file_name) {
            EXPECT_GE(tail.size(), m.user.size() - m.user.rfind(L'/')) << "a path keeps its file name";
        }
    }
}

TEST_F(MenuWindowTest, EveryMessageShowsWholeWithALongPathOrNameShortenedAtEveryProfileAndSkin) {
    using Shorten = skinner::FormMessage::Shorten;
    // Paths whose file names fit a line of every message form, and one that
    // does not.
    const std::wstring long_path =
        L"/home/user/Documents/Wayrune/exports-of-the-summer-2026/a-folder-with-a-very-long-name/trip.kmz";
    const std::wstring spaced_path =
        L"/home/user/My Documents/Summer holidays 2026/On the way home along the river/trip.kmz";
    const std::wstring long_file_path = L"/home/user/Documents/the-whole-trip-along-the-river-in-the-summer.kmz";
    const std::wstring long_name =
        L"The old lighthouse at the end of the long pier behind the harbour master's office, where we met";
    const std::wstring unbroken_name = L"Lighthouse_at_the_end_of_the_long_pier_behind_the_harbour";
    const std::wstring long_file = L"the-whole-trip-along-the-river-on-the-way-home-in-the-summer.kmz";
    int checked = 0;
    each_skin_at_every_profile(L"MessageOk", [&](const std::string& where, skinner::Properties& p) {
        // Runs a message and reads it once it is shown.
        auto look = [&](const std::string& what, const Message& m, const std::function<void()>& run) {
            bool seen = false;
            load_script("wait 50\nprobe look\nclose\n",
                        {{"look", [&] {
                              auto* shown = dynamic_cast<skinner::FormMessage*>(skinner::Form::current_modal());
                              ASSERT_NE(shown, nullptr) << what;
                              auto* frame = dynamic_cast<skinner::ControlFrame*>(shown->find_child(L"frmText"));
                              ASSERT_NE(frame, nullptr) << what;
                              expect_reads(expect_frame_whole(*frame, where + " " + what), m, what);
                              // Lines of 160 pixels at least (at the skin's
                              // scale): a long message takes few of them.
                              EXPECT_GE(frame->get_size().x, 160 * p.get_scale()) << what;
                              seen = true;
                          }}});
            run();
            expect_script_ran();
            EXPECT_TRUE(seen) << what;
            ++checked;
        };
        auto message = [&](const std::string& what, const std::wstring& caption, const Message& m,
                           const wchar_t* form_name) {
            look(what, m, [&] {
                skinner::FormMessage shown(form, &p, p.translate(caption), m.before, m.user, m.after, m.how, form_name);
                skinner::run_message_form(&shown);
            });
        };
        const std::wstring kept = L" " + p.translate(L"TRACK_KEPT_TEXT");
        for (const std::wstring& path : {long_path, spaced_path, long_file_path})
            look("save failure",
                 Message{p.translate(L"TRACK_NOT_WRITTEN_TEXT") + L" \"", path, L"\"." + kept, Shorten::kPath,
                         path != long_file_path},
                 [&] { form->tell_track_not_saved(path, true); });
        look("save cancelled", Message{p.translate(L"TRACK_NOT_SAVED_TEXT") + kept, L"", L""},
             [&] { form->tell_track_not_saved(L"", true); });
        message("save question", L"SAVE_TRACK_CAPTION", Message{p.translate(L"SAVE_TRACK_TEXT"), L"", L""},
                L"MessageYesNoCancel");
        message("delete marks", L"DELETE_LABELS_CAPTION", Message{p.translate(L"DELETE_LABELS_TEXT"), L"", L""},
                L"MessageYesNo");
        for (const std::wstring& name : {long_name, unbroken_name})
            message("delete mark", L"DELETE_LABEL_CAPTION",
                    Message{p.translate(L"DELETE_LABEL_TEXT") + L" \"", name, L"\" ?"}, L"MessageYesNo");
        message("replace", L"REPLACE_FILE_CAPTION",
                Message{L"\"", long_file, L"\" " + p.translate(L"REPLACE_FILE_TEXT"), Shorten::kPath}, L"MessageYesNo");
    });
    EXPECT_GE(checked, 2 * 9 * 9);
}

TEST_F(MenuWindowTest, TheGpsFormsSearchMessagesShowWholeAtEveryProfileAndSkin) {
    ::setenv("WAYRUNE_GPS_PORTS", "/dev/null/none", 1);
    int checked = 0;
    each_skin_at_every_profile(L"GPSSettings", [&](const std::string&, skinner::Properties& p) {
        CActiveScheduler scheduler;  // the search's timers
        gps::controls::FormGPSScanner scanner(nullptr, form, &p, L"GPSSettings");
        // Every message of a search: every rate tried, stopped, found
        // nothing, found the receiver.
        skinner::Control* scan = scanner.find_child(L"btnScan");
        skinner::Control* stop = scanner.find_child(L"btnStop");
        ASSERT_TRUE(scan && stop);
        scanner.on_click(scan, skinner::ClickInfo{});
        for (int rate : gps::DriverCommPortFinder::kBaudRates)
            scanner.on_search_progress(nullptr, std::to_wstring(rate));
        scanner.on_click(stop, skinner::ClickInfo{});
        std::unique_ptr<gps::Driver> none;
        scanner.on_search_finished(nullptr, none);
        auto& list = scanner.messages();
        list.items.push_back(p.translate(L"GPS_SEARCH_SUCCESS"));
        list.refresh();
        EXPECT_TRUE(list.is_visible());
        EXPECT_GE(list.get_painter().get_size().y, list.get_item_height()) << "the list shows a message whole";
        for (const bool selected : {false, true}) {
            const skinner::Font& font = list.get_item_style(selected, false).font;
            const int line_height = font.measure(L"Ag").y;
            for (int row = 0; row < static_cast<int>(list.items.size()); ++row) {
                const std::wstring& text = list.items[static_cast<size_t>(row)];
                const skinner::Point cell = list.get_cell_size(0, row);
                const std::vector<std::wstring> lines = list.item_lines(row, font, cell.x);
                std::wstring shown;
                for (const std::wstring& line : lines) {
                    const Ink ink = ink_of(line, font.get_handle());
                    EXPECT_LE(ink.right, cell.x - list.get_indent())
                        << "'" << narrow(line) << "' of '" << narrow(text) << "' is cut by "
                        << ink.right - (cell.x - list.get_indent()) << " px";
                    shown += (shown.empty() ? L"" : L" ") + line;
                }
                EXPECT_EQ(shown, text);
                EXPECT_LE(static_cast<int>(lines.size()) * line_height, cell.y)
                    << "'" << narrow(text) << "' takes " << lines.size() << " lines in a row of " << cell.y << " px";
                ++checked;
            }
        }
    });
    EXPECT_GE(checked, 2 * 9 * 2 * 5);
}

// ---- every dialog's own texts ---------------------------------------------

// Every text a form's drawn frames and buttons show lies whole in its
// control: a frame's lines (expect_frame_whole), a button's caption inside
// its borders.
void expect_texts_whole(skinner::Form& shown, const std::string& where) {
    for (skinner::Control* c : shown.children()) {
        const skinner::Point size = c->get_size();
        if (!c->is_visible() || size.x <= 0 || size.y <= 0) continue;
        const std::string what = where + " " + narrow(c->get_name());
        if (auto* frame = dynamic_cast<skinner::ControlFrame*>(c)) {
            if (!frame->get_text().empty()) expect_frame_whole(*frame, what);
            continue;
        }
        auto* button = dynamic_cast<skinner::ControlButtonBase*>(c);
        if (!button || button->get_text().empty() || !button->get_impl() || !button->get_impl()->drawn()) continue;
        const skinner::Font& font = button->get_styles()[static_cast<size_t>(button->current_state())].font;
        const skinner::Point border_min = button->get_border_min(), border_max = button->get_border_max();
        const int width = size.x - border_min.x - border_max.x, height = size.y - border_min.y - border_max.y;
        const Ink ink = ink_of(button->get_text(), font.get_handle());
        EXPECT_LE(ink.right - ink.left, width)
            << what << " '" << narrow(button->get_text()) << "' is cut by " << ink.right - ink.left - width << " px";
        EXPECT_LE(font.measure(button->get_text()).y, height) << what << " '" << narrow(button->get_text()) << "'";
    }
}

TEST_F(MenuWindowTest, EveryDialogsOwnTextsShowWholeAtEveryProfileAndSkin) {
    ::setenv("WAYRUNE_GPS_PORTS", "/dev/null/none", 1);
    int checked = 0;
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        for (const char* profile : kProfiles) {
            open(profile);
            plat::set_text_engine(engine);
            gps::Marks* marks = document->get_marks();
            ASSERT_TRUE(marks->add_mark(
                gps::Mark(gps::GPSPoint(-179.99999, -89.99999), L"Home", L"", true, false, gps::IconId(1, L"home"))));
            const std::string at = std::string(profile) + (engine == plat::TextEngine::system ? " system " : " fixed ");
            skinner::Properties& p = program->properties();
            // Runs a dialog and measures it once it is shown: on the program's
            // skin and language, or, for a skin without the main form (the map
            // plug-in's), on that skin alone, as the plug-in shows it.
            std::unique_ptr<skinner::Properties> alone;
            auto look = [&](const std::wstring& skin, const std::string& what,
                            const std::function<void(skinner::Properties&)>& run) {
                const std::string where = at + narrow(fs::path(skin).filename().wstring()) + " " + what;
                SCOPED_TRACE(where);
                skinner::Properties* used = &p;
                skinner::Point origin, work_area;
                skinner::get_work_area(origin, work_area, false);
                alone = std::make_unique<skinner::Properties>(skin, skinner::get_screen_size(), work_area);
                if (alone->impl().select_form(L"FormMain"))
                    load_skin_for_screen(p, skin);
                else
                    used = alone.get();
                bool seen = false;
                load_script("wait 50\nprobe look\nclose\n", {{"look", [&] {
                                                                  skinner::Form* shown = skinner::Form::current_modal();
                                                                  ASSERT_NE(shown, nullptr);
                                                                  expect_texts_whole(*shown, where);
                                                                  seen = true;
                                                              }}});
                run(*used);
                expect_script_ran();
                EXPECT_TRUE(seen);
                ++checked;
            };
            for (const std::wstring& skin : skins_with(L"FileExplorerDialog"))
                for (const std::wstring& caption :
                     {p.translate(L"mitTrackExport") + L" KMZ", p.translate(L"mitTrackImport") + L" KMZ",
                      std::wstring(L"Load QZR")})
                    look(skin, "file browser " + narrow(caption), [&](skinner::Properties& q) {
                        file_browser::FileExplorerDialog dialog(form, &q, caption);
                        dialog.run();
                    });
            for (const std::wstring& skin : skins_with(L"DialogFindMark"))
                look(skin, "go to mark", [&](skinner::Properties& q) {
                    gps::controls::DialogFindMark dialog(form, &q, L"DialogFindMark", marks,
                                                         q.translate(L"ChooseDirection"), false, true);
                    dialog.run();
                });
            for (const std::wstring& skin : skins_with(L"DialogMarks"))
                look(skin, "manage marks", [&](skinner::Properties& q) {
                    gps::controls::DialogMarks dialog(form, &q, L"DialogMarks", L"DialogAddMark", L"DialogSelectIcon",
                                                      marks, q.translate(L"PushpinManager"));
                    skinner::Form::do_modal(&dialog);
                });
            for (const std::wstring& skin : skins_with(L"DialogAddMark"))
                look(skin, "mark", [&](skinner::Properties& q) {
                    gps::controls::DialogAddMark dialog(form, &q, L"DialogAddMark", L"DialogSelectIcon", gps::IconId());
                    dialog.run_edit(marks->marks[0]);
                });
            for (const std::wstring& skin : skins_with(L"DialogSelectIcon"))
                look(skin, "icon", [&](skinner::Properties& q) {
                    gps::controls::DialogSelectIcon dialog(form, &q, L"DialogSelectIcon", gps::IconId());
                    dialog.run();
                });
            for (const std::wstring& skin : skins_with(L"GPSSettings"))
                look(skin, "GPS receiver", [&](skinner::Properties& q) {
                    CActiveScheduler scheduler;
                    gps::controls::FormGPSScanner scanner(nullptr, form, &q, L"GPSSettings");
                    skinner::Form::do_modal(&scanner);
                });
            for (const std::wstring& skin : skins_with(L"FormAbout"))
                look(skin, "About", [&](skinner::Properties& q) {
                    dialogs::FormAbout about(form, &q, L"FormAbout", Document::get_title());
                    skinner::Form::do_modal(&about);
                });
        }
    }
    EXPECT_GE(checked, 2 * 9 * 9);
}

}  // namespace
