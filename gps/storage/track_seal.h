#pragma once
// The seal of a track: a small file N.seal beside the level files N.0 ..
// N.9, written after a flush whose syncs completed (and so at a clean
// close). It names, for each level, the size the level had then, the file's
// inode, its modification and change times and a hash of the last 4 KiB
// before that size. At that moment the levels agreed with level 0, and the
// program itself only ever appends to them while recording (a clear removes
// the seal first; a rebuild writes a new one).
//
// What it covers is what a crash can do: lose or tear the tail written after
// the seal, or leave a level ahead of level 0. A level file fits the seal
// when it is the same file, still ends its sealed part with the same bytes,
// and was either not changed since (both times the same) or has grown past
// the sealed size (what recording after the seal leaves, a crash included).
// When every level fits, opening the track compares only what came after
// the sealed part with level 0. A file put back from elsewhere, cut shorter,
// or changed in place without growing fits no longer, and the whole track is
// compared. A record changed in place inside the sealed part of a file that
// has also grown (an edit from outside the program, a failing card) is not
// found by an opening: finding it costs a read of every level, what the
// seal spares a start. It is found where the levels are read whole anyway:
// an export (gps::KMZWriter::add_track_files compares every level and
// rebuilds one that differs before it goes out, through
// gps::Track::check_levels_whole) and `track_tool check`, which never
// trusts a seal (`--repair` rebuilds what it finds, as the export does).
//
// The seal is a hint, never an authority over what is read: a missing,
// short, foreign or damaged seal (its own checksum), or one whose levels do
// not match the files, leaves the whole track to be compared as it would be
// without one, and every reader of level records still checks each index
// it follows, so a level changed under a fitting seal draws wrongly at
// worst. Tracks written before seals existed simply have none.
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
