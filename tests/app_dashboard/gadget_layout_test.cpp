// The gadgets' layout on the staged skins and English.lng, at every device
// profile and in every slot a gadget can take: the way to the destination
// keeps its unit in view in every measurement system, the speed limit button
// holds its caption clear of the slot's menu button, the speedometer's unit
// and scale lie whole on its dial, and the sky view's compass letters and the
// receiver state lie where no satellite can cover them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/dashboard/gadgets/direction.h"
#include "app/dashboard/gadgets/speedometer.h"
#include "gps/controls/gauges.h"
#include "gps/controls/state_controls.h"
#include "platform/gdi/gdi.h"
#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "tests/app_dashboard/dashboard_fixture.h"
#include "tests/support/still_driver.h"

namespace {

using wrtest::DashboardTest;

// The eight device profiles at which every layout is opened; each failure's trace names the
// profile.
const char* const kProfiles[] = {"pocketpc:240x320@96",   "pocketpc:480x640@192",  "pocketpc:240x240@96",
                                 "pocketpc:320x240@96",   "smartphone:176x220@96", "smartphone:240x320@96",
                                 "smartphone:240x240@96", "smartphone:320x240@96"};

// A rectangle whose right and bottom edges are exclusive.
struct Box {
    int left, top, right, bottom;
    // The inequalities are strict, so boxes that only share an edge do not overlap: (0,0)-(10,10)
    // and (10,0)-(20,10) fail at 10 < 10.
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    // Edges may coincide, so a box counts as inside itself.
    bool inside(const Box& o) const { return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom; }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}
// Built from the control's position and size, in the same coordinates that get_position uses.
Box box_of(skinner::Control& c) {
    const skinner::Point p = c.get_position(), s = c.get_size();
    return Box{p.x, p.y, p.x + s.x, p.y + s.y};
}
// Whether a box comes nearer than r to a point.
bool reaches(const Box& b, double cx, double cy, double r) {
    // Each axis gives the gap from the point to the nearest edge, or 0 when the point lies between
    // the edges. With left 10, right 20 and cx 5, dx is max(5, 0, -15), which is 5. Because the
    // test is strict, a box at exactly r does not reach.
    const double dx = std::max({b.left - cx, 0.0, cx - b.right}), dy = std::max({b.top - cy, 0.0, cy - b.bottom});
    return dx * dx + dy * dy < r * r;
}

std::string text_of(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Dashboard settings that name the panel of each of the three slots, Up, DownLeft and DownRight,
// in that order.
std::string settings(const char* up, const char* left, const char* right) {
    return std::string("<?xml version=\"1.0\"?>\n<Settings><Dashboard><Tool id='Up' panel='") + up +
           "'/><Tool id='DownLeft' panel='" + left + "'/><Tool id='DownRight' panel='" + right +
           "'/></Dashboard></Settings>\n";
}

class GadgetLayoutTest : public DashboardTest {
protected:
    void TearDown() override {
        // Puts back the fixed engine so that the next test, or the next reopen, starts with it.
        plat::set_text_engine(plat::TextEngine::fixed);
        DashboardTest::TearDown();
    }
    void reopen(const std::string& profile, const std::string& ini) {
        // Once a form is open, it is torn down and the directory emptied so the last profile's
        // settings and files don't carry into the next one.
        if (form) {
            TearDown();
            std::filesystem::remove_all(dir.path);
            std::filesystem::create_directory(dir.path);
        }
        open(profile, ini);
    }
    // Runs the body on the dashboard of each layout (its settings) at every
    // profile with both text engines.
    void each_profile_with(const std::vector<std::string>& layouts, const std::function<void()>& body) {
        // reopen's TearDown puts the fixed engine back, which is why the chosen engine is set only
        // after the dashboard is open.
        for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed})
            for (const std::string& layout : layouts)
                for (const char* profile : kProfiles) {
                    SCOPED_TRACE(std::string(profile) + (engine == plat::TextEngine::system ? " system" : " fixed"));
                    reopen(profile, layout);
                    plat::set_text_engine(engine);
                    body();
                }
    }
    // The same with the large speedometer and with both small ones.
    void each_profile_with_speedometers(const std::function<void()>& body) {
        // The first settings put speedometers in Up and DownLeft, and the second puts one in
        // DownRight, so every slot holds a speedometer in some run.
        each_profile_with(
            {settings("speedometer", "speedometer", "watch"), settings("direction", "watch", "speedometer")}, body);
    }
    std::vector<PanelTool*> slots() {
        // Up, DownLeft, DownRight: the same slots that settings() names.
        return {&dashboard->tool_up(), &dashboard->tool_down_left(), &dashboard->tool_down_right()};
    }
};

TEST_F(GadgetLayoutTest, TheWayToTheDestinationKeepsItsUnitInEveryMeasurementSystem) {
    // The longest text of each unit: just under the next unit's threshold,
    // and the farthest a point on the Earth can be (the chord through it).
    const struct {
        int measure;
        double metres_east;  // along the equator; 0 for the antipode
        const wchar_t* unit;
    } cases[] = {
        {0, 499.9, L" m"},  {0, 0, L" km"},      {1, 804.5, L" ft"}, {1, 0, L" mi"},
        {2, 92.5, L" ftm"}, {2, 925.5, L" cbl"}, {2, 0, L" nmi"},
    };
    each_profile_with(
        {settings("direction", "direction", "compass"), settings("speedometer", "compass", "direction")}, [&] {
            for (const auto& c : cases) {
                // A point metres_east along the equator from 10 E, at 111319.49 metres a degree:
                // 499.9 m gives 10.00449 E. A value of 0 gives -170, which is 180 degrees from 10
                // E at latitude 0.
                const double lon = c.metres_east == 0 ? -170.0 : 10.0 + c.metres_east / 111319.49;
                Settings& s = document->settings();
                s.set_measure(c.measure);
                s.set_direction(gps::Mark(gps::GPSPoint(lon, 0.0), L"Far", L"", true, false, gps::IconId(1, L"home")));
                // The stored position is the point the cases measure from, so the distance text
                // depends only on the destination and the measurement system.
                s.set_last_position(gps::GPSPoint(10.0, 0.0));
                for (PanelTool* slot : slots()) {
                    Gadget* g = slot->shell().get_gadget();
                    ASSERT_NE(g, nullptr);
                    // Two of the three slots hold a direction gadget in each layout, and the
                    // others are skipped.
                    if (g->get_name() != L"direction") continue;
                    auto* distance = static_cast<skinner::ControlFrame*>(g->find_child(L"frmDistance"));
                    const std::wstring text = distance->get_text();
                    SCOPED_TRACE(text_of(text));
                    // The text must end in the expected unit, which shows both that the right unit
                    // was chosen and that nothing cut it off.
                    ASSERT_EQ(text.substr(text.size() - std::wcslen(c.unit)), c.unit);
                    const skinner::Font font = distance->get_font_property(L"Normal", skinner::Font());
                    const skinner::Point size = distance->get_size();
                    int height = 0;
                    // Each wrapped line must fit the frame's width, and the lines' heights added
                    // together must fit its height.
                    for (const auto& line : distance->lines()) {
                        const skinner::Point m = font.measure(line);
                        EXPECT_LE(m.x, size.x) << "'" << text_of(line) << "' is cut";
                        height += m.y;
                    }
                    EXPECT_LE(height, size.y) << distance->lines().size() << " lines";
                }
            }
        });
}

TEST_F(GadgetLayoutTest, TheSpeedLimitButtonHoldsItsCaptionClearOfTheSlotMenu) {
    each_profile_with_speedometers([&] {
        for (PanelTool* slot : slots()) {
            Gadget* g = slot->shell().get_gadget();
            ASSERT_NE(g, nullptr);
            if (g->get_name() != L"speedometer") continue;
            auto* limit = static_cast<skinner::ControlButton*>(g->find_child(L"btnLimit"));
            ASSERT_NE(limit, nullptr);
            const skinner::Font font = limit->get_font_property(L"Normal", skinner::Font());
            const skinner::Point m = font.measure(limit->get_text());
            const Box button = box_of(*limit), menu = box_of(slot->menu_button());
            SCOPED_TRACE(::testing::Message() << "button " << button << ", menu " << menu);
            // The caption and a margin of a quarter of its height on each side.
            EXPECT_LE(m.x + m.y / 2, button.right - button.left) << "'" << text_of(limit->get_text()) << "'";
            EXPECT_LE(m.y, button.bottom - button.top);
            EXPECT_FALSE(button.overlaps(menu));
            // The button must also lie within the shell, and so within the slot.
            EXPECT_TRUE(button.inside(box_of(slot->shell())));
        }
    });
}

// Where a frame's one line of text puts ink: the line's box placed as the
// frame places it (centred, or at a side, in the frame less its borders;
// vertically centred), narrowed to the pixels its glyphs cover.
Box ink_box(skinner::ControlFrame& frame) {
    const skinner::Font font = frame.get_font_property(L"Normal", skinner::Font());
    const std::wstring& text = frame.get_text();
    const skinner::Point m = font.measure(text);
    const skinner::Point border_min = frame.get_point_property(L"BorderMin", skinner::Point{0, 0});
    // When no BorderMax is given, the BorderMin value is used on both sides.
    const skinner::Point border_max = frame.get_point_property(L"BorderMax", border_min);
    const Box b = box_of(frame);
    const int left = b.left + border_min.x, right = b.right - border_max.x;
    const std::wstring align = frame.get_string_property(L"HAlignment", L"");
    // With the frame less its borders running from 10 to 110 and text 40 wide, LEFT gives 10,
    // RIGHT gives 70, and any other value centres it at 40.
    const int x = align == L"LEFT" ? left : align == L"RIGHT" ? right - m.x : (left + right - m.x) / 2;
    const int y = (b.top + b.bottom - m.y) / 2;
    // The glyphs drawn at (margin, margin), unclipped.
    constexpr int kMargin = 20;
    // The margin gives the bitmap room for glyphs that reach past the measured box, so their ink
    // is still counted.
    const int w = m.x + 2 * kMargin, h = m.y + 2 * kMargin;
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Bitmap* bitmap = plat::create_bitmap(w, h);
    plat::select_bitmap(dc, bitmap);
    // On a white background, every pixel that is not white is counted as ink; the mask ignores the
    // top byte.
    plat::fill_rect(dc, plat::Rect{0, 0, w, h}, plat::rgb(255, 255, 255));
    plat::select_font(dc, font.get_handle());
    plat::set_bk_mode(dc, plat::TRANSPARENT);
    plat::set_text_color(dc, plat::rgb(0, 0, 0));
    plat::Rect r{kMargin, kMargin, kMargin + m.x, kMargin + m.y};
    plat::draw_text(dc, text, &r, plat::DT_LEFT | plat::DT_TOP | plat::DT_SINGLELINE | plat::DT_NOCLIP);
    const plat::PixelBuffer px = bitmap->pixels();
    // The box starts inverted, at full size for the minima and zero for the maxima, so the first
    // inked pixel sets all four edges.
    Box ink{w, h, 0, 0};
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if ((px.row(row)[col] & 0xFFFFFFu) != 0xFFFFFFu) {
                ink.left = std::min(ink.left, col);
                ink.top = std::min(ink.top, row);
                ink.right = std::max(ink.right, col + 1);
                ink.bottom = std::max(ink.bottom, row + 1);
            }
    plat::delete_dc(dc);
    plat::delete_object(bitmap);
    // A text that puts no ink down gives an empty box at the line's origin.
    if (ink.right == 0) return Box{x, y, x, y};
    // The ink is shifted from the bitmap, where the line starts at the margin, to where the frame
    // places the line.
    return Box{x + ink.left - kMargin, y + ink.top - kMargin, x + ink.right - kMargin, y + ink.bottom - kMargin};
}

TEST_F(GadgetLayoutTest, TheSpeedometersUnitAndScaleLieWholeOnItsDial) {
    each_profile_with_speedometers([&] {
        for (int measure = 0; measure < 3; ++measure) {
            // Every measurement system is combined with every limit the speedometer offers, so
            // each unit and scale label the dial can show is tried.
            for (const int limit : GadgetSpeedometer::kLimits) {
                document->settings().set_measure(measure);
                document->settings().set_max_speed(limit);
                // The hint makes the gadgets take the new measure and limit before they are looked
                // at.
                document->notify_views(Hint::of(Hint::kMeasure));
                for (PanelTool* slot : slots()) {
                    Gadget* g = slot->shell().get_gadget();
                    ASSERT_NE(g, nullptr);
                    if (g->get_name() != L"speedometer") continue;
                    auto* dial = static_cast<GadgetSpeedometer::ControlSpeedometer*>(g->find_child(L"speedometer"));
                    auto* unit = static_cast<skinner::ControlFrame*>(g->find_child(L"frmMeasure"));
                    ASSERT_TRUE(dial && unit);
                    // The dial's face: the circle of its background picture.
                    gps::controls::ControlSpeedometer& needle = dial->needle();
                    // The face is the background picture, placed at the needle control's top left;
                    // its centre is half the picture's size in from there, and its radius is half
                    // its width.
                    const skinner::Point face =
                        needle.get_picture_property(L"Background", skinner::Picture()).get_size();
                    const Box n = box_of(needle);
                    const double cx = n.left + face.x / 2.0, cy = n.top + face.y / 2.0, r = face.x / 2.0;
                    // A label's ink lies inside its frame (nothing cut) and
                    // on the face.
                    auto on_face = [&](skinner::ControlFrame& frame) {
                        const Box t = ink_box(frame);
                        const std::string what = text_of(frame.get_name()) + " '" + text_of(frame.get_text()) + "'";
                        SCOPED_TRACE(::testing::Message() << what << " inked at " << t << " in " << box_of(frame)
                                                          << ", the face at (" << cx << "," << cy << ") r " << r);
                        EXPECT_TRUE(t.inside(box_of(frame))) << "cut";
                        // A disc is convex, so when all four corners of the ink box lie on it, the
                        // whole box lies on it.
                        for (const int x : {t.left, t.right})
                            for (const int y : {t.top, t.bottom})
                                EXPECT_LE(std::hypot(x - cx, y - cy), r) << "off the dial's face";
                    };
                    on_face(*unit);
                    // The unit frame and the six scale labels are checked one after another.
                    for (int i = 0; i < 6; ++i) on_face(dial->label(i));
                }
            }
        }
    });
}

TEST_F(GadgetLayoutTest, EveryGadgetsTextsShowWholeInEverySlot) {
    // Every gadget in every slot it can take, with no destination and with one.
    const std::vector<std::string> layouts = {
        settings("speedometer", "watch", "sky"), settings("direction", "sky", "compass"),
        settings("speedometer", "compass", "direction"), settings("direction", "direction", "speedometer"),
        settings("speedometer", "speedometer", "watch")};
    each_profile_with(layouts, [&] {
        // Laid out again in the engine's measures, as a start in it lays out.
        dashboard->set_rect(dashboard->get_position(), dashboard->get_size());
        // The destination is 0.01 degree east of the stored position on the equator, about 1.1 km
        // at 111319.49 metres a degree.
        for (const bool destination : {false, true}) {
            Settings& s = document->settings();
            s.set_last_position(gps::GPSPoint(10.0, 0.0));
            s.set_direction(
                destination ? gps::Mark(gps::GPSPoint(10.01, 0.0), L"Home", L"", true, false, gps::IconId(1, L"home"))
                            : gps::Mark());
            document->notify_views(Hint::of(Hint::kDirection));
            for (PanelTool* slot : slots()) {
                Gadget* g = slot->shell().get_gadget();
                ASSERT_NE(g, nullptr);
                for (skinner::Control* c : g->children()) {
                    auto* frame = dynamic_cast<skinner::ControlFrame*>(c);
                    // Frames that are hidden or have no text put down no ink, so they are skipped.
                    if (!frame || !frame->is_visible() || frame->get_text().empty()) continue;
                    const Box b = box_of(*frame);
                    SCOPED_TRACE(::testing::Message() << text_of(g->get_name()) << " " << text_of(frame->get_name())
                                                      << " '" << text_of(frame->get_text()) << "' in " << b);
                    // One line is checked by where its ink lands, and wrapped text is checked by
                    // the measured size of each line.
                    if (frame->lines().size() == 1) {
                        EXPECT_TRUE(ink_box(*frame).inside(b)) << "cut: inked at " << ink_box(*frame);
                        continue;
                    }
                    // Wrapped: every line within the frame's width, all
                    // of them above its bottom.
                    const skinner::Font font = frame->get_font_property(L"Normal", skinner::Font());
                    int height = 0;
                    for (const std::wstring& line : frame->lines()) {
                        const skinner::Point m = font.measure(line);
                        EXPECT_LE(m.x, b.right - b.left) << "'" << text_of(line) << "' is cut";
                        height += m.y;
                    }
                    EXPECT_LE(height, b.bottom - b.top) << frame->lines().size() << " lines";
                }
            }
        }
    });
}

TEST_F(GadgetLayoutTest, NoSatelliteCanCoverTheCompassLettersOrTheReceiverState) {
    for (const plat::TextEngine engine : {plat::TextEngine::system, plat::TextEngine::fixed})
        for (const char* profile : kProfiles) {
            for (const char* layout : {"left", "right"}) {
                SCOPED_TRACE(std::string(profile) + " sky " + layout +
                             (engine == plat::TextEngine::system ? " system" : " fixed"));
                reopen(profile, std::string(layout) == "left" ? settings("speedometer", "sky", "watch")
                                                              : settings("speedometer", "watch", "sky"));
                plat::set_text_engine(engine);
                PanelTool* slot =
                    std::string(layout) == "left" ? &dashboard->tool_down_left() : &dashboard->tool_down_right();
                Gadget* g = slot->shell().get_gadget();
                ASSERT_NE(g, nullptr);
                auto* sky = static_cast<gps::controls::ControlSkyView*>(g->find_child(L"sky"));
                ASSERT_NE(sky, nullptr);
                // Where a satellite can be drawn: within 0.4 of the background's
                // height of the disc centre, plus half a satellite picture, and
                // inside the control.
                const skinner::Point bg = sky->get_picture_property(L"Background", skinner::Picture()).get_size();
                int dot = 0;
                for (int i = 0; i < 10; ++i) {
                    const skinner::Point s =
                        sky->get_picture_property(L"satellite_" + std::to_wstring(i), skinner::Picture()).get_size();
                    dot = std::max({dot, s.x, s.y});
                }
                const Box control = box_of(*sky);
                // With a background 100 high and a largest picture of 10, the reach is 40 + 5 =
                // 45. bg.x / 2 and bg.y / 2 are integer halves.
                const double cx = control.left + bg.x / 2, cy = control.top + bg.y / 2, reach = 0.4 * bg.y + dot / 2.0;
                const Box gadget = box_of(slot->shell()), menu = box_of(slot->menu_button());
                const Box state = box_of(*g->find_child(L"stateGPS"));
                SCOPED_TRACE(::testing::Message() << "sky " << control << " disc (" << cx << "," << cy << ") reach "
                                                  << reach << ", state " << state << ", menu " << menu);
                // Neither the receiver state nor any letter may come within reach of the disc
                // centre, nor overlap the slot's menu button.
                EXPECT_FALSE(reaches(state, cx, cy, reach)) << "the receiver state lies over the sky";
                EXPECT_TRUE(state.inside(gadget));
                EXPECT_FALSE(state.overlaps(menu));
                std::vector<Box> letters;
                // The letters are pushed in the order N, E, S, W, and the side checks below rely
                // on that order.
                for (const wchar_t* name : {L"frmNorth", L"frmEast", L"frmSouth", L"frmWest"}) {
                    auto* letter = dynamic_cast<skinner::ControlFrame*>(g->find_child(name));
                    ASSERT_NE(letter, nullptr) << text_of(name);
                    const Box b = box_of(*letter);
                    SCOPED_TRACE(::testing::Message() << text_of(name) << " " << b);
                    const skinner::Point m =
                        letter->get_font_property(L"Normal", skinner::Font()).measure(letter->get_text());
                    EXPECT_FALSE(letter->get_text().empty());
                    EXPECT_LE(m.x, b.right - b.left);
                    EXPECT_LE(m.y, b.bottom - b.top);
                    EXPECT_FALSE(reaches(b, cx, cy, reach)) << "a satellite can cover the letter";
                    EXPECT_TRUE(b.inside(gadget));
                    EXPECT_FALSE(b.overlaps(menu));
                    EXPECT_FALSE(b.overlaps(state));
                    letters.push_back(b);
                }
                // Each letter on its own side of the disc: north right, east
                // below, south left, west above (azimuth 0 points right).
                EXPECT_GT(letters[0].left, cx);
                EXPECT_GT(letters[1].top, cy);
                EXPECT_LT(letters[2].right, cx);
                EXPECT_LT(letters[3].bottom, cy);
            }
        }
}

}  // namespace
