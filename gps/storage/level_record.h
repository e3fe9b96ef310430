#pragma once
// The record layout of a track's level files. A track is ten level files
// N.0 ... N.9 with no header: level 0 holds every point as the 32-byte
// record of gps/point.h, levels 1..9 hold 16-byte level records, all
// fields little-endian.
#include <cstdint>

#include "gps/point.h"
#include "gps/storage/record_bytes.h"

namespace gps {

constexpr int kTrackLevels = 10;
constexpr int kLevelRecordSize = 16;

// Bytes of one record of the level.
constexpr int level_record_size(int level) { return level == 0 ? kPointRecordSize : kLevelRecordSize; }

struct LevelRecord {
    std::int32_t longitude = 0;  // degrees x 2^32/360, truncated
    std::int32_t latitude = 0;
    std::int32_t point_index = 0;   // index of the point in level 0
    std::int32_t parent_index = 0;  // index of the point's record in level L-1

    void encode(unsigned char out[kLevelRecordSize]) const {
        put_i32(out, longitude);
        put_i32(out + 4, latitude);
        put_i32(out + 8, point_index);
        put_i32(out + 12, parent_index);
    }
    void decode(const unsigned char in[kLevelRecordSize]) {
        longitude = get_i32(in);
        latitude = get_i32(in + 4);
        point_index = get_i32(in + 8);
        parent_index = get_i32(in + 12);
    }
};

}  // namespace gps
