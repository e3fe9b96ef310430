#pragma once
// Drops implausible fixes and outliers before they reach the map, the track
// and the gadgets. Each fix is judged once, when its successor arrives.
#include <deque>

#include "gps/point.h"

namespace gps {

class PositionFilter {
public:
    void push(const GPSPoint& point);
    // The oldest accepted point; false when none waits.
    bool pop(GPSPoint& out);
    bool is_plausible(const GPSPoint& point) const;
    // Whether the older of the two raw points is accepted.
    bool test() const;

    std::size_t pending() const { return accepted_.size(); }

private:
    std::deque<GPSPoint> raw_;
    std::deque<GPSPoint> accepted_;
    GPSPoint last_;
};

}  // namespace gps
