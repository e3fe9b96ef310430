#include "app/dashboard/gadgets/sky.h"

#include "app/document/document.h"
#include "gps/controls/state_controls.h"

GadgetSky::GadgetSky(skinner::Form* form, skinner::Properties* properties, const std::wstring& section, int mode,
                     skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener),
      sky_(std::make_unique<gps::controls::ControlSkyView>(&Document::instance()->group(), this, L"sky",
                                                           skinner::kModeNormal)),
      state_(std::make_unique<gps::controls::ControlGPSState>(&Document::instance()->group(), this, L"stateGPS",
                                                              skinner::kModeNormal)) {}

GadgetSky::~GadgetSky() = default;
