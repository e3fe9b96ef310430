#pragma once
// A driver that only answers questions: the state and the sky a test sets.
// Tests hand it with fixes and state changes straight to GPS listeners.
#include <cstdint>
#include <vector>

#include "gps/receiver/nmea.h"

namespace wrtest {

struct StillDriver : gps::Driver {
    gps::DriverState state = gps::POSITION;
    std::vector<gps::Satellite> sky;

    gps::DriverState get_state() const override { return state; }
    uint64_t get_flags() const override { return 0; }
    gps::GPSPoint get_position() const override { return gps::GPSPoint(); }
    const std::vector<gps::Satellite>& get_satellites() const override { return sky; }
};

}  // namespace wrtest
