/*
 * Works out what levels 1..9 should hold from level 0 and compares the level files with it.
 * RecordStream reads whole records of one file front to back in 64 KiB runs. LevelBuilder applies
 * the admission distances point by point. compare_levels drives one stream per level alongside the
 * builder, reading a level's records only while that level still matches. levels_start_at recovers
 * the builder's state at the end of a leading part known to agree, so a comparison or build can go
 * on from there.
 */
#include "gps/storage/track_levels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gps/storage/record_bytes.h"

namespace gps {

namespace {

// Whole records of one file, front to back, through a buffer of 64 KiB.
class RecordStream {
public:
    // next_ is a byte offset: the first record to read times the record size.
    RecordStream(AppendReadFile* file, int record_size, std::int64_t first_record = 0)
        : file_(file), size_(record_size), next_(first_record * record_size) {}

    // The next record, or null at the end of the file or when a read fails.
    const unsigned char* next() {
        if (!file_) return nullptr;
        // A refill is needed once the buffer holds no whole record past at_.
        if (at_ + size_ > len_) {
            len_ = 0;
            at_ = 0;
            // Bytes left, rounded down to whole records, so a torn tail is never read: with a size
            // of 100, next_ 64 and 16-byte records, 36 bytes round down to 32.
            const std::int64_t left = (file_->size64() - next_) / size_ * size_;
            // 65536 is a multiple of both 16 and 32, so a full run is exactly 64 KiB.
            const std::int64_t want = std::min<std::int64_t>(left, kBuffer / size_ * size_);
            if (want <= 0 || !file_->seek64(next_)) return nullptr;
            buffer_.resize(kBuffer);
            // Short reads are repeated until want is reached or a read returns nothing.
            while (len_ < want) {
                const int r = file_->read(buffer_.data() + len_, static_cast<int>(want - len_));
                if (r <= 0) break;
                len_ += r;
            }
            next_ += len_;
            // A run that ends early marks the stream failed, so a caller can tell a failed read
            // from the end of the file.
            if (len_ < want) failed_ = true;
            // Fewer bytes than one record means no record to return.
            if (len_ < size_) return nullptr;
        }
        const unsigned char* rec = buffer_.data() + at_;
        at_ += size_;
        return rec;
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::int64_t kBuffer = 65536;
    AppendReadFile* file_;
    std::int64_t size_;
    std::int64_t next_;
    std::vector<unsigned char> buffer_;
    std::int64_t len_ = 0;
    std::int64_t at_ = 0;
    bool failed_ = false;
};

}  // namespace

const double* level_distances() {
    // Level 0 admits every point; level L from 1 up needs 4^(L-1) metres.
    static const double distances[kTrackLevels] = {0, 1, 4, 16, 64, 256, 1024, 4096, 16384, 65536};
    return distances;
}

GPSPoint point_of_record(const unsigned char* rec) {
    GPSPoint p;
    p.longitude = get_i32(rec) * kRecordToAngle;
    p.latitude = get_i32(rec + 4) * kRecordToAngle;
    // Height is stored in hundredths of a metre: 12345 reads as 123.45 m.
    p.height = get_i32(rec + 8) * 0.01;
    return p;
}

GPSPoint::Cartesian cartesian_of_record(const unsigned char* rec) {
    // GPSPoint::cartesian takes latitude first, while the record holds longitude at offset 0 and
    // latitude at offset 4.
    return GPSPoint::cartesian(get_i32(rec + 4) * kRecordToAngle, get_i32(rec) * kRecordToAngle,
                               get_i32(rec + 8) * 0.01);
}

bool levels_start_at(AppendReadFile* const files[kTrackLevels], const std::int64_t records[kTrackLevels],
                     LevelsStart& out) {
    out = LevelsStart();
    const std::int64_t points = records[0];
    bool any = false, all = true;
    for (int l = 0; l < kTrackLevels; ++l) {
        out.records[l] = records[l];
        // A negative count, or a count above zero for a file that is not open, cannot be a start.
        if (records[l] < 0 || (records[l] > 0 && !files[l])) return false;
        any = any || records[l] > 0;
        all = all && records[l] > 0;
    }
    // All levels empty is the start of a track.
    if (!any) return true;
    // A recording puts its first point into every level, so some levels empty and others not
    // cannot happen.
    if (!all) return false;
    // below is the level-0 index of the last record of the level beneath; a higher level's last
    // record may not point past it.
    std::int64_t below = points - 1;
    for (int l = 0; l < kTrackLevels; ++l) {
        std::int64_t index = points - 1;
        if (l > 0) {
            unsigned char rec[kLevelRecordSize];
            if (!files[l]->seek64((records[l] - 1) * kLevelRecordSize) ||
                files[l]->read(rec, kLevelRecordSize) != kLevelRecordSize)
                return false;
            LevelRecord r;
            r.decode(rec);
            index = r.point_index;
            // For example, if level 1's last record indexes point 500, level 2's may index at most
            // 500.
            if (index < 0 || index > below) return false;
        }
        unsigned char point[kPointRecordSize];
        // The last point comes from the level-0 record it indexes, height included, because the
        // builder measures distance from level-0 records.
        if (!files[0]->seek64(index * kPointRecordSize) || files[0]->read(point, kPointRecordSize) != kPointRecordSize)
            return false;
        out.last[l] = cartesian_of_record(point);
        below = index;
    }
    return true;
}

LevelBuilder::LevelBuilder(const double* distances, const LevelsStart* start) : distances_(distances) {
    // Without a start every count is zero, so no last point is compared before one is stored.
    if (!start) return;
    for (int l = 0; l < kTrackLevels; ++l) {
        counts_[l] = start->records[l];
        last_[l] = start->last[l];
    }
}

int LevelBuilder::add(std::int32_t index, const unsigned char* record, LevelRecord out[kTrackLevels]) {
    const GPSPoint::Cartesian p = cartesian_of_record(record);
    ++counts_[0];
    int l = 1;
    // The loop stops at the first level the point fails, so higher levels never take it, and each
    // level's points are a subset of the level below's.
    for (; l < kTrackLevels; ++l) {
        // The first point enters every level.
        if (counts_[l] > 0 && GPSPoint::chord(p, last_[l]) < distances_[l]) break;
        out[l] = LevelRecord{get_i32(record), get_i32(record + 4), index,
                             l == 1 ? index : static_cast<std::int32_t>(counts_[l - 1] - 1)};
        last_[l] = p;
        ++counts_[l];
    }
    // For example, a point taken by levels 1 and 2 but not 3 answers 3.
    return l;
}

bool LevelsVerdict::agrees() const {
    // A read that failed anywhere means no verdict of agreement.
    if (!readable) return false;
    for (int l = 1; l < kTrackLevels; ++l)
        if (!level[l].agrees()) return false;
    return true;
}

std::string LevelsVerdict::describe(int l) const {
    const LevelVerdict& v = level[l];
    std::string s = "level " + std::to_string(l) + " has " + std::to_string(v.present) +
                    " records where level 0 calls for " + std::to_string(v.expected);
    // With no difference inside the shorter length, one list is a leading part of the other.
    if (v.matching < std::min(v.present, v.expected))
        s += ", the first difference at record " + std::to_string(v.matching);
    else if (v.present > v.expected && v.ahead_only)
        s += ", the rest indexing points past level 0's end";
    if (v.torn) s += ", and a torn tail";
    return s;
}

LevelsVerdict compare_levels(AppendReadFile* const files[kTrackLevels], const double* distances,
                             const LevelsStart* start) {
    LevelsVerdict verdict;
    if (files[0]) {
        // A torn level-0 tail is left out of the points compared.
        verdict.points = files[0]->size64() / kPointRecordSize;
        verdict.level0_torn = files[0]->size64() % kPointRecordSize != 0;
    }
    std::vector<RecordStream> streams;
    streams.reserve(kTrackLevels);
    for (int l = 0; l < kTrackLevels; ++l) {
        const std::int64_t first = start ? start->records[l] : 0;
        streams.emplace_back(files[l], level_record_size(l), first);
        if (l > 0) {
            // The leading part named by start counts as both expected and matching.
            verdict.level[l].expected = verdict.level[l].matching = first;
            if (files[l]) {
                // A level that is not open keeps present at 0, so every record it should hold
                // counts as missing.
                verdict.level[l].present = files[l]->size64() / kLevelRecordSize;
                verdict.level[l].torn = files[l]->size64() % kLevelRecordSize != 0;
            }
        }
    }
    LevelBuilder builder(distances, start);
    LevelRecord out[kTrackLevels];
    for (std::int64_t i = start ? start->records[0] : 0; i < verdict.points; ++i) {
        const unsigned char* rec = streams[0].next();
        if (!rec) {
            verdict.readable = false;
            break;
        }
        // The builder goes on from start's counts and last points.
        const int top = builder.add(static_cast<std::int32_t>(i), rec, out);
        for (int l = 1; l < top; ++l) {
            LevelVerdict& v = verdict.level[l];
            // k is the place the rebuild gives this record in level l.
            const std::int64_t k = v.expected++;
            // Once a level differs, the rest of it is not read.
            if (v.matching != k || k >= v.present) continue;
            const unsigned char* have = streams[static_cast<std::size_t>(l)].next();
            if (!have) {
                // Only a failed read, not the end of the file, makes the verdict unreadable.
                if (streams[static_cast<std::size_t>(l)].failed()) verdict.readable = false;
                continue;
            }
            unsigned char want[kLevelRecordSize];
            out[l].encode(want);
            // The records are compared as encoded bytes, so all four fields must be equal.
            if (std::memcmp(have, want, kLevelRecordSize) == 0) ++v.matching;
        }
    }
    // Records past the expected ones: harmless only when they index points
    // that level 0 does not hold yet, in rising order.
    for (int l = 1; l < kTrackLevels; ++l) {
        LevelVerdict& v = verdict.level[l];
        // Only a level whose expected records all match and that holds more is checked for a
        // harmless tail.
        if (v.matching != v.expected || v.present <= v.expected) continue;
        RecordStream extra(files[l], kLevelRecordSize, v.expected);
        // Starting from level 0's last index, the first extra record must index a point beyond it.
        // With 100 points, extra records indexing 100 and 103 pass; one indexing 99 fails.
        std::int64_t last = verdict.points - 1;
        v.ahead_only = true;
        for (std::int64_t k = v.expected; k < v.present && v.ahead_only; ++k) {
            const unsigned char* rec = extra.next();
            LevelRecord r;
            if (rec) r.decode(rec);
            // A record that cannot be read, or an index that does not rise, ends the tail's claim
            // and ends the loop.
            if (!rec || r.point_index <= last) v.ahead_only = false;
            last = r.point_index;
        }
    }
    return verdict;
}

}  // namespace gps
