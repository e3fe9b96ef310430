#pragma once
// The seal of a track: a small file N.seal beside the level files N.0 ..
// N.9, written after a flush whose syncs completed (and so at a clean
// close). It names, for each level, the size the level had then, the file's
// inode, its modification and change times and a hash of the last 4 KiB
// before that size. At that moment the levels agreed with level 0, and the
// files only grow while recording (a clear removes the seal first). A level
// file fits the seal when it is the same file, still ends its sealed part
// with the same bytes, and was either not changed since (both times the
// same) or has grown past the sealed size (what recording after the seal
// leaves, a crash included). When every level fits, the sealed part needs no
// comparison with level 0: opening the track compares only what came after
// it (what a crash can leave inconsistent). A change in place, a file put
// back from elsewhere or cut shorter fits no longer.
//
// The seal is a hint, never an authority over what is read: a missing,
// short, foreign or damaged seal (its own checksum), or one whose levels do
// not match the files, leaves the whole track to be compared as it would be
// without one, and every reader of level records still checks each index
// it follows. Tracks written before seals existed simply have none.
#include <cstdint>
#include <string>

#include "gps/storage/level_record.h"

namespace gps {

struct TrackSeal {
    std::int64_t size[kTrackLevels] = {};  // bytes of each level when sealed
    std::uint64_t inode[kTrackLevels] = {};
    std::int64_t modified[kTrackLevels] = {};  // st_mtim and st_ctim in nanoseconds
    std::int64_t changed[kTrackLevels] = {};
    std::uint64_t tail[kTrackLevels] = {};  // tail_hash of the sealed bytes
};

constexpr int kSealFileSize = 416;

// The seal's file name for the track's base path (narrow, expanded).
std::string seal_path(const std::string& base);

// Hash of the bytes [max(0, end - 4096), end) of the open file fd; false
// when they cannot all be read.
bool tail_hash(int fd, std::int64_t end, std::uint64_t& out);

// The seal of the open level files fds[0..9] at sizes: inodes, times and
// tail hashes; false when a file is missing or cannot be read.
bool make_seal(const int fds[kTrackLevels], const std::int64_t sizes[kTrackLevels], TrackSeal& out);

// Reads a seal; false when there is none or it is not one (size, tag or
// checksum).
bool read_seal(const std::string& path, TrackSeal& out);
// Writes the seal in place (it is one sector: a torn write fails its
// checksum). False when it could not be written.
bool write_seal(const std::string& path, const TrackSeal& seal);
// Seals the level files base.0 .. base.9 as they are, for a writer that
// knows their levels agree and made them durable (an import that renamed
// them into place). False when a file is missing or not of whole records,
// or the seal could not be written.
bool seal_level_files(const std::string& base);
// Removes the seal (before the levels are cut); true when none is left.
bool remove_seal(const std::string& path);

// Whether the seal fits the open files fds[0..9] of the given sizes (see above).
bool seal_fits(const TrackSeal& seal, const int fds[kTrackLevels], const std::int64_t sizes[kTrackLevels]);

}  // namespace gps
