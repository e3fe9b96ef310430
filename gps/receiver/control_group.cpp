/*
 * Forwards one driver's position and state calls to every attached listener, in attach order. A
 * Control with a non-null group attaches itself when built and detaches when destroyed, so its
 * group must outlive it.
 */
#include "gps/receiver/control_group.h"

#include <algorithm>

#include "base/fatal.h"

namespace gps {

ControlGroup::~ControlGroup() {
    if (!listeners_.empty())
        liba::fatal_error(L"ControlGroup::~ControlGroup()", L"ControlGroup is destroyed, but listeners are not empty");
}

void ControlGroup::on_position(Driver* driver, const GPSPoint& point, const liba::DateTime& time) {
    for (Driver::Listener* l : listeners_) l->on_position(driver, point, time);
}

void ControlGroup::on_state(Driver* driver) {
    for (Driver::Listener* l : listeners_) l->on_state(driver);
}

void ControlGroup::attach(Driver::Listener* listener) { listeners_.push_back(listener); }

void ControlGroup::detach(Driver::Listener* listener) {
    // Removes only the first match, so a listener attached twice stays attached once; a listener
    // never attached is ignored.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

Control::Control(ControlGroup* group) : group_(group) {
    if (group_) group_->attach(this);
}

Control::~Control() {
    if (group_) group_->detach(this);
}

}  // namespace gps
