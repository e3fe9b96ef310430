#include "gps/storage/track.h"

#include <algorithm>
#include <bitset>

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
    reconcile(false);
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

void Track::reconcile(bool whole) {
    AppendReadFile* files[kTrackLevels];
    for (int l = 0; l < kTrackLevels; ++l) files[l] = level(l);
    // An opening learns from the seal what it describes; a whole check
    // keeps what is known of it (a level cut or rebuilt below forgets it).
    if (!whole)
        for (int l = 0; l < kTrackLevels; ++l) sealed_size_[l] = -1;
    LevelsStart start;
    const bool sealed = !whole && sealed_start(start);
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
            for (int l = 1; l < kTrackLevels; ++l) {
                if (!(rebuild & (1u << l))) continue;
                sealed_size_[l] = -1;
                if (!level(l)->truncate(0)) levels_agree_ = false;
            }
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
    reconcile(false);
}

bool Track::check_levels_whole() {
    if (!is_open()) return false;
    // What the buffers hold is compared as well; the syncs behind go on
    // (they change no byte), but a seal may not be written meanwhile.
    wait_for_syncs();
    forget_cached_points();
    reconcile(true);
    return levels_agree_;
}

}  // namespace gps
