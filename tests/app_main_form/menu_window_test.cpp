// The main menu as the user meets it in the window, on the staged skins and
// English.lng: a tap on an entry that opens a sub-menu chooses nothing in
// it, and every entry's caption fits the box it is drawn in, with every menu
// on the screen, at every device profile and with both text engines; so does
// a mark's long-press menu with a long name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/marks.h"
#include "app/main_form/form_main.h"
#include "app/main_form/program.h"
#include "platform/backend/headless.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/menu.h"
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

}  // namespace
