/*
 * Builds the sky view and the state control on the group, owned by this gadget; they update
 * themselves, and the gadget adds no handlers.
 */
#include "app/dashboard/gadgets/sky.h"

#include "gps/controls/state_controls.h"

GadgetSky::GadgetSky(gps::ControlGroup& group, skinner::Form* form, skinner::Properties* properties,
                     const std::wstring& section, int mode, skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener),
      sky_(std::make_unique<gps::controls::ControlSkyView>(&group, this, L"sky", skinner::kModeNormal)),
      state_(std::make_unique<gps::controls::ControlGPSState>(&group, this, L"stateGPS", skinner::kModeNormal)) {}

GadgetSky::~GadgetSky() = default;
