#pragma once
// The thinned levels 1..9 that a track's level 0 calls for, and the
// comparison of the level files with them. A rebuild writes what the builder
// yields; opening a track and the check tool compare the files with it.
#include <cstdint>
#include <string>

#include "gps/point.h"
#include "gps/storage/append_read_file.h"
#include "gps/storage/level_record.h"

namespace gps {

// The admission distances of levels 0..9 in metres: 0, then 4^(L-1).
const double* level_distances();

// A leading part of the levels known to agree with level 0 (what a seal
// vouches for): the records each level holds in it, and the last point each
// level took there.
struct LevelsStart {
    std::int64_t records[kTrackLevels] = {};
    GPSPoint::Cartesian last[kTrackLevels];
};

// Reads the last points of the leading records[] of each level from the
// files. False when a read fails or the counts are not what a recording
// leaves: every level empty, or every level holding at least one record
// whose point lies in level 0's part and no later than the one below's.
bool levels_start_at(AppendReadFile* const files[kTrackLevels], const std::int64_t records[kTrackLevels],
                     LevelsStart& out);

// Yields, point by point in level-0 order, the records each level takes.
class LevelBuilder {
public:
    // From the start of the track, or going on after start.
    explicit LevelBuilder(const double* distances, const LevelsStart* start = nullptr);

    // Takes level-0 point index (its 32-byte record) and fills out[1..top) with
    // the records of the levels it enters; answers top (1 when it enters none).
    int add(std::int32_t index, const unsigned char* record, LevelRecord out[kTrackLevels]);
    // Records each level holds so far.
    std::int64_t count(int level) const { return counts_[level]; }

private:
    const double* distances_;
    // The last point each level took, as GPSPoint::cartesian gives it.
    GPSPoint::Cartesian last_[kTrackLevels];
    std::int64_t counts_[kTrackLevels] = {};
};

// The point a level-0 record stands for in distance tests: longitude,
// latitude and height as stored.
GPSPoint point_of_record(const unsigned char* record);
// The same position in Earth-centred coordinates, as distances measure it.
GPSPoint::Cartesian cartesian_of_record(const unsigned char* record);

// How one level file compares with what level 0 calls for.
struct LevelVerdict {
    std::int64_t expected = 0;  // records a rebuild gives
    std::int64_t present = 0;   // whole records in the file
    std::int64_t matching = 0;  // leading records equal to the rebuild's
    bool torn = false;          // the size is not a whole number of records
    // The records past the expected ones all index points beyond level 0's
    // end: what a kill between writing the levels and level 0 leaves.
    bool ahead_only = false;

    bool equal() const { return matching == expected && present == expected && !torn; }
    // Equal, or ahead of level 0 only.
    bool agrees() const { return equal() || (matching == expected && !torn && ahead_only); }
};

struct LevelsVerdict {
    std::int64_t points = 0;  // whole level-0 records
    bool level0_torn = false;
    bool readable = true;  // false when a read failed midway
    LevelVerdict level[kTrackLevels];

    bool agrees() const;
    // "level 3 has 12 records where level 0 calls for 11, the first difference at record 7".
    std::string describe(int level) const;
};

// Reads level 0 and every level once, front to back. files[0..9] may hold
// null (a level not open): it compares as an empty file. With start, the
// leading part it names is taken as agreeing and only what follows is read.
LevelsVerdict compare_levels(AppendReadFile* const files[kTrackLevels], const double* distances,
                             const LevelsStart* start = nullptr);

}  // namespace gps
