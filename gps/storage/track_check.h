#pragma once
// Consistency check of a track's level files, read as they lie on disk
// (nothing is changed, nothing is written elsewhere): whole record sizes and
// levels 1..9 equal to a rebuild from level 0 (so every index is valid).
//
// Records of a higher level that index points past level 0's end are what a
// kill between writing the levels and level 0 leaves; the next opening for
// recording cuts them, so the check notes them but counts the track as
// consistent.
#include <string>
#include <vector>

namespace gps {

struct TrackCheck {
    bool ok = false;
    int levels = 0;  // level files present
    int points = 0;  // level-0 records
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    // "ok: 10 levels, sizes whole, indexes valid, levels == rebuild" (and the
    // notes in brackets), or the problems.
    std::string summary() const;
};

// name is the track's base path as the system spells it (files name.0 .. name.9).
TrackCheck check_track(const std::string& name);

}  // namespace gps
