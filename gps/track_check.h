#pragma once
// Consistency check of a track's level files, read as they lie on disk
// (nothing is changed): whole record sizes, parent and point indexes inside
// their levels, and levels 1..9 equal to a rebuild from level 0.
#include <string>
#include <vector>

namespace gps {

struct TrackCheck {
    bool ok = false;
    int levels = 0;  // level files present
    int points = 0;  // level-0 records
    std::vector<std::string> problems;
    // "ok: 10 levels, sizes whole, indexes valid, levels == rebuild", or the problems.
    std::string summary() const;
};

// name is the track's base path (files name.0 .. name.9).
TrackCheck check_track(const std::string& name);

}  // namespace gps
