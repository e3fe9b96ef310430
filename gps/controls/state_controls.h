#pragma once
// Passive controls that show what the receiver is doing: the driver state as
// one of five skin pictures, and the satellites in view on a sky disc.
#include <vector>

#include "gps/receiver/control_group.h"
#include "skinner/core/control.h"

namespace gps::controls {

class ControlGPSState : public skinner::Control, public gps::Control {
public:
    ControlGPSState(gps::ControlGroup* group, skinner::Container* owner, const std::wstring& name, int mode);

    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    void reload_properties() override;
    void on_position(Driver*, const GPSPoint&, const liba::DateTime&) override {}
    void on_state(Driver* driver) override;

    int get_state() const { return state_; }

private:
    void load_pictures();

    skinner::Picture pictures_[5];  // by driver state 0..4
    int state_ = 0;
};

class ControlSkyView : public skinner::Control, public gps::Control {
public:
    ControlSkyView(gps::ControlGroup* group, skinner::Container* owner, const std::wstring& name, int mode);

    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    void reload_properties() override;
    void on_position(Driver*, const GPSPoint&, const liba::DateTime&) override {}
    void on_state(Driver* driver) override;

    const std::vector<Satellite>& satellites() const { return satellites_; }

    // Where a satellite's picture goes: its index (0..9) and the offset of its
    // centre from the disc centre, for a background of the given height.
    static int picture_index(const Satellite& s);
    static skinner::Point offset_from_centre(const Satellite& s, int background_height);

private:
    void load_pictures();

    skinner::Picture background_;
    std::vector<skinner::Picture> satellite_pictures_;
    std::vector<Satellite> satellites_;
};

}  // namespace gps::controls
