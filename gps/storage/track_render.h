#pragma once
// What the drawing of a track works with: the raw positions of points and
// the tests that keep a segment (near the view, within an index range).
// The drawing itself is gps::Track::render (gps/storage/track.h), in
// gps/storage/track_render.cpp.
#include <cstdint>

#include "gps/point.h"

namespace gps {

// The raw level-0 position of one point.
struct TrackPosition {
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
    std::int32_t index = 0;
};

TrackPosition make_track_position(const GPSPoint& point, std::int32_t index);
bool segment_near_box(const TrackPosition& a, const TrackPosition& b, const TrackPosition& centre,
                      std::uint32_t half_width, std::uint32_t half_height);
bool segment_in_range(const TrackPosition& a, const TrackPosition& b, std::int32_t from, std::int32_t to);

}  // namespace gps
