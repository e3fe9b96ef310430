/*
 * Builds the clock control, owned by this gadget, and adds no handlers of its own.
 */
#include "app/dashboard/gadgets/watch.h"

#include "skinner/controls/arrow.h"

GadgetWatch::GadgetWatch(skinner::Form* form, skinner::Properties* properties, const std::wstring& section, int mode,
                         skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener),
      watch_(std::make_unique<skinner::ControlWatch>(this, L"watch", skinner::kModeNormal)) {}

GadgetWatch::~GadgetWatch() = default;
