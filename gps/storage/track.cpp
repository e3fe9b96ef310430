#include "gps/storage/track.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "gps/storage/level_syncer.h"
#include "gps/storage/record_bytes.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track_levels.h"
#include "gps/storage/track_seal.h"

namespace gps {

namespace {

// Degrees to the raw record unit, truncated toward zero; values outside the
// 32-bit range wrap (180 degrees is -180).
std::int32_t raw_angle(double degrees) {
    double v = degrees * kAngleToRecord;
    if (!std::isfinite(v)) return 0;
    v = std::fmod(std::trunc(v), 4294967296.0);
    std::int64_t i = static_cast<std::int64_t>(v);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
}

// A double extent to an unsigned 32-bit one, saturated.
std::uint32_t raw_extent(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

std::function<double(const std::string&)>& free_space_probe() {
    static std::function<double(const std::string&)> probe;
    return probe;
}

std::wstring level_list(unsigned mask) {
    std::wstring s;
    for (int l = 1; l < kTrackLevels; ++l)
        if (mask & (1u << l)) s += (s.empty() ? L"" : L", ") + std::to_wstring(l);
    return s;
}

}  // namespace

void LevelRecord::encode(unsigned char out[kLevelRecordSize]) const {
    put_i32(out, longitude);
    put_i32(out + 4, latitude);
    put_i32(out + 8, point_index);
    put_i32(out + 12, parent_index);
}

void LevelRecord::decode(const unsigned char in[kLevelRecordSize]) {
    longitude = get_i32(in);
    latitude = get_i32(in + 4);
    point_index = get_i32(in + 8);
    parent_index = get_i32(in + 12);
}

TrackPosition make_track_position(const GPSPoint& point, std::int32_t index) {
    return TrackPosition{raw_angle(point.longitude), raw_angle(point.latitude), index};
}

bool segment_near_box(const TrackPosition& a, const TrackPosition& b, const TrackPosition& centre,
                      std::uint32_t half_width, std::uint32_t half_height) {
    auto diff = [](std::int32_t v, std::int32_t c) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(c));
    };
    // |d| as an unsigned 32-bit value (the most negative difference included).
    auto mag = [](std::int32_t d) {
        return d < 0 ? static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
    };
    std::int32_t dxa = diff(a.longitude, centre.longitude), dxb = diff(b.longitude, centre.longitude);
    std::int32_t dya = diff(a.latitude, centre.latitude), dyb = diff(b.latitude, centre.latitude);
    if (dxa < 0 && dxb < 0 && mag(dxa) > half_width && mag(dxb) > half_width) return false;
    if (dxa > 0 && dxb > 0 && mag(dxa) > half_width && mag(dxb) > half_width) return false;
    if (dya < 0 && dyb < 0 && mag(dya) > half_height && mag(dyb) > half_height) return false;
    if (dya > 0 && dyb > 0 && mag(dya) > half_height && mag(dyb) > half_height) return false;
    return true;
}

bool segment_in_range(const TrackPosition& a, const TrackPosition& b, std::int32_t from, std::int32_t to) {
    if (a.index <= from && b.index <= from) return false;
    if (a.index >= to && b.index >= to) return false;
    return true;
}

// ---- Track -------------------------------------------------------------------

void Track::set_free_space_probe(std::function<double(const std::string&)> probe) {
    free_space_probe() = std::move(probe);
}

double Track::free_disk_space(const std::string& folder) {
    if (free_space_probe()) return free_space_probe()(folder);
    return os::free_disk_space(folder.empty() ? std::string(".") : folder);
}

Track::Track(const std::wstring& name, Mode mode)
    : name_(name), mode_(mode), levels_(kTrackLevels), folder_(liba::path_expanded_narrow(liba::path_directory(name))),
      seal_path_(seal_path(liba::path_expanded_narrow(name))) {
    forget_cached_points();
    for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = agreed_size_[l] = -1;
    distances_.assign(level_distances(), level_distances() + kTrackLevels);
    for (int l = 0; l < kTrackLevels; ++l) open_level(l);
    reconcile();
    storage_log(L"Track::Track {" + name_ + L"}\n");
}

Track::~Track() {
    storage_log(L"Track::~Track {" + name_ + L"}\n");
    flush();
    syncer_.reset();
    for (int l = kTrackLevels - 1; l >= 0; --l) levels_[static_cast<std::size_t>(l)].reset();
}

std::wstring Track::level_file_name(int level) const { return name_ + L"." + std::to_wstring(level); }

int Track::level_buffer_size(int level) {
    int records = std::max(1024 >> level, 1);
    return records * record_size(level);
}

void Track::open_level(int l) {
    const std::string path = liba::path_expanded_narrow(level_file_name(l));
    auto file = std::make_unique<AppendReadFile>(path, level_buffer_size(l), read_only());
    // A torn tail of level 0 (a crash mid-write, a copy cut short) would
    // misalign every later record: cut it back to whole records before
    // recording. The higher levels are judged against level 0 afterwards.
    const std::int64_t tail = file->size64() % kPointRecordSize;
    if (l == 0 && tail != 0 && !read_only()) {
        std::int64_t whole = file->size64() - tail;
        storage_log(L"Track: level file '" + level_file_name(l) + L"' has a torn tail of " + std::to_wstring(tail) +
                    L" bytes; truncated to " + std::to_wstring(whole) + L"\n");
        file->truncate(whole);
    }
    levels_[static_cast<std::size_t>(l)] = std::move(file);
}

void Track::reconcile() {
    AppendReadFile* files[kTrackLevels];
    for (int l = 0; l < kTrackLevels; ++l) files[l] = level(l);
    for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = -1;
    LevelsStart start;
    const bool sealed = sealed_start(start);
    const LevelsStart* after = sealed ? &start : nullptr;
    const LevelsVerdict v = compare_levels(files, distances_.data(), after);
    for (int l = 0; l < kTrackLevels; ++l) agreed_counts_[l] = l == 0 ? v.points : v.level[l].expected;
    levels_agree_ = v.agrees();
    if (read_only()) {
        if (!levels_agree_) {
            std::wstring why;
            for (int l = 1; l < kTrackLevels; ++l)
                if (!v.level[l].agrees()) why += L"; " + liba::to_wide(v.describe(l));
            storage_log(L"Track: the levels of '" + name_ + L"' disagree with level 0" + why +
                        L"; drawn from level 0\n");
        }
        return;
    }
    // Records ahead of level 0 (a kill between writing the levels and level
    // 0) are cut; every other disagreement is rebuilt.
    unsigned rebuild = 0;
    for (int l = 1; l < kTrackLevels; ++l) {
        const LevelVerdict& lv = v.level[l];
        if (lv.equal()) continue;
        if (v.readable && lv.agrees()) {
            storage_log(L"Track: level " + std::to_wstring(l) + L" of '" + name_ + L"' holds " +
                        std::to_wstring(lv.present - lv.expected) + L" records past level 0's end; cut\n");
            // Cut, the file no longer fits its seal (its times changed): a new one is due.
            sealed_size_[l] = -1;
            if (!level(l)->truncate(lv.expected * kLevelRecordSize)) rebuild |= 1u << l;
            continue;
        }
        storage_log(L"Track: " + liba::to_wide(v.describe(l)) + L" ('" + name_ + L"')\n");
        rebuild |= 1u << l;
    }
    if (!v.readable) rebuild = 0x3FE;
    levels_agree_ = true;
    if (rebuild != 0) {
        if (v.points == 0) {
            // No level 0: the levels are empty.
            for (int l = 1; l < kTrackLevels; ++l)
                if ((rebuild & (1u << l)) && !level(l)->truncate(0)) levels_agree_ = false;
        } else {
            levels_agree_ = rebuild_levels_after(rebuild, after);
        }
        storage_log(L"Track: rebuilt level" + std::wstring(std::bitset<32>(rebuild).count() > 1 ? L"s " : L" ") +
                    level_list(rebuild) + L" of '" + name_ +
                    (levels_agree_ ? L"' from level 0" : L"'; the rebuild failed") +
                    (sealed && levels_agree_ ? L", after point " + std::to_wstring(start.records[0]) : L"") + L"\n");
    }
    if (levels_agree_) note_agreed_sizes();
}

bool Track::sealed_start(LevelsStart& start) {
    TrackSeal seal;
    if (!read_seal(seal_path_, seal)) return false;
    int fds[kTrackLevels];
    std::int64_t sizes[kTrackLevels], records[kTrackLevels];
    AppendReadFile* files[kTrackLevels];
    for (int l = 0; l < kTrackLevels; ++l) {
        files[l] = level(l);
        fds[l] = files[l] ? files[l]->descriptor() : -1;
        sizes[l] = files[l] ? files[l]->size64() : 0;
        records[l] = seal.size[l] / record_size(l);
    }
    if (!seal_fits(seal, fds, sizes) || !levels_start_at(files, records, start)) {
        storage_log(L"Track: the seal of '" + name_ + L"' does not fit its level files; every level is compared\n");
        return false;
    }
    for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = seal.size[l];
    if (storage_log_wanted())
        storage_log(L"Track: the levels of '" + name_ + L"' are sealed up to point " + std::to_wstring(records[0]) +
                    L" of " + std::to_wstring(count(0)) + L"\n");
    return true;
}

void Track::note_agreed_sizes() {
    for (int l = 0; l < kTrackLevels; ++l) agreed_size_[l] = level(l) ? level(l)->size64() : -1;
}

int Track::read_points_raw(int index, int n, unsigned char* out) {
    AppendReadFile* f = level(0);
    if (!f || index < 0 || n <= 0) return 0;
    if (!f->seek64(static_cast<std::int64_t>(index) * kPointRecordSize)) return 0;
    int want = static_cast<int>(std::min<std::int64_t>(n, count(0) - static_cast<std::int64_t>(index)));
    if (want <= 0) return 0;
    int got = 0;
    const int bytes = want * kPointRecordSize;
    while (got < bytes) {
        int r = f->read(out + got, bytes - got);
        if (r <= 0) break;
        got += r;
    }
    return got / kPointRecordSize;
}

bool Track::read_point(int index, GPSPoint& out) {
    unsigned char rec[kPointRecordSize];
    if (read_points_raw(index, 1, rec) != 1) return false;
    out.decode_record(rec);
    return true;
}

TrackPosition Track::read_position(int index) {
    unsigned char rec[kPointRecordSize];
    TrackPosition p;
    p.index = index;
    if (read_points_raw(index, 1, rec) == 1) {
        p.longitude = get_i32(rec);
        p.latitude = get_i32(rec + 4);
    }
    return p;
}

bool Track::read_level_record(int l, int index, LevelRecord& out) {
    AppendReadFile* f = level(l);
    if (!f || index < 0 || !f->seek64(static_cast<std::int64_t>(index) * kLevelRecordSize)) return false;
    unsigned char rec[kLevelRecordSize];
    if (f->read(rec, kLevelRecordSize) != kLevelRecordSize) return false;
    out.decode(rec);
    return true;
}

bool Track::append_level_record(int l, const LevelRecord& record) {
    AppendReadFile* f = level(l);
    if (!f) return false;
    unsigned char rec[kLevelRecordSize];
    record.encode(rec);
    return f->write(rec, kLevelRecordSize) == kLevelRecordSize;
}

void Track::forget_cached_points() {
    for (int l = 0; l < kTrackLevels; ++l) cached_count_[l] = -1;
}

bool Track::admits(const GPSPoint& point, int l, bool force) { return admits_at(point.cartesian(), l, force); }

bool Track::admits_at(const GPSPoint::Cartesian& here, int l, bool force) {
    if (force || count(0) == 0 || count(l) == 0) return true;
    if (cached_count_[l] != count(l)) {
        // The level's last point, as level 0 stores it.
        int last_index;
        if (l == 0) {
            last_index = count(0) - 1;
        } else {
            LevelRecord r;
            if (!read_level_record(l, count(l) - 1, r)) return true;
            last_index = r.point_index;
        }
        unsigned char rec[kPointRecordSize];
        if (read_points_raw(last_index, 1, rec) != 1) return true;
        cached_count_[l] = count(l);
        cached_last_[l] = cartesian_of_record(rec);
    }
    return GPSPoint::chord(here, cached_last_[l]) >= distances_[static_cast<std::size_t>(l)];
}

// The free space is asked of the file system only while the estimate is
// below 1 MiB, so a recording point costs no system call; near a full disk
// every point asks again and the refusal comes at the exact boundary.
bool Track::room_for_point() {
    constexpr double kAskBelow = 1024.0 * 1024.0;
    if (free_estimate_ < kAskBelow) free_estimate_ = free_disk_space(folder_);
    return free_estimate_ >= 176.0;
}

bool Track::append(const GPSPoint& point, bool force) {
    if (!is_open() || read_only()) return false;
    if (!room_for_point()) return false;
    const int first = count(0);
    // The point as level 0 stores it: admission and the level records use
    // these stored values, so the levels equal a rebuild from level 0.
    unsigned char rec[kPointRecordSize];
    point.encode_record(rec);
    const GPSPoint::Cartesian here = cartesian_of_record(rec);
    // The levels that take the point: level 0 takes every one, each level
    // above only while the one below took it. Admission looks only at what
    // is stored already, so it can be settled before anything is written.
    int top = 1;
    while (top < kTrackLevels && admits_at(here, top, force)) ++top;
    // Every one of them must have room in its buffer (a full buffer that
    // stays full means the disk refused its write-out): otherwise write
    // nothing, so a refused point leaves no level changed.
    auto no_room = [this](int l) { return level(l)->buffered() + record_size(l) > level(l)->capacity(); };
    for (int l = 0; l < top; ++l) {
        if (no_room(l)) {
            write_out_levels();
            if (no_room(l)) return false;
        }
    }
    for (int l = 0; l < top; ++l) {
        AppendReadFile* f = level(l);
        const std::int64_t before = f->size64();
        bool written;
        if (l == 0) {
            written = f->append(rec, kPointRecordSize) == kPointRecordSize;
        } else {
            unsigned char out[kLevelRecordSize];
            LevelRecord{get_i32(rec), get_i32(rec + 4), first, l == 1 ? first : count(l - 1) - 1}.encode(out);
            written = f->append(out, kLevelRecordSize) == kLevelRecordSize;
        }
        if (!written) {
            // The levels written keep the point: they are sealed no more
            // until an opening compares them.
            if (l > 0) agreed_size_[0] = -1;
            return false;
        }
        // A level that agreed before its record agrees after it.
        if (agreed_size_[l] == before) agreed_size_[l] = f->size64();
        cached_count_[l] = count(l);
        cached_last_[l] = here;
        free_estimate_ -= record_size(l);
    }
    // A full buffer goes out with every other level's, once the point is in
    // all of them, so the disk never holds a level behind level 0.
    for (int l = 0; l < top; ++l) {
        if (no_room(l)) {
            write_out_levels();
            break;
        }
    }
    return true;
}

bool Track::rebuild_levels(unsigned mask) { return rebuild_levels_after(mask, nullptr); }

bool Track::rebuild_levels_after(unsigned mask, const LevelsStart* start) {
    const int n = count(0);
    if (n == 0 || !is_open() || read_only()) return n == 0 && !read_only();
    wait_for_syncs();
    mask &= 0x3FE;
    forget_cached_points();
    // Files cut and written again fit their seal no longer: a new one is due.
    for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = -1;
    bool ok = true;
    for (int l = 1; l < kTrackLevels; ++l)
        if ((mask & (1u << l)) && !level(l)->truncate(start ? start->records[l] * kLevelRecordSize : 0)) ok = false;
    const int run = 4096;
    if (buffer_.size() < static_cast<std::size_t>(run) * kPointRecordSize)
        buffer_.assign(static_cast<std::size_t>(run) * kPointRecordSize, 0);
    LevelBuilder builder(distances_.data(), start);
    LevelRecord records[kTrackLevels];
    const int first = start ? static_cast<int>(start->records[0]) : 0;
    int in_buffer = 0, at = 0;  // records in the buffer, from point at
    for (int i = first; i < n && ok; ++i) {
        if (i - at >= in_buffer) {
            at = i;
            in_buffer = read_points_raw(i, std::min(run, n - i), buffer_.data());
            if (in_buffer <= 0) {
                ok = false;
                break;
            }
        }
        const unsigned char* rec = buffer_.data() + static_cast<std::size_t>(i - at) * kPointRecordSize;
        const int top = builder.add(i, rec, records);
        for (int l = 1; l < top && ok; ++l)
            if ((mask & (1u << l)) && !append_level_record(l, records[l])) ok = false;
    }
    // Levels outside the mask are as they were: known to agree only when
    // every level was rebuilt.
    if (ok && mask == 0x3FE) note_agreed_sizes();
    if (!flush()) ok = false;
    if (!ok) storage_log(L"Track::rebuild_levels failed {" + name_ + L"}\n");
    return ok;
}

bool Track::write_out_levels() {
    bool ok = true;
    for (int l = kTrackLevels - 1; l >= 1; --l)
        if (level(l) && !level(l)->write_out()) ok = false;
    // Level 0 waits while a level that indexes it could not be written.
    if (ok && level(0) && !level(0)->write_out()) ok = false;
    return ok;
}

bool Track::flush() {
    if (!is_open() || read_only()) return true;
    wait_for_syncs();
    // Other writers use the disk too: the next point asks it afresh.
    free_estimate_ = -1.0;
    bool ok = true;
    for (int l = kTrackLevels - 1; l >= 1; --l)
        if (level(l) && !level(l)->write_out()) ok = false;
    for (int l = kTrackLevels - 1; l >= 1; --l)
        if (level(l) && !level(l)->sync()) ok = false;
    if (!ok || !level(0)->flush()) return false;
    seal_now();
    return true;
}

bool Track::flush_behind() {
    if (!is_open() || read_only()) return true;
    take_sync_outcome();
    const bool synced_before = !sync_behind_failed_;
    sync_behind_failed_ = false;
    free_estimate_ = -1.0;
    // Written now, in the order a kill may cut: levels 9..1, then level 0.
    if (!write_out_levels()) return false;
    LevelSyncer::Job job;
    bool work = false;
    for (int l = 0; l < kTrackLevels; ++l) {
        if (level(l) && level(l)->take_unsynced()) {
            job.fds[l] = level(l)->descriptor();
            work = true;
        }
    }
    job.seal = sealable(job.seal_sizes);
    if (job.seal) {
        for (int l = 0; l < kTrackLevels; ++l) job.seal_fds[l] = level(l)->descriptor();
        job.seal_path = seal_path_;
        work = true;
    }
    if (work) {
        if (!syncer_) syncer_ = std::make_unique<LevelSyncer>();
        syncer_->submit(job);
    }
    return synced_before;
}

void Track::wait_for_syncs() {
    if (!syncer_) return;
    syncer_->wait_idle();
    take_sync_outcome();
}

void Track::take_sync_outcome() {
    LevelSyncer::Outcome o;
    if (!syncer_ || !syncer_->take_outcome(o)) return;
    for (int l = 0; l < kTrackLevels; ++l) {
        if (!o.failed[l] || !level(l)) continue;
        // Synced again by the next flush.
        level(l)->mark_unsynced();
        level(l)->add_error(L"can't sync file '" + level_file_name(l) + L"'");
        sync_behind_failed_ = true;
    }
    if (o.sealed)
        for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = o.sealed_sizes[l];
}

bool Track::sealable(std::int64_t sizes[kTrackLevels]) {
    if (!levels_agree_) return false;
    bool sealed_already = true;
    for (int l = 0; l < kTrackLevels; ++l) {
        AppendReadFile* f = level(l);
        if (!f || !f->is_open() || f->buffered() != 0) return false;
        sizes[l] = f->size64();
        if (sizes[l] != agreed_size_[l] || sizes[l] % record_size(l) != 0) return false;
        sealed_already = sealed_already && sizes[l] == sealed_size_[l];
    }
    return !sealed_already;
}

void Track::seal_now() {
    std::int64_t sizes[kTrackLevels];
    if (!sealable(sizes)) return;
    int fds[kTrackLevels];
    for (int l = 0; l < kTrackLevels; ++l) fds[l] = level(l)->descriptor();
    TrackSeal seal;
    if (make_seal(fds, sizes, seal) && write_seal(seal_path_, seal)) {
        for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = sizes[l];
    } else {
        storage_log(L"Track: can't seal '" + name_ + L"'; the next opening compares every level\n");
    }
}

void Track::clear() {
    if (read_only()) return;
    wait_for_syncs();
    forget_cached_points();
    // The seal goes before the levels it describes are cut.
    if (!remove_seal(seal_path_)) storage_log(L"Track: can't remove the seal of '" + name_ + L"'\n");
    for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = -1;
    bool ok = true;
    for (auto& f : levels_)
        if (f && !f->truncate(0)) ok = false;
    if (ok) note_agreed_sizes();
}

void Track::close_files() {
    flush();
    for (auto& f : levels_) f.reset();
}

void Track::open_files() {
    wait_for_syncs();
    forget_cached_points();
    free_estimate_ = -1.0;
    for (int l = 0; l < kTrackLevels; ++l) {
        levels_[static_cast<std::size_t>(l)].reset();
        open_level(l);
    }
    reconcile();
}

// ---- rendering ---------------------------------------------------------------

namespace {

// A window over one level file: records are read in runs of the buffer's
// size, and never past end (bytes).
class LevelWindow {
public:
    LevelWindow(AppendReadFile* file, std::vector<unsigned char>& buffer, std::int64_t end)
        : file_(file), buffer_(buffer), end_(end) {}

    // The record at byte offset off; false when the file holds none there.
    bool record_at(std::int64_t off, LevelRecord& out) {
        if (len_ == 0 || off < start_ || off - start_ + kLevelRecordSize > len_) {
            const std::int64_t want = std::min<std::int64_t>(end_ - off, static_cast<std::int64_t>(buffer_.size()));
            len_ = 0;
            if (want >= kLevelRecordSize && file_->seek64(off)) {
                int got = 0;
                while (got < want) {
                    int r = file_->read(buffer_.data() + got, static_cast<int>(want - got));
                    if (r <= 0) break;
                    got += r;
                }
                len_ = got;
            }
            start_ = off;
            if (len_ < kLevelRecordSize) {
                len_ = 0;
                return false;
            }
        }
        out.decode(buffer_.data() + (off - start_));
        return true;
    }

private:
    AppendReadFile* file_;
    std::vector<unsigned char>& buffer_;
    std::int64_t end_;
    std::int64_t start_ = 0;
    std::int64_t len_ = 0;
};

}  // namespace

// The state of one render, shared by its steps: the levels it may use, the
// vertices shown at the coarser level (the candidates refined next) and at
// the level scanned last.
struct Track::RenderPass {
    RenderRequest request;
    std::int64_t counts[kTrackLevels] = {};
    int finest = 1;
    int start = 1;
    double kx = 0.0;  // raw longitude units per metre at the centre's latitude
    TrackPosition centre;
    TrackPosition last;  // the track's last point
    std::vector<RenderVertex> candidates;
    bool candidates_have_positions = false;
    std::vector<RenderVertex> shown;
    std::int64_t visible = 0;  // segments shown at the level scanned last
    std::int64_t span = 0;     // level-0 points they cover
    bool corrupt = false;
};

bool Track::plan_render(RenderPass& p) {
    for (int l = 0; l < kTrackLevels; ++l) {
        p.counts[l] = count(l);
        // A read-only track draws the records that agreed with level 0.
        if (read_only()) p.counts[l] = std::min<std::int64_t>(p.counts[l], agreed_counts_[l]);
        if (p.counts[l] == 0) return false;
    }
    if (p.counts[0] < 2) return false;
    if (p.request.clip) {
        // The finest level whose spacing the resolution still shows.
        p.finest = 9;
        for (int l = 1; l <= 8; ++l) {
            if (distances_[static_cast<std::size_t>(l + 1)] > p.request.resolution) {
                p.finest = l;
                break;
            }
        }
        p.kx = 11930464.711111112 / (std::cos(p.request.centre.latitude * 0.017453292519943295) * 111321.37777777777);
        if (!std::isfinite(p.kx) || p.kx < 0) p.kx = std::numeric_limits<double>::infinity();
    }
    // Start at the coarsest level with a segment.
    p.start = p.finest;
    for (int l = 9; l >= p.finest; --l) {
        if (p.counts[l] > 1) {
            p.start = l;
            break;
        }
    }
    stats_.start_level = p.start;
    stats_.finest_level = p.finest;
    p.candidates.resize(static_cast<std::size_t>(p.counts[p.start] + 1));
    for (std::size_t i = 0; i < p.candidates.size(); ++i)
        p.candidates[i] = RenderVertex{static_cast<std::int32_t>(i), 2, TrackPosition{}};
    p.centre = make_track_position(p.request.centre, 0);
    p.last = read_position(static_cast<int>(p.counts[0] - 1));
    return true;
}

void Track::scan_render_level(RenderPass& p, int L) {
    static constexpr double ky = 107.35123607328933;  // raw latitude units per metre
    p.shown.clear();
    p.visible = 0;
    p.span = 0;
    p.corrupt = false;
    if (buffer_.size() < 65536) buffer_.assign(65536, 0);
    const std::vector<RenderVertex>& cand = p.candidates;
    // Records past the level's end are never read (hostile parents).
    LevelWindow window(
        level(L), buffer_,
        std::min<std::int64_t>(static_cast<std::int64_t>(cand.back().parent) + 1, p.counts[L]) * kLevelRecordSize);
    std::uint32_t hw = 0, hh = 0;
    if (p.request.clip) {
        hw = raw_extent((distances_[static_cast<std::size_t>(L)] + p.request.margin) * p.kx);
        hh = raw_extent((distances_[static_cast<std::size_t>(L)] + p.request.margin) * ky);
    }
    RenderVertex prev{0, 0, TrackPosition{}};
    std::int64_t u = 0;
    std::int32_t last_seen = 0;
    for (std::size_t l = 0; l + 1 < cand.size() && !p.corrupt; ++l) {
        if (cand[l + 1].kind != 2) continue;
        if (u < cand[l].parent) {
            u = cand[l].parent;
            prev = RenderVertex{0, 0, TrackPosition{}};
        }
        const std::int64_t stop = std::min<std::int64_t>(cand[l + 1].parent, p.counts[L]);
        for (; u <= stop; ++u) {
            RenderVertex cur;
            if (u == p.counts[L]) {
                if (last_seen == p.last.index) continue;
                cur = RenderVertex{static_cast<std::int32_t>(p.counts[L - 1]), 2, p.last};
                last_seen = p.last.index;
            } else {
                LevelRecord r;
                if (!window.record_at(u * kLevelRecordSize, r)) {
                    p.corrupt = true;
                    break;
                }
                ++stats_.records_read;
                cur = RenderVertex{r.parent_index, 2, TrackPosition{r.longitude, r.latitude, r.point_index}};
                last_seen = r.point_index;
                // A parent outside the level below, or a point outside
                // level 0, means a damaged file: draw this level, refine no further.
                if (r.point_index < 0 || r.point_index >= p.counts[0] || r.parent_index < 0 ||
                    r.parent_index > p.counts[L - 1])
                    p.corrupt = true;
            }
            bool shown = prev.kind != 0;
            if (shown && p.request.use_range)
                shown = segment_in_range(prev.position, cur.position, p.request.range_from, p.request.range_to);
            if (shown && p.request.clip) shown = segment_near_box(prev.position, cur.position, p.centre, hw, hh);
            if (shown) {
                if (prev.kind == 1) p.shown.push_back(prev);
                p.shown.push_back(cur);
                p.span += static_cast<std::int64_t>(cur.position.index) - prev.position.index;
                ++p.visible;
                prev = cur;
            } else {
                prev = cur;
                prev.kind = 1;
            }
        }
    }
}

int Track::hand_out_lines(RenderPass& p, int quota, LineProcessor* processor) {
    // Too many segments: fall back to the coarser list, or, at the start
    // level (whose candidates carry no positions), to the first quota segments.
    const std::vector<RenderVertex>* result = &p.shown;
    std::size_t limit = p.shown.size();
    if (p.visible > quota) {
        if (p.candidates_have_positions) {
            result = &p.candidates;
            limit = p.candidates.size();
        } else {
            int segs = 0;
            for (std::size_t i = 1; i < p.shown.size(); ++i) {
                if (p.shown[i].kind == 2 && ++segs == quota) {
                    limit = i + 1;
                    break;
                }
            }
        }
    }
    int handed = 0;
    for (std::size_t i = 0; i + 1 < limit; ++i) {
        if ((*result)[i + 1].kind == 2) {
            processor->on_line((*result)[i].position, (*result)[i + 1].position);
            ++handed;
        }
    }
    return handed;
}

int Track::render_level_zero(const RenderRequest& request, int quota, LineProcessor* processor) {
    std::int64_t n = count(0);
    if (read_only()) n = std::min<std::int64_t>(n, agreed_counts_[0]);
    if (n < 2) return 0;
    // Every step-th point, the newest always included, so that at most
    // quota segments come out; with clip set, those far from the view are left out.
    const std::int64_t step = std::max<std::int64_t>(1, (n - 1 + quota - 1) / quota);
    std::uint32_t hw = 0, hh = 0;
    TrackPosition centre;
    if (request.clip) {
        const double spacing = static_cast<double>(step) * distances_[1];
        const double kx =
            11930464.711111112 / (std::cos(request.centre.latitude * 0.017453292519943295) * 111321.37777777777);
        hw = raw_extent((request.margin + spacing) * (std::isfinite(kx) && kx > 0 ? kx : 4294967295.0));
        hh = raw_extent((request.margin + spacing) * 107.35123607328933);
        centre = make_track_position(request.centre, 0);
    }
    int handed = 0;
    TrackPosition prev = read_position(0);
    for (std::int64_t i = step; handed < quota; i += step) {
        if (i > n - 1) i = n - 1;
        const TrackPosition cur = read_position(static_cast<int>(i));
        bool shown = true;
        if (request.use_range) shown = segment_in_range(prev, cur, request.range_from, request.range_to);
        if (shown && request.clip) shown = segment_near_box(prev, cur, centre, hw, hh);
        if (shown) {
            processor->on_line(prev, cur);
            ++handed;
        }
        prev = cur;
        if (i == n - 1) break;
    }
    stats_.last_level = 0;
    storage_log(L"render: from level 0, quota=" + std::to_wstring(quota) + L" return=" + std::to_wstring(handed) +
                L"\n");
    return handed;
}

int Track::render(RenderRequest request, int quota, LineProcessor* processor) {
    stats_ = RenderStats();
    if (quota <= 0 || processor == nullptr || !is_open()) return 0;
    const auto started = std::chrono::steady_clock::now();
    if (!levels_agree_) return render_level_zero(request, quota, processor);
    RenderPass pass;
    pass.request = request;
    pass.candidates.swap(render_lists_[0]);
    pass.shown.swap(render_lists_[1]);
    // The lists go back for the next render (unless they grew large).
    struct KeepLists {
        RenderPass& pass;
        std::vector<RenderVertex>* lists;
        ~KeepLists() {
            constexpr std::size_t kKeep = 1 << 16;
            if (pass.candidates.capacity() <= kKeep) lists[0].swap(pass.candidates);
            if (pass.shown.capacity() <= kKeep) lists[1].swap(pass.shown);
        }
    } keep{pass, render_lists_};
    if (!plan_render(pass)) return 0;
    // From the coarsest level down, while a level shows few segments that
    // each stand for many points.
    int level_now = pass.start;
    for (int L = pass.start;; --L) {
        level_now = L;
        scan_render_level(pass, L);
        if (pass.corrupt) {
            stats_.corrupt = true;
            storage_log(L"render: damaged level file '" + level_file_name(L) + L"'\n");
        }
        if (pass.visible == 0) {
            stats_.last_level = L;
            return 0;
        }
        if (!pass.corrupt && pass.visible <= quota / 2 && pass.visible <= pass.span / 2 && L > pass.finest) {
            pass.candidates.swap(pass.shown);
            pass.candidates_have_positions = true;
            continue;
        }
        break;
    }
    stats_.last_level = level_now;
    if (!storage_log_wanted()) return hand_out_lines(pass, quota, processor);
    const auto basic = std::chrono::steady_clock::now();
    const int handed = hand_out_lines(pass, quota, processor);
    const auto done = std::chrono::steady_clock::now();
    using ms = std::chrono::milliseconds;
    storage_log(L"render: basic time=" + std::to_wstring(std::chrono::duration_cast<ms>(basic - started).count()) +
                L"\nrender: on_line time=" + std::to_wstring(std::chrono::duration_cast<ms>(done - basic).count()) +
                L"\nrender: quota=" + std::to_wstring(quota) + L" return=" + std::to_wstring(handed) + L"\n");
    return handed;
}

}  // namespace gps
