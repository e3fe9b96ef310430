/*
 * Stores a track as level files. Level 0 holds every point's full record, and each higher level
 * holds the points spaced at least distances_[l] apart, each record naming its level-0 point and
 * its parent record in the level below. append decides which levels take a new point and checks
 * buffer room in each before writing any of them. rebuild_levels regenerates levels 1 and up from
 * level 0 by the same spacing rule. render starts at the coarsest level with more than one record
 * and refines level by level, reading only the runs of each finer level under kept segments, until
 * the segment count nears the quota, then hands the segments to a LineProcessor.
 */
#include "gps/track.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/path.h"
#include "gps/storage_log.h"

namespace gps {

namespace {

std::int32_t get_i32(const unsigned char* p)
{
    // Assembles four little-endian bytes unsigned before casting, so a set top bit yields a
    // negative value without shifting into the sign.
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void put_i32(unsigned char* p, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Degrees to the raw record unit, truncated toward zero; values outside the
// 32-bit range wrap (180 degrees is -180).
std::int32_t raw_angle(double degrees)
{
    double v = degrees * kAngleToRecord;
    if (!std::isfinite(v))
        return 0;
    // fmod keeps the sign of the truncated value, and the round trip through int64 and uint32
    // wraps anything beyond 32 bits into range.
    v = std::fmod(std::trunc(v), 4294967296.0);
    std::int64_t i = static_cast<std::int64_t>(v);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
}

// A double extent to an unsigned 32-bit one, saturated.
std::uint32_t raw_extent(double v)
{
    // NaN fails v > 0.0 too, so NaN, zero and negative values all give 0.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

std::function<double(const std::string&)>& free_space_probe()
{
    // When set, this probe replaces the statvfs query in free_disk_space.
    static std::function<double(const std::string&)> probe;
    return probe;
}

// The point of a level-0 record as the rebuild and the admission test see
// it: longitude, latitude and height.
GPSPoint point_of_record(const unsigned char* rec)
{
    GPSPoint p;
    p.longitude = get_i32(rec) * kRecordToAngle;
    p.latitude = get_i32(rec + 4) * kRecordToAngle;
    // Height is stored in hundredths, so a stored 12345 gives 123.45.
    p.height = get_i32(rec + 8) * 0.01;
    return p;
}

}  // namespace

// Four little-endian int32 fields in a fixed order: longitude, latitude, point_index,
// parent_index; decode reads the same order back.
void LevelRecord::encode(unsigned char out[kLevelRecordSize]) const
{
    put_i32(out, longitude);
    put_i32(out + 4, latitude);
    put_i32(out + 8, point_index);
    put_i32(out + 12, parent_index);
}

void LevelRecord::decode(const unsigned char in[kLevelRecordSize])
{
    longitude = get_i32(in);
    latitude = get_i32(in + 4);
    point_index = get_i32(in + 8);
    parent_index = get_i32(in + 12);
}

TrackPosition make_track_position(const GPSPoint& point, std::int32_t index)
{
    return TrackPosition{raw_angle(point.longitude), raw_angle(point.latitude), index};
}

bool segment_near_box(const TrackPosition& a, const TrackPosition& b, const TrackPosition& centre,
                      std::uint32_t half_width, std::uint32_t half_height)
{
    // Subtracts as unsigned so the difference wraps modulo 2^32 instead of overflowing as signed
    // arithmetic.
    auto diff = [](std::int32_t v, std::int32_t c) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(c));
    };
    // |d| as an unsigned 32-bit value (the most negative difference included).
    auto mag = [](std::int32_t d) {
        // For the most negative int32 the result is 2^31, which fits in uint32 though not in
        // int32.
        return d < 0 ? static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
    };
    std::int32_t dxa = diff(a.longitude, centre.longitude), dxb = diff(b.longitude, centre.longitude);
    std::int32_t dya = diff(a.latitude, centre.latitude), dyb = diff(b.latitude, centre.latitude);
    // A segment is dropped only when both ends lie beyond the same side of the box; one that
    // merely passes near a corner can still be kept.
    if (dxa < 0 && dxb < 0 && mag(dxa) > half_width && mag(dxb) > half_width)
        return false;
    if (dxa > 0 && dxb > 0 && mag(dxa) > half_width && mag(dxb) > half_width)
        return false;
    if (dya < 0 && dyb < 0 && mag(dya) > half_height && mag(dyb) > half_height)
        return false;
    if (dya > 0 && dyb > 0 && mag(dya) > half_height && mag(dyb) > half_height)
        return false;
    return true;
}

bool segment_in_range(const TrackPosition& a, const TrackPosition& b, std::int32_t from, std::int32_t to)
{
    // With from 10 and to 20, a segment 5 to 12 is kept, 3 to 10 is dropped, and 20 to 25 is
    // dropped.
    if (a.index <= from && b.index <= from)
        return false;
    if (a.index >= to && b.index >= to)
        return false;
    return true;
}

// ---- Track -------------------------------------------------------------------

void Track::set_free_space_probe(std::function<double(const std::string&)> probe)
{
    free_space_probe() = std::move(probe);
}

double Track::free_disk_space(const std::string& folder)
{
    // A failed statvfs reports 0 bytes, which makes append refuse the point.
    if (free_space_probe())
        return free_space_probe()(folder);
    struct statvfs st;
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return 0.0;
    // f_bavail is the block count free to unprivileged users; f_frsize gives their size in bytes.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

Track::Track(const std::wstring& name) : name_(name), levels_(kTrackLevels)
{
    // Level 0 takes every point; level l from 1 up needs a gap of 4^(l-1) from the last point it
    // kept: 1, 4, 16 and so on.
    distances_.resize(kTrackLevels);
    distances_[0] = 0.0;
    for (int l = 1; l < kTrackLevels; ++l)
        distances_[static_cast<std::size_t>(l)] = std::pow(4.0, l - 1);
    for (int l = 0; l < kTrackLevels; ++l)
        open_level(l);
    storage_log(L"Track::Track {" + name_ + L"}\n");
}

Track::~Track()
{
    storage_log(L"Track::~Track {" + name_ + L"}\n");
    // Closes the levels from the coarsest down, so level 0 is the last to go.
    for (int l = kTrackLevels - 1; l >= 0; --l)
        levels_[static_cast<std::size_t>(l)].reset();
}

std::wstring Track::level_file_name(int level) const
{
    return name_ + L"." + std::to_wstring(level);
}

int Track::level_buffer_size(int level)
{
    // Level 0 buffers 1024 records and each level halves that (level 3: 128), with at least one
    // record however high the level.
    int records = std::max(1024 >> level, 1);
    return records * record_size(level);
}

void Track::open_level(int l)
{
    const std::string path = liba::path_expanded_narrow(level_file_name(l));
    auto file = std::make_unique<AppendReadFile>(path, level_buffer_size(l));
    // A torn tail (a crash mid-write, a copy cut short) would misalign every
    // later record: cut the file back to whole records.
    const std::int64_t rs = record_size(l);
    const std::int64_t tail = file->size64() % rs;
    if (tail != 0) {
        std::int64_t whole = file->size64() - tail;
        storage_log(L"Track: level file '" + level_file_name(l) + L"' has a torn tail of " +
                    std::to_wstring(tail) + L" bytes; truncated to " + std::to_wstring(whole) + L"\n");
        file->truncate(whole);
    }
    levels_[static_cast<std::size_t>(l)] = std::move(file);
}

int Track::count(int level) const
{
    const auto& f = levels_[static_cast<std::size_t>(level)];
    // A level whose file is not open counts as empty.
    if (!f)
        return 0;
    return static_cast<int>(f->size64() / record_size(level));
}

int Track::read_points_raw(int index, int n, unsigned char* out)
{
    AppendReadFile* f = level(0);
    if (!f || index < 0 || n <= 0)
        return 0;
    if (!f->seek64(static_cast<std::int64_t>(index) * kPointRecordSize))
        return 0;
    // The count is clamped to the records that exist: with 10 points, index 8 and n 5, only 2 are
    // read.
    int want = static_cast<int>(std::min<std::int64_t>(n, count(0) - static_cast<std::int64_t>(index)));
    if (want <= 0)
        return 0;
    int got = 0;
    const int bytes = want * kPointRecordSize;
    while (got < bytes) {
        int r = f->read(out + got, bytes - got);
        if (r <= 0)
            break;
        got += r;
    }
    // A short read ends the loop, and only whole records count toward the result.
    return got / kPointRecordSize;
}

bool Track::read_point(int index, GPSPoint& out)
{
    unsigned char rec[kPointRecordSize];
    if (read_points_raw(index, 1, rec) != 1)
        return false;
    out.decode_record(rec);
    return true;
}

TrackPosition Track::read_position(int index)
{
    unsigned char rec[kPointRecordSize];
    TrackPosition p;
    p.index = index;
    // On a failed read the index is still set, but longitude and latitude stay 0.
    if (read_points_raw(index, 1, rec) == 1) {
        p.longitude = get_i32(rec);
        p.latitude = get_i32(rec + 4);
    }
    return p;
}

bool Track::read_level_record(int l, int index, LevelRecord& out)
{
    AppendReadFile* f = level(l);
    if (!f || index < 0 || !f->seek64(static_cast<std::int64_t>(index) * kLevelRecordSize))
        return false;
    unsigned char rec[kLevelRecordSize];
    // A partial record counts as a failure.
    if (f->read(rec, kLevelRecordSize) != kLevelRecordSize)
        return false;
    out.decode(rec);
    return true;
}

bool Track::append_level_record(int l, const LevelRecord& record)
{
    AppendReadFile* f = level(l);
    if (!f)
        return false;
    unsigned char rec[kLevelRecordSize];
    record.encode(rec);
    return f->write(rec, kLevelRecordSize) == kLevelRecordSize;
}

bool Track::admits(const GPSPoint& point, int l, bool force)
{
    // An empty level or an empty level 0 takes the point, so every level receives the first point.
    if (force || count(0) == 0 || count(l) == 0)
        return true;
    int last_index;
    if (l == 0) {
        last_index = count(0) - 1;
    } else {
        LevelRecord r;
        // At higher levels the distance is measured to the level-0 point of the level's last
        // record; if that record cannot be read, the point is admitted.
        if (!read_level_record(l, count(l) - 1, r))
            return true;
        last_index = r.point_index;
    }
    GPSPoint last;
    unsigned char rec[kPointRecordSize];
    if (read_points_raw(last_index, 1, rec) != 1)
        return true;
    last = point_of_record(rec);
    return point.distance(last) >= distances_[static_cast<std::size_t>(l)];
}

bool Track::append(const GPSPoint& point, bool force)
{
    if (!is_open())
        return false;
    std::string folder = liba::path_expanded_narrow(liba::path_directory(name_));
    if (free_disk_space(folder) < 176.0)
        return false;
    const int first = count(0);
    // The levels that take the point. Admission looks only at what is
    // stored already, so it can be settled before anything is written.
    int top = 0;
    // Stops at the first level that refuses, so a point always goes into a run of levels that
    // starts at 0.
    while (top < kTrackLevels && admits(point, top, force))
        ++top;
    // Every one of them must have room in its buffer (a full buffer means
    // the disk refused its last write-out): otherwise write nothing, so a
    // refused point leaves no level changed.
    for (int l = 0; l < top; ++l) {
        AppendReadFile* f = level(l);
        // One flush is tried first; if the buffer is still too full, the point is refused before
        // any level is written.
        if (f->buffered() + record_size(l) > f->capacity()) {
            flush();
            if (f->buffered() + record_size(l) > f->capacity())
                return false;
        }
    }
    for (int l = 0; l < top; ++l) {
        AppendReadFile* f = level(l);
        if (l == 0) {
            // Level 0 is written at the record slot after the last whole record.
            if (!f->seek64(static_cast<std::int64_t>(first) * kPointRecordSize))
                return false;
            unsigned char rec[kPointRecordSize];
            point.encode_record(rec);
            if (f->write(rec, kPointRecordSize) != kPointRecordSize)
                return false;
        } else {
            LevelRecord r;
            r.longitude = raw_angle(point.longitude);
            r.latitude = raw_angle(point.latitude);
            r.point_index = first;
            // Level 1 points to the new level-0 record; a higher level points to the record
            // appended to level l - 1 earlier in this same loop.
            r.parent_index = l == 1 ? first : count(l - 1) - 1;
            if (!append_level_record(l, r))
                return false;
        }
        // A buffer just went to disk: let every level reach it together.
        if (f->buffered() == 0)
            flush();
    }
    return true;
}

bool Track::rebuild_levels()
{
    const int n = count(0);
    if (n == 0 || !is_open())
        return true;
    for (int l = 1; l < kTrackLevels; ++l) {
        // Levels 1 and up are emptied first, and sync stays off while they refill until the flush
        // at the end.
        level(l)->truncate(0);
        level(l)->set_sync(false);
    }
    GPSPoint last[kTrackLevels];
    const int run = 4096;
    if (buffer_.size() < static_cast<std::size_t>(run) * kPointRecordSize)
        buffer_.assign(static_cast<std::size_t>(run) * kPointRecordSize, 0);
    bool ok = true;
    int in_buffer = 0;
    for (int i = 0; i < n && ok; ++i) {
        if (i % run == 0) {
            // Level 0 is read in runs of 4096 points into buffer_, which is grown to fit one run.
            in_buffer = read_points_raw(i, std::min(run, n - i), buffer_.data());
            if (in_buffer <= 0) {
                ok = false;
                break;
            }
        }
        // A run shorter than asked for means level 0 could not be read to its counted end, so the
        // rebuild fails.
        if (i % run >= in_buffer) {
            ok = false;
            break;
        }
        const unsigned char* rec = buffer_.data() + static_cast<std::size_t>(i % run) * kPointRecordSize;
        GPSPoint p = point_of_record(rec);
        for (int l = 1; l < kTrackLevels; ++l) {
            // The first level that finds the point too close to its last kept point stops the
            // climb, as admission does in append; point 0 enters every level.
            if (i > 0 && p.distance(last[l]) < distances_[static_cast<std::size_t>(l)])
                break;
            // Longitude and latitude are copied straight from the stored bytes, so no degree
            // conversion is involved.
            LevelRecord r{get_i32(rec), get_i32(rec + 4), i, l == 1 ? i : count(l - 1) - 1};
            if (!append_level_record(l, r)) {
                ok = false;
                break;
            }
            last[l] = p;
        }
    }
    for (int l = 1; l < kTrackLevels; ++l) {
        // Sync is turned back on and every level is flushed even after a failure, and any failed
        // flush makes the result false.
        level(l)->set_sync(true);
        if (!level(l)->flush())
            ok = false;
    }
    if (!ok)
        storage_log(L"Track::rebuild_levels failed {" + name_ + L"}\n");
    return ok;
}

bool Track::flush()
{
    bool ok = true;
    // Every level is flushed even after one fails.
    for (auto& f : levels_)
        if (f && !f->flush())
            ok = false;
    return ok;
}

void Track::clear()
{
    for (auto& f : levels_)
        if (f)
            f->truncate(0);
}

void Track::close_files()
{
    for (auto& f : levels_)
        f.reset();
}

void Track::open_files()
{
    // Reopening runs open_level again, so a torn tail found now is cut as well.
    for (int l = 0; l < kTrackLevels; ++l) {
        levels_[static_cast<std::size_t>(l)].reset();
        open_level(l);
    }
}

// ---- rendering ---------------------------------------------------------------

int Track::render(RenderRequest request, int quota, LineProcessor* processor)
{
    // Stats are reset first, so every early return leaves them fresh.
    stats_ = RenderStats();
    if (quota <= 0 || processor == nullptr || !is_open())
        return 0;
    const auto started = std::chrono::steady_clock::now();

    std::int64_t counts[kTrackLevels];
    for (int l = 0; l < kTrackLevels; ++l) {
        counts[l] = count(l);
        // Every level must hold at least one record, and level 0 at least two points, or nothing
        // is drawn.
        if (counts[l] == 0)
            return 0;
    }
    if (counts[0] < 2)
        return 0;

    int finest = 1;
    double kx = 0.0;
    const double ky = 107.35123607328933;
    if (request.clip) {
        finest = 9;
        // finest is the lowest level whose next level's spacing is still within the resolution:
        // for resolution 10 the spacings 4 and 16 of levels 2 and 3 give finest 2; without
        // clipping it stays 1.
        for (int l = 1; l <= 8; ++l) {
            if (distances_[static_cast<std::size_t>(l + 1)] > request.resolution) {
                finest = l;
                break;
            }
        }
        // kx grows as 1 / cos(latitude), so the box spans more raw longitude units toward the
        // poles; a non-finite or negative value turns into infinity, which makes the box's half
        // width saturate.
        kx = 11930464.711111112 / (std::cos(request.centre.latitude * 0.017453292519943295) * 111321.37777777777);
        if (!std::isfinite(kx) || kx < 0)
            kx = std::numeric_limits<double>::infinity();
    }
    int start = finest;
    // Starts at the coarsest level with more than one record, or at finest when none has.
    for (int l = 9; l >= finest; --l) {
        if (counts[l] > 1) {
            start = l;
            break;
        }
    }
    stats_.start_level = start;
    stats_.finest_level = finest;

    // The start candidates are plain record indexes 0 .. counts[start]; the extra last one stands
    // for the end of the track.
    std::vector<RenderVertex> cand(static_cast<std::size_t>(counts[start] + 1));
    for (std::size_t i = 0; i < cand.size(); ++i)
        cand[i] = RenderVertex{static_cast<std::int32_t>(i), 2, TrackPosition{}};
    bool cand_has_positions = false;

    const TrackPosition centre = make_track_position(request.centre, 0);
    // The track's final point, added after the last record of each level so the line reaches the
    // end.
    const TrackPosition last = read_position(static_cast<int>(counts[0] - 1));

    std::vector<RenderVertex> out;
    std::int64_t visible = 0;
    int level_now = start;
    for (int L = start;; --L) {
        level_now = L;
        out.clear();
        visible = 0;
        std::int64_t span = 0;
        if (buffer_.size() < 65536)
            buffer_.assign(65536, 0);
        std::int64_t window_start = 0, window_len = 0;
        // Records past the level's end are never read (hostile parents).
        const std::int64_t end =
            std::min<std::int64_t>(static_cast<std::int64_t>(cand.back().parent) + 1, counts[L]) * kLevelRecordSize;
        std::uint32_t hw = 0, hh = 0;
        if (request.clip) {
            // The box half sizes are the level's spacing plus the margin, scaled into raw units.
            hw = raw_extent((distances_[static_cast<std::size_t>(L)] + request.margin) * kx);
            hh = raw_extent((distances_[static_cast<std::size_t>(L)] + request.margin) * ky);
        }
        RenderVertex prev{0, 0, TrackPosition{}};
        std::int64_t u = 0;
        std::int32_t last_seen = 0;
        bool corrupt = false;
        AppendReadFile* file = level(L);
        for (std::size_t l = 0; l + 1 < cand.size() && !corrupt; ++l) {
            // Only candidate pairs whose second vertex ended a drawn segment are refined; hidden
            // spans of the coarser level are skipped.
            if (cand[l + 1].kind != 2)
                continue;
            // After a skip, reading jumps ahead and prev is reset to kind 0, so no segment joins
            // across the gap; u never moves back, so a record shared by adjacent pairs is read
            // once.
            if (u < cand[l].parent) {
                u = cand[l].parent;
                prev = RenderVertex{0, 0, TrackPosition{}};
            }
            const std::int64_t stop = std::min<std::int64_t>(cand[l + 1].parent, counts[L]);
            for (; u <= stop; ++u) {
                RenderVertex cur;
                // One past the level's last record yields the track's final point, unless the last
                // record already is that point; its parent, counts[L - 1], is the same end slot of
                // the level below.
                if (u == counts[L]) {
                    if (last_seen == last.index)
                        continue;
                    cur = RenderVertex{static_cast<std::int32_t>(counts[L - 1]), 2, last};
                    last_seen = last.index;
                } else {
                    const std::int64_t off = u * kLevelRecordSize;
                    // The 64 KiB window is refilled from off whenever the record is not fully
                    // inside it.
                    if (window_len == 0 || off < window_start || off - window_start + kLevelRecordSize > window_len) {
                        std::int64_t want = std::min<std::int64_t>(end - off, static_cast<std::int64_t>(buffer_.size()));
                        window_len = 0;
                        if (want >= kLevelRecordSize && file->seek64(off)) {
                            int got = 0;
                            while (got < want) {
                                int r = file->read(buffer_.data() + got, static_cast<int>(want - got));
                                if (r <= 0)
                                    break;
                                got += r;
                            }
                            window_len = got;
                        }
                        window_start = off;
                        if (window_len < kLevelRecordSize) {
                            window_len = 0;
                            corrupt = true;
                            break;
                        }
                    }
                    LevelRecord r;
                    r.decode(buffer_.data() + (off - window_start));
                    ++stats_.records_read;
                    cur = RenderVertex{r.parent_index, 2, TrackPosition{r.longitude, r.latitude, r.point_index}};
                    last_seen = r.point_index;
                    // A parent outside the level below, or a point outside
                    // level 0, means a damaged file: draw this level, refine no further.
                    if (r.point_index < 0 || r.point_index >= counts[0] || r.parent_index < 0 ||
                        r.parent_index > counts[L - 1])
                        corrupt = true;
                }
                // Kind 0 means there is no previous vertex, kind 1 a vertex whose segment was
                // hidden, and kind 2 the end of a shown segment.
                bool shown = prev.kind != 0;
                if (shown && request.use_range)
                    shown = segment_in_range(prev.position, cur.position, request.range_from, request.range_to);
                if (shown && request.clip)
                    shown = segment_near_box(prev.position, cur.position, centre, hw, hh);
                if (shown) {
                    // A hidden predecessor is pushed first, so each run of shown segments in out
                    // starts with its own kind-1 vertex.
                    if (prev.kind == 1)
                        out.push_back(prev);
                    out.push_back(cur);
                    // span sums the level-0 points the shown segments cover.
                    span += static_cast<std::int64_t>(cur.position.index) - prev.position.index;
                    ++visible;
                    prev = cur;
                } else {
                    prev = cur;
                    prev.kind = 1;
                }
            }
        }
        if (corrupt) {
            stats_.corrupt = true;
            storage_log(L"render: damaged level file '" + level_file_name(L) + L"'\n");
        }
        if (visible == 0) {
            stats_.last_level = L;
            return 0;
        }
        // Refines only when the segments fit in half the quota and average at least two level-0
        // points each: quota 1000, 400 segments over span 3000 goes on to the next level; a
        // damaged level stops the descent.
        if (!corrupt && visible <= quota / 2 && visible <= span / 2 && L > finest) {
            cand.swap(out);
            cand_has_positions = true;
            continue;
        }
        break;
    }
    stats_.last_level = level_now;

    // Too many segments: fall back to the coarser list, or, at the start
    // level (whose candidates carry no positions), to the first quota segments.
    const std::vector<RenderVertex>* result = &out;
    std::size_t limit = out.size();
    // Over quota, the coarser list is used (it passed the half-quota test); at the start level the
    // list is cut after the quota-th segment end instead.
    if (visible > quota) {
        if (cand_has_positions) {
            result = &cand;
            limit = cand.size();
        } else {
            int segs = 0;
            for (std::size_t i = 1; i < out.size(); ++i) {
                if (out[i].kind == 2 && ++segs == quota) {
                    limit = i + 1;
                    break;
                }
            }
        }
    }
    const auto basic = std::chrono::steady_clock::now();
    int handed = 0;
    for (std::size_t i = 0; i + 1 < limit; ++i) {
        // Each kind-2 vertex ends a segment from the vertex before it; kind-1 vertices only start
        // one.
        if ((*result)[i + 1].kind == 2) {
            processor->on_line((*result)[i].position, (*result)[i + 1].position);
            ++handed;
        }
    }
    const auto done = std::chrono::steady_clock::now();
    using ms = std::chrono::milliseconds;
    storage_log(L"render: basic time=" + std::to_wstring(std::chrono::duration_cast<ms>(basic - started).count()) +
                L"\nrender: on_line time=" + std::to_wstring(std::chrono::duration_cast<ms>(done - basic).count()) +
                L"\nrender: quota=" + std::to_wstring(quota) + L" return=" + std::to_wstring(handed) + L"\n");
    // Returns the number of segments handed to the processor.
    return handed;
}

}  // namespace gps
