/*
 * Passes every fix to the compass control, and gives it an empty point when the group's receiver
 * is no longer heard.
 */
#include "app/dashboard/gadgets/compass.h"

#include "gps/controls/gauges.h"

GadgetCompass::GadgetCompass(gps::ControlGroup& group, skinner::Form* form, skinner::Properties* properties,
                             const std::wstring& section, int mode, skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener), gps::Control(&group),
      compass_(std::make_unique<gps::controls::ControlCompass>(this, L"compass", skinner::kModeNormal)) {}

GadgetCompass::~GadgetCompass() = default;

void GadgetCompass::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    compass_->update(point, nullptr);
}

void GadgetCompass::on_state(gps::Driver* driver) {
    // A default-constructed point carries no course, so the needle rests.
    if (!gps::receiver_heard(driver)) compass_->update(gps::GPSPoint(), nullptr);
}
