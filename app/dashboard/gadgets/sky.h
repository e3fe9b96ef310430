#pragma once
// The satellite sky: the satellites in view on a sky disc and the receiver's
// state, both listening to the GPS group by themselves.
#include <memory>
#include <string>

#include "app/dashboard/gadget.h"

namespace gps {
class ControlGroup;
}
namespace gps::controls {
class ControlSkyView;
class ControlGPSState;
}  // namespace gps::controls

class GadgetSky : public Gadget {
public:
    // The sky and the state listen to group.
    GadgetSky(gps::ControlGroup& group, skinner::Form* form, skinner::Properties* properties,
              const std::wstring& section, int mode, skinner::Listener* parent_listener);
    ~GadgetSky() override;

    std::wstring get_name() const override { return L"sky"; }

    gps::controls::ControlSkyView& sky() { return *sky_; }
    gps::controls::ControlGPSState& state() { return *state_; }

private:
    std::unique_ptr<gps::controls::ControlSkyView> sky_;
    std::unique_ptr<gps::controls::ControlGPSState> state_;
};
