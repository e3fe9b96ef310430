/*
 * Checks a track's level files on disk without changing them. Each level file name.0, name.1 and
 * so on is read whole, counted, and tested for a whole number of records. If level 0 exists, every
 * record above it is decoded to check that its point and parent indexes are in range and strictly
 * rising. Level 0, cut to whole records, is then copied into a scratch folder, a Track is rebuilt
 * from it, and each rebuilt level is compared byte for byte with the one on disk. Every failure
 * adds a line to problems, and ok is true only when none were added.
 */
#include "gps/track_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "gps/track.h"
#include "util/whole_file.h"

namespace gps {

namespace {

// Level files may grow to the track format's largest size.
bool read_all(const std::string& path, std::string& out) {
    // A false answer, for whatever reason read_whole_file gives it, is later reported as the level
    // being missing.
    return util::read_whole_file(path, out, static_cast<std::size_t>(AppendReadFile::max_size));
}

}  // namespace

std::string TrackCheck::summary() const {
    // The ok line reports only the count of levels found. The other parts are fixed text that the
    // checks have already proved.
    if (ok) return "ok: " + std::to_string(levels) + " levels, sizes whole, indexes valid, levels == rebuild";
    std::string s = "bad:";
    // Each problem is followed by ';', for example "bad: level 3 missing; level 5 differs from a
    // rebuild;".
    for (const std::string& p : problems) s += " " + p + ";";
    return s;
}

TrackCheck check_track(const std::string& name) {
    TrackCheck c;
    std::string bytes[kTrackLevels];
    bool present[kTrackLevels] = {};
    for (int l = 0; l < kTrackLevels; ++l) {
        std::string path = name + "." + std::to_string(l);
        present[l] = read_all(path, bytes[l]);
        if (!present[l]) {
            c.problems.push_back("level " + std::to_string(l) + " missing");
            continue;
        }
        ++c.levels;
        const std::size_t rs = static_cast<std::size_t>(Track::record_size(l));
        // A file with leftover bytes is still counted and indexed. For a record size of 16, a
        // 40-byte file holds 2 records and has 8 bytes left over.
        if (bytes[l].size() % rs != 0)
            c.problems.push_back("level " + std::to_string(l) + " size " + std::to_string(bytes[l].size()) +
                                 " is not a whole number of records");
    }
    // Without level 0 nothing can be indexed or rebuilt, so the result holds only the missing and
    // size problems, and ok stays false.
    if (!present[0]) return c;
    // Only whole records count, so trailing partial bytes are ignored.
    c.points = static_cast<int>(bytes[0].size() / kPointRecordSize);
    // Indexes: every record names a level-0 point and its record one level
    // below, both in range and rising.
    for (int l = 1; l < kTrackLevels; ++l) {
        if (!present[l]) continue;
        const std::size_t n = bytes[l].size() / kLevelRecordSize;
        // The level just below uses its own record size; for level 1 that is the level-0 point
        // record.
        const std::size_t below = bytes[l - 1].size() / static_cast<std::size_t>(Track::record_size(l - 1));
        // Starting at -1 lets the first record name index 0. The comparisons below are strict, so
        // two records naming the same index fail.
        long long prev_point = -1, prev_parent = -1;
        for (std::size_t i = 0; i < n; ++i) {
            LevelRecord r;
            r.decode(reinterpret_cast<const unsigned char*>(bytes[l].data()) + i * kLevelRecordSize);
            bool good = r.point_index >= 0 && r.point_index < c.points && r.parent_index >= 0 &&
                        static_cast<std::size_t>(r.parent_index) < below && r.point_index > prev_point &&
                        r.parent_index > prev_parent;
            // Level-1 parents are level-0 points themselves, so the two indexes must be equal.
            if (good && l == 1) good = r.parent_index == r.point_index;
            if (good && l >= 2) {
                LevelRecord p;
                p.decode(reinterpret_cast<const unsigned char*>(bytes[l - 1].data()) +
                         static_cast<std::size_t>(r.parent_index) * kLevelRecordSize);
                // The parent_index < below test above keeps this decode inside the lower level's
                // whole records.
                good = p.point_index == r.point_index;
            }
            if (!good) {
                c.problems.push_back("level " + std::to_string(l) + " record " + std::to_string(i) +
                                     " has bad indexes");
                // Only the first bad record of a level is reported; the higher levels are still
                // checked.
                break;
            }
            prev_point = r.point_index;
            prev_parent = r.parent_index;
        }
    }
    // Rebuild a copy of level 0 in a scratch folder and compare.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wr-track-check-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        c.problems.push_back("no scratch folder for the rebuild");
        return c;
    }
    {
        std::ofstream out(tmpl + "/t.0", std::ios::binary);
        // Only whole records are written, so the rebuild never sees the partial tail that was
        // already reported as a size problem.
        out.write(bytes[0].data(), static_cast<std::streamsize>(bytes[0].size() - bytes[0].size() % kPointRecordSize));
    }
    {
        // The inner block ends the copy's life before its rebuilt files are read back.
        Track copy(liba::to_wide(tmpl + "/t"));
        copy.rebuild_levels();
    }
    for (int l = 1; l < kTrackLevels; ++l) {
        std::string rebuilt;
        // The read result is ignored: a level the rebuild did not write leaves rebuilt empty, and
        // it is compared as empty.
        read_all(tmpl + "/t." + std::to_string(l), rebuilt);
        // Levels missing on disk are skipped here because they have already been reported.
        if (present[l] && rebuilt != bytes[l])
            c.problems.push_back("level " + std::to_string(l) + " differs from a rebuild");
    }
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing and from counting as a problem.
    std::filesystem::remove_all(tmpl, ec);
    c.ok = c.problems.empty();
    return c;
}

}  // namespace gps
