/*
 * Draws two passive receiver displays that follow the driver through on_state: one picture for the
 * driver state, and a sky view with one picture per reported satellite. Both read their pictures
 * from skin properties when built and again on reload_properties. Both repaint by invalidating
 * whenever the state changes. A null driver means state 0 and an empty sky.
 */
#include "gps/controls/state_controls.h"

#include <algorithm>
#include <cmath>

#include "gps/angles.h"
#include "skinner/core/canvas.h"
#include "skinner/core/properties.h"

namespace gps::controls {

namespace {

// The compass letters round a sky view are frames of the skins whose texts
// are the language keys below; language files made before the letters were
// frames have no text for them, and would leave each frame its key.
[[maybe_unused]] const bool compass_letters_registered = [] {
    const wchar_t* const letters[][2] = {
        {L"frmNorth", L"N"}, {L"frmEast", L"E"}, {L"frmSouth", L"S"}, {L"frmWest", L"W"}};
    // The lambda runs once during static initialization, so the fallbacks are registered before
    // any form reads its texts.
    for (const auto& l : letters) skinner::Properties::add_fallback_text(l[0], l[1]);
    return true;
}();

}  // namespace

ControlGPSState::ControlGPSState(gps::ControlGroup* group, skinner::Container* owner, const std::wstring& name,
                                 int mode)
    : skinner::Control(owner, name, mode), gps::Control(group) {
    set_want_focus(false);
    load_pictures();
}

void ControlGPSState::load_pictures() {
    const skinner::Picture none;
    pictures_[1] = get_picture_property(L"NO_GPS", none);
    pictures_[2] = get_picture_property(L"NO_DATA", none);
    pictures_[3] = get_picture_property(L"NO_POSITION", none);
    pictures_[4] = get_picture_property(L"POSITION", none);
    // Index 0 is loaded last so that it can fall back to the NO_GPS picture just read; the others
    // fall back to the empty picture.
    pictures_[0] = get_picture_property(L"UNKNOWN", pictures_[1]);
}

void ControlGPSState::reload_properties() {
    skinner::Control::reload_properties();
    load_pictures();
}

void ControlGPSState::on_state(Driver* driver) {
    // The state is stored as its integer value, which paint uses directly as an index.
    state_ = driver != nullptr ? static_cast<int>(driver->get_state()) : 0;
    invalidate();
}

void ControlGPSState::paint(skinner::Canvas& canvas, skinner::Point, skinner::Point) {
    // States outside 0..4 paint nothing.
    if (state_ < 0 || state_ > 4) return;
    pictures_[state_].draw(canvas, get_position(), get_size());
}

ControlSkyView::ControlSkyView(gps::ControlGroup* group, skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::Control(owner, name, mode), gps::Control(group) {
    load_pictures();
    set_want_focus(false);
}

void ControlSkyView::load_pictures() {
    const skinner::Picture none;
    background_ = get_picture_property(L"Background", none);
    // Ten slots: 0..8 by signal strength, and 9 for satellites in use.
    satellite_pictures_.assign(10, skinner::Picture());
    for (int i = 0; i < 10; ++i) {
        satellite_pictures_[static_cast<std::size_t>(i)] =
            get_picture_property(L"satellite_" + std::to_wstring(i), none);
    }
}

void ControlSkyView::reload_properties() {
    skinner::Control::reload_properties();
    load_pictures();
}

void ControlSkyView::on_state(Driver* driver) {
    if (driver != nullptr)
        satellites_ = driver->get_satellites();
    else
        satellites_.clear();
    invalidate();
}

int ControlSkyView::picture_index(const Satellite& s) {
    if (s.used) return 9;
    // The tens digit of the signal-to-noise ratio, capped at 9: 45 gives 4 and 120 gives 9.
    return std::min(s.snr, 99) / 10;
}

skinner::Point ControlSkyView::offset_from_centre(const Satellite& s, int background_height) {
    // Elevation 90 puts the satellite on the centre and elevation 0 on a ring at 0.4 of the
    // height; a 200-high background at elevation 60 gives radius 200 × 0.5 × 0.4 = 40.
    double radius = background_height * std::cos(s.elevation * kDegToRad) * 0.4;
    double azimuth = s.azimuth * kDegToRad;
    // Azimuth 0 points along +x and 90 degrees along +y.
    return skinner::Point{liba::saturate_to_int(std::cos(azimuth) * radius),
                          liba::saturate_to_int(std::sin(azimuth) * radius)};
}

void ControlSkyView::paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) {
    const skinner::Point pos = get_position();
    // The clip keeps satellite pictures near the edge inside the control.
    canvas.push_clip(pos, get_size());
    background_.draw(canvas, pos, get_size());
    const skinner::Point bg = background_.get_size();
    // The centre comes from the background picture's size, not the control's size, measured from
    // the control's top-left corner.
    const skinner::Point centre{pos.x + static_cast<int>(bg.x * 0.5), pos.y + static_cast<int>(bg.y * 0.5)};
    for (const Satellite& s : satellites_) {
        // Entries no sentence filled stand for satellites never reported:
        // there is nothing to show for them.
        if (s.snr < 0 && !s.used && s.elevation == 0 && s.azimuth == 0) continue;
        const skinner::Picture& picture = satellite_pictures_[static_cast<std::size_t>(picture_index(s))];
        const skinner::Point size = picture.get_size();
        const skinner::Point d = offset_from_centre(s, bg.y);
        // Each picture is centred on its computed point.
        picture.draw(canvas,
                     skinner::Point{centre.x + d.x - static_cast<int>(size.x * 0.5),
                                    centre.y + d.y - static_cast<int>(size.y * 0.5)},
                     size);
    }
    // The base paint runs after the satellites, still inside the clip.
    skinner::Control::paint(canvas, dirty_pos, dirty_size);
    canvas.pop_clip();
}

}  // namespace gps::controls
