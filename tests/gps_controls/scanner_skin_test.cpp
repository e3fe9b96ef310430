// The GPS receiver form on the staged default skin, at every device
// profile: the drop-down of each combo box opens against its own field,
// under it (or, without room there, over it), as wide as the field; the sky
// view's compass letters lie where no satellite can be drawn over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/registry.h"
#include "gps/controls/scanner_form.h"
#include "gps/controls/state_controls.h"
#include "skinner/controls/frame.h"
#include "platform/backend/headless.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"

using gps::controls::FormGPSScanner;

namespace {

// Each test runs once per profile string passed to start(): portrait, a doubled portrait, square,
// landscape and a smartphone size.
const char* const kProfiles[] = {"pocketpc:240x320@96", "pocketpc:480x640@192", "pocketpc:240x240@96",
                                 "pocketpc:320x240@96", "smartphone:176x220@96"};

// TearDown also sets the text engine back to fixed, because the compass test switches engines per
// run and a later run must not inherit the system engine.
class ScannerSkinTest : public wrtest::HeadlessFormTest {
protected:
    // The tests call this themselves at the end of each profile, so every start() follows a
    // teardown; gtest calls it once more when the test ends.
    void TearDown() override {
        plat::set_text_engine(plat::TextEngine::fixed);
        wrtest::HeadlessFormTest::TearDown();
    }
};

// Position plus size, in the parent form's coordinates, with no window origin added, so it
// compares only with other children of the same form.
plat::Rect rect_of(skinner::Control& c) {
    const skinner::Point p = c.get_position(), s = c.get_size();
    return plat::make_rect(p.x, p.y, s.x, s.y);
}
// Whether a rectangle comes nearer than r to a point.
bool reaches(const plat::Rect& b, double cx, double cy, double r) {
    // Gap from the point to the rectangle on each axis: zero while the point lies within the
    // rectangle's span, else the distance to the nearer side. With left 10, right 20 and cx 25
    // this is max(-15, 0, 5) = 5.
    const double dx = std::max({b.left - cx, 0.0, cx - b.right}), dy = std::max({b.top - cy, 0.0, cy - b.bottom});
    // Squares are compared, so no root is taken; a rectangle exactly r away does not count as
    // reaching.
    return dx * dx + dy * dy < r * r;
}

TEST_F(ScannerSkinTest, EachDropDownOpensAgainstItsComboBox) {
    const std::filesystem::path stage = WR_STAGE_DIR;
    dir.use_as_environment();
    ::setenv("WAYRUNE_GPS_PORTS", "/dev/ttyS0:/dev/ttyUSB0:/dev/rfcomm0", 1);
    for (const char* profile : kProfiles) {
        SCOPED_TRACE(profile);
        // Each profile brings up its own headless screen; the skin below is built from that
        // screen's size and work area, so the layout follows the profile.
        start(profile);
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        skinner::Properties skin((stage / "skins" / "Default.skin").wstring(), skinner::get_screen_size(), work_area);
        // A fresh form for each combo box, so the first drop-down opened cannot affect where the
        // second one opens.
        for (const bool port : {true, false}) {
            FormGPSScanner form(nullptr, nullptr, &skin, L"GPSSettings");
            skinner::ControlComboBox* combo = port ? static_cast<skinner::ControlComboBox*>(&form.port_combo())
                                                   : static_cast<skinner::ControlComboBox*>(&form.rate_combo());
            const std::wstring name = combo->get_name();
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            plat::Rect field, dropdown;
            // The script taps the drop button, then measures while the drop-down is still open
            // ("look" runs before esc), then closes the drop-down and the form.
            run_modal(&form, "probe drop\nwait 50\nprobe look\nkey esc\nwait 50\nclose\n",
                      {{"drop",
                        [&] {
                            // The drop button: the right end of the field.
                            const skinner::Point size = combo->get_size();
                            // Four pixels in from the right edge, halfway down, in combo
                            // coordinates. For a 100×20 field the tap lands at (96, 10), which
                            // screen_point turns into a screen position.
                            plat::headless::tap(screen_point(&form, *combo, skinner::Point{size.x - 4, size.y / 2}));
                        }},
                       {"look", [&] {
                            // Adding the window origin puts the field in screen coordinates, the
                            // same space as the drop-down's window rectangle.
                            const plat::Point o{form.get_window_origin().x, form.get_window_origin().y};
                            const skinner::Point p = combo->get_position(), s = combo->get_size();
                            field = plat::make_rect(o.x + p.x, o.y + p.y, s.x, s.y);
                            // A failed assert only leaves this lambda, so dropdown stays empty and
                            // the height check below fails as well.
                            ASSERT_NE(combo->get_dropdown_form(), nullptr) << "the drop-down is open";
                            dropdown = plat::window_rect(combo->get_dropdown_form()->get_window());
                        }}});
            EXPECT_EQ(dropdown.left, field.left);
            EXPECT_EQ(dropdown.width(), field.width());
            // Directly under the field or directly over it, with no gap or overlap.
            EXPECT_TRUE(dropdown.top == field.bottom || dropdown.bottom == field.top)
                << "field " << field.top << ".." << field.bottom << ", drop-down " << dropdown.top << ".."
                << dropdown.bottom;
            // An empty window could still satisfy the edge test above, for example when the
            // field's top is 0.
            EXPECT_GT(dropdown.height(), 0);
        }
        // The screen must be closed before the next profile's start().
        TearDown();
    }
    ::unsetenv("WAYRUNE_GPS_PORTS");
}

}  // namespace

namespace {

TEST_F(ScannerSkinTest, NoSatelliteCanCoverTheCompassLetters) {
    const std::filesystem::path stage = WR_STAGE_DIR;
    dir.use_as_environment();
    // The letters are measured with the frame's font, and the measurement depends on the text
    // engine, so both engines are run at every profile.
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed}) {
        for (const char* profile : kProfiles) {
            SCOPED_TRACE(std::string(profile) + (engine == plat::TextEngine::system ? " system" : " fixed"));
            start(profile);
            plat::set_text_engine(engine);
            skinner::Point origin, work_area;
            skinner::get_work_area(origin, work_area, false);
            skinner::Properties skin((stage / "skins" / "Default.skin").wstring(), skinner::get_screen_size(),
                                     work_area);
            // The English language file supplies the N, E, S and W texts checked below.
            skin.load_language((stage / "languages" / "English.lng").wstring());
            FormGPSScanner form(nullptr, nullptr, &skin, L"GPSSettings");
            auto* sky = dynamic_cast<gps::controls::ControlSkyView*>(form.find_child(L"SkyView"));
            ASSERT_NE(sky, nullptr);
            // Satellites lie within 0.4 of the background's height of the
            // disc centre, plus half a satellite picture.
            const skinner::Point bg = sky->get_picture_property(L"Background", skinner::Picture()).get_size();
            int dot = 0;
            // dot ends as the largest side of any of the ten satellite pictures.
            for (int i = 0; i < 10; ++i) {
                const skinner::Point d =
                    sky->get_picture_property(L"satellite_" + std::to_wstring(i), skinner::Picture()).get_size();
                dot = std::max({dot, d.x, d.y});
            }
            const plat::Rect view = rect_of(*sky);
            // bg.x / 2 is halved as an integer before it is added. For a 100×100 background at
            // view (10, 20) with 8-pixel dots, the centre is (60, 70) and the reach is 40 + 4 =
            // 44.
            const double cx = view.left + bg.x / 2, cy = view.top + bg.y / 2, reach = 0.4 * bg.y + dot / 2.0;
            // In form coordinates, the same space as rect_of for the children.
            const plat::Rect client = plat::make_rect(0, 0, form.get_size().x, form.get_size().y);
            const wchar_t* const names[] = {L"frmNorth", L"frmEast", L"frmSouth", L"frmWest"};
            const wchar_t* const texts[] = {L"N", L"E", L"S", L"W"};
            for (int k = 0; k < 4; ++k) {
                auto* letter = dynamic_cast<skinner::ControlFrame*>(form.find_child(names[k]));
                ASSERT_NE(letter, nullptr);
                const plat::Rect b = rect_of(*letter);
                EXPECT_EQ(letter->get_text(), texts[k]);
                const skinner::Point m =
                    letter->get_font_property(L"Normal", skinner::Font()).measure(letter->get_text());
                // The letter's text must fit its frame in the Normal font.
                EXPECT_LE(m.x, b.width());
                EXPECT_LE(m.y, b.height());
                EXPECT_FALSE(reaches(b, cx, cy, reach)) << "a satellite can cover " << static_cast<char>(texts[k][0]);
                // The intersection equals b only when the letter lies wholly inside the form.
                EXPECT_EQ(plat::intersect(b, client), b) << "outside the form";
                for (const wchar_t* other : {L"cmbPort", L"cmbBaudRate", L"btnScan", L"listInfo", L"frmGPSState"}) {
                    skinner::Control* c = form.find_child(other);
                    // Missing controls and controls with no width are skipped, since a letter
                    // cannot lie over them.
                    if (c && c->get_size().x > 0) {
                        EXPECT_TRUE(plat::intersect(b, rect_of(*c)).empty())
                            << "over " << std::string(other, other + wcslen(other));
                    }
                }
            }
            TearDown();
        }
    }
}

}  // namespace

namespace {

// Reads the log as two-byte little-endian units. The first two bytes are skipped, and any unit
// whose high byte is not zero becomes '?'. A trailing odd byte is dropped.
std::string log_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i + 1] == 0 ? bytes[i] : '?';
    return out;
}

// A language file made before the compass letters were frames of the skin
// has no text for them: the frames show the letters (not their keys), the
// first time logged, also after the language is loaded again; a language
// file that has them shows its own.
TEST_F(ScannerSkinTest, CompassLettersOfALanguageFileWithoutThemAreTheLetters) {
    const std::filesystem::path stage = WR_STAGE_DIR;
    dir.use_as_environment();
    liba::set_log_path(dir.wfile("log.txt"));
    // Logging is switched on for the run and off again before the file is read.
    liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    start("pocketpc:240x320@96");
    // This file has text only for btnScan and frmWest, so North, East and South have none and West
    // has its own word.
    wrtest::write_file(dir / "Old.lng", "btnScan Search\nfrmWest Ouest\n");
    skinner::Point origin, work_area;
    skinner::get_work_area(origin, work_area, false);
    skinner::Properties skin((stage / "skins" / "Default.skin").wstring(), skinner::get_screen_size(), work_area);
    ASSERT_TRUE(skin.load_language(dir.wfile("Old.lng")));
    FormGPSScanner form(nullptr, nullptr, &skin, L"GPSSettings");
    // "(none)" for a missing frame, which can equal none of the wanted texts.
    auto text_of = [&](const wchar_t* name) {
        auto* letter = dynamic_cast<skinner::ControlFrame*>(form.find_child(name));
        return letter ? letter->get_text() : L"(none)";
    };
    const std::wstring want[][2] = {
        {L"frmNorth", L"N"}, {L"frmEast", L"E"}, {L"frmSouth", L"S"}, {L"frmWest", L"Ouest"}};
    for (const auto& w : want) EXPECT_EQ(text_of(w[0].c_str()), w[1]) << std::string(w[0].begin(), w[0].end());
    ASSERT_TRUE(skin.load_language(dir.wfile("Old.lng")));  // the form reloads
    for (const auto& w : want) EXPECT_EQ(text_of(w[0].c_str()), w[1]) << std::string(w[0].begin(), w[0].end());
    liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
    // This is called after logging is switched off and before the file is read.
    liba::log_stream();
    const std::string log = log_of(dir / "log.txt");
    liba::set_log_path(L"");
    // Counts every occurrence, so a message repeated on the second load would show as 2.
    size_t told = 0;
    for (size_t at = log.find("has no text for 'frmNorth'"); at != std::string::npos;
         at = log.find("has no text for 'frmNorth'", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << log;
    // frmWest has text in the file, so nothing may be logged for it.
    EXPECT_EQ(log.find("has no text for 'frmWest'"), std::string::npos);
}

}  // namespace
