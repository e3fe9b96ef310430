#pragma once
// Fan-out of GPS data: a group listens to one driver and passes fixes and
// state changes on to every control attached to it, in attach order.
#include <vector>

#include "gps/receiver/nmea.h"

namespace gps {

class ControlGroup : public virtual Driver::Listener {
public:
    ControlGroup() = default;
    ControlGroup(const ControlGroup&) = delete;
    ControlGroup& operator=(const ControlGroup&) = delete;
    // Destroying a group that still has listeners is the fatal report.
    ~ControlGroup() override;

    void on_position(Driver* driver, const GPSPoint& point, const liba::DateTime& time) override;
    void on_state(Driver* driver) override;
    // Raw sentences are not passed on (the default does nothing).
    bool wants_sentences() const override { return false; }

    void attach(Driver::Listener* listener);
    void detach(Driver::Listener* listener);
    const std::vector<Driver::Listener*>& listeners() const { return listeners_; }

private:
    std::vector<Driver::Listener*> listeners_;
};

// Base of everything that wants to hear a group: attaches itself in its
// constructor (unless the group is null) and detaches in its destructor.
class Control : public virtual Driver::Listener {
public:
    explicit Control(ControlGroup* group);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() override;

    void on_position(Driver*, const GPSPoint&, const liba::DateTime&) override {}
    void on_state(Driver*) override {}
    void on_sentence(Driver*, const std::wstring&) override {}

    ControlGroup* group() const { return group_; }

private:
    ControlGroup* group_;
};

}  // namespace gps
