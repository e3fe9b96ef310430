#pragma once
// The compass: a needle that points north, turned by the course of every
// filtered fix; while no receiver is heard it rests, as before the first fix.
#include <memory>
#include <string>

#include "app/dashboard/gadget.h"
#include "gps/receiver/control_group.h"

namespace gps::controls {
class ControlCompass;
}

class GadgetCompass : public Gadget, public gps::Control {
public:
    // Listens to group.
    GadgetCompass(gps::ControlGroup& group, skinner::Form* form, skinner::Properties* properties,
                  const std::wstring& section, int mode, skinner::Listener* parent_listener);
    ~GadgetCompass() override;

    std::wstring get_name() const override { return L"compass"; }
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;
    // A receiver taken for gone, or none: the needle rests (no course) until
    // the next fix.
    void on_state(gps::Driver* driver) override;

    gps::controls::ControlCompass& compass() { return *compass_; }

private:
    std::unique_ptr<gps::controls::ControlCompass> compass_;
};
