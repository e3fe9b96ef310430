#pragma once
// The clock: an analog clock that repaints itself every second.
#include <memory>
#include <string>

#include "app/dashboard/gadget.h"

namespace skinner {
class ControlWatch;
}

class GadgetWatch : public Gadget {
public:
    GadgetWatch(skinner::Form* form, skinner::Properties* properties, const std::wstring& section, int mode,
                skinner::Listener* parent_listener);
    ~GadgetWatch() override;

    std::wstring get_name() const override { return L"watch"; }

private:
    std::unique_ptr<skinner::ControlWatch> watch_;
};
