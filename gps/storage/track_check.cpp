/*
 * Checks a track's level files as they lie on disk: each level file that exists is opened,
 * compare_levels rebuilds levels 1..9 from level 0 and compares the files with the result, and
 * every disagreement becomes a problem while harmless tails and the state of the seal become
 * notes. summary() turns the outcome into one line.
 */
#include "gps/storage/track_check.h"

#include <memory>

#include "base/file.h"
#include "gps/storage/level_record.h"
#include "gps/storage/track_levels.h"
#include "gps/storage/track_seal.h"

namespace gps {

std::string TrackCheck::summary() const {
    if (ok) {
        // Notes are appended only to an ok summary; a bad one lists the problems alone.
        std::string s = "ok: " + std::to_string(levels) + " levels, sizes whole, indexes valid, levels == rebuild";
        for (const std::string& n : notes) s += " (" + n + ")";
        return s;
    }
    std::string s = "bad:";
    for (const std::string& p : problems) s += " " + p + ";";
    return s;
}

TrackCheck check_track(const std::string& name) {
    TrackCheck c;
    std::unique_ptr<AppendReadFile> files[kTrackLevels];
    AppendReadFile* open[kTrackLevels] = {};
    for (int l = 0; l < kTrackLevels; ++l) {
        const std::string path = name + "." + std::to_string(l);
        if (!os::is_regular_file(path)) {
            c.problems.push_back("level " + std::to_string(l) + " missing");
            continue;
        }
        files[l] = std::make_unique<AppendReadFile>(path, level_record_size(l), true);
        if (!files[l]->is_open()) {
            c.problems.push_back("level " + std::to_string(l) + " unreadable");
            continue;
        }
        open[l] = files[l].get();
        ++c.levels;
    }
    // Without level 0 nothing can be compared; ok stays false and problems already names level 0
    // as missing or unreadable.
    if (!open[0]) return c;
    const LevelsVerdict v = compare_levels(open, level_distances());
    c.points = static_cast<int>(v.points);
    if (!v.readable) c.problems.push_back("a read failed");
    if (v.level0_torn)
        c.problems.push_back("level 0 size " + std::to_string(open[0]->size64()) + " is not a whole number of records");
    // Levels that failed to open were reported above. A torn level is reported as torn only, and
    // records past level 0's end are a note, not a problem.
    for (int l = 1; l < kTrackLevels; ++l) {
        if (!open[l]) continue;
        const LevelVerdict& lv = v.level[l];
        if (lv.torn)
            c.problems.push_back("level " + std::to_string(l) + " size " + std::to_string(open[l]->size64()) +
                                 " is not a whole number of records");
        else if (!lv.agrees())
            c.problems.push_back("level " + std::to_string(l) + " differs from a rebuild: " + v.describe(l));
        else if (!lv.equal())
            c.notes.push_back("level " + std::to_string(l) + " holds " + std::to_string(lv.present - lv.expected) +
                              " records past level 0's end, cut when the track is next opened for recording");
    }
    // The comparison above never trusts a seal; what the next opening would
    // make of the one there is noted.
    TrackSeal seal;
    if (read_seal(seal_path(name), seal)) {
        int fds[kTrackLevels];
        std::int64_t sizes[kTrackLevels];
        for (int l = 0; l < kTrackLevels; ++l) {
            // An absent level goes to seal_fits as descriptor -1 and size 0.
            fds[l] = open[l] ? open[l]->descriptor() : -1;
            sizes[l] = open[l] ? open[l]->size64() : 0;
        }
        if (seal_fits(seal, fds, sizes))
            c.notes.push_back("sealed up to point " + std::to_string(seal.size[0] / kPointRecordSize));
        else
            c.notes.push_back("its seal no longer fits the level files; the next opening compares every level");
    }
    // Notes never make the check fail.
    c.ok = c.problems.empty();
    return c;
}

}  // namespace gps
