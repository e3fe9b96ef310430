#pragma once
// The GPS driver's one listener in the program: it takes fixes only while the
// receiver reports a position, passes them through the position filter, and
// fans every accepted fix out to its listeners (the current track, the main
// form, the map panel, the GPS state control, the gadgets) in attach order.
//
// While the current track's storage is not open, filtered fixes wait in the
// filter; the first fix after it opened delivers them all, in order. A fix
// whose latitude or longitude is exactly 0.0 is dropped.
#include "gps/receiver/control_group.h"
#include "gps/receiver/position_filter.h"

class Document;

class ControlGPSGroupFilteredAndTrackLogging : public gps::ControlGroup {
public:
    explicit ControlGPSGroupFilteredAndTrackLogging(Document& document) : document_(document) {}

    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;

    const gps::PositionFilter& filter() const { return filter_; }

private:
    Document& document_;
    gps::PositionFilter filter_;
};
