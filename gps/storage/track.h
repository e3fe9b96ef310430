#pragma once
// Multi-level track files. A track is ten level files N.0 ... N.9 with no
// header: level 0 holds every point as a 32-byte record, level L (1..9) a
// thinned copy whose consecutive points lie at least 4^(L-1) metres apart, as
// 16-byte records {longitude, latitude, level-0 index, index in level L-1}.
// The thinned levels let rendering pick a level with few records.
//
// Crash safety. Appends collect in the level buffers; a full buffer, and a
// flush, write every level's buffer, levels 9 down to 1 before level 0, so
// that a killed program never leaves a level behind the level-0 records it
// indexes. flush() also syncs levels 9..1 before it writes level 0, then
// level 0. flush_behind(), the flush of a recording, writes them all at once
// (a kill then loses nothing it wrote) and leaves the syncs, in the same
// order, to the track's writer thread, so a slow disk never holds up
// recording; after a power cut level 0 may then be ahead of a level, which
// the next opening rebuilds. A flush completes once its syncs are done; the
// track is then sealed (gps/storage/track_seal.h). Opening a track compares
// levels 1..9 with level 0 after what the seal vouches for, which covers
// what a crash can do (all of it without a seal that fits the files);
// opening for recording rebuilds the levels that disagree (a missing file, a
// crash, a copy cut short), so a track whose level 0 is intact draws whole.
// Opening it read-only changes nothing: levels that disagree are then left
// out of drawing, which falls back to level 0. check_levels_whole() compares
// every level whatever the seal says (an export, the check tool's repair).
//
// A track is used from one thread; its writer thread only syncs the level
// files' descriptors and writes the seal, and every operation that cuts,
// closes or seals the files waits for it first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gps/point.h"
#include "gps/storage/append_read_file.h"
#include "gps/storage/level_record.h"
#include "gps/storage/track_render.h"

namespace gps {

class LevelSyncer;
struct LevelsStart;

class Track {
public:
    struct RenderRequest {
        RenderRequest() = default;
        RenderRequest(const GPSPoint& c, double m, double r) : clip(true), centre(c), margin(m), resolution(r) {}
        bool clip = false;
        bool use_range = false;
        GPSPoint centre;
        double margin = 0.0;      // metres: half the view box
        double resolution = 0.0;  // metres: finest spacing worth drawing
        std::int32_t range_from = 0;
        std::int32_t range_to = 0;
    };

    struct RenderVertex {
        std::int32_t parent = 0;
        std::int32_t kind = 0;  // 0 none, 1 starts a run, 2 joined to the one before
        TrackPosition position;
    };

    class LineProcessor {
    public:
        virtual ~LineProcessor() = default;
        virtual void on_line(const TrackPosition& from, const TrackPosition& to) = 0;
    };

    // What the last render did, for benchmarks and tests.
    struct RenderStats {
        int start_level = -1;
        int finest_level = -1;
        int last_level = -1;
        std::uint64_t records_read = 0;
        bool corrupt = false;
    };

    enum class Mode {
        record,     // files created when missing, levels reconciled with level 0
        read_only,  // nothing created, cut or written
    };

    // Opens the ten level files of the base path name.
    explicit Track(const std::wstring& name, Mode mode = Mode::record);
    virtual ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    std::wstring level_file_name(int level) const;
    static int level_buffer_size(int level);
    static int record_size(int level) { return level_record_size(level); }
    const std::wstring& name() const { return name_; }

    // Appends one point; force admits it at every level. False when the disk
    // is (nearly) full, a write failed or the track is read-only.
    virtual bool append(const GPSPoint& point, bool force);
    // Records of the level, buffered ones included (size / 32 for level 0,
    // size / 16 above).
    int count(int level) const {
        const AppendReadFile* f = levels_[static_cast<std::size_t>(level)].get();
        return f ? static_cast<int>(f->size64() >> (level == 0 ? 5 : 4)) : 0;
    }
    bool read_point(int index, GPSPoint& out);
    TrackPosition read_position(int index);
    bool read_level_record(int level, int index, LevelRecord& out);
    bool append_level_record(int level, const LevelRecord& record);
    bool admits(const GPSPoint& point, int level, bool force);
    // Rebuilds levels 1..9 from level 0 (with a mask, only the levels whose
    // bit 1 << L is set). False when a write failed.
    bool rebuild_levels(unsigned mask = 0x3FE);
    // Reads up to n level-0 records from index into out (n x 32 bytes); the count read.
    int read_points_raw(int index, int n, unsigned char* out);
    // Writes every level's buffer, levels 9..1 first, syncs them, then
    // writes and syncs level 0, and seals the track. A flush behind that
    // still runs finishes first. False when a write or sync failed (level 0
    // then waits while a higher level could not be written).
    bool flush();
    // The flush of a recording: writes every level's buffer (levels 9..1,
    // then 0) now and leaves the syncs (9..1, then 0) and the seal to the
    // track's writer thread, behind the one still running. False when a
    // write failed now, or a sync behind failed since the last call (once).
    bool flush_behind();
    // Until the syncs behind are done.
    void wait_for_syncs();
    // Empties every level (the seal goes first).
    void clear();
    void close_files();
    // Opens the files again in the track's mode (reconciled as at construction).
    void open_files();
    bool is_open() const { return levels_[0] != nullptr; }
    bool read_only() const { return mode_ == Mode::read_only; }
    // Whether levels 1..9 agree with level 0 (as found at opening, or after
    // reconciling); false also when a rebuild failed.
    bool levels_agree() const { return levels_agree_; }
    // Compares every level with level 0 from its first record, seal or not
    // (the seal spares an opening only what a crash cannot touch), as an
    // opening without a seal does: in record mode cuts and rebuilds what
    // disagrees, read-only leaves levels that disagree out of drawing.
    // Whether the levels agree afterwards. Costs a read of every level; an
    // export and the check tool's repair call it.
    bool check_levels_whole();
    AppendReadFile* level(int l) { return levels_[static_cast<std::size_t>(l)].get(); }
    double distance(int level) const { return distances_[static_cast<std::size_t>(level)]; }

    int render(RenderRequest request, int quota, LineProcessor* processor);
    const RenderStats& last_render() const { return stats_; }

    // Test hook: free bytes of the folder holding path; empty restores statvfs.
    static void set_free_space_probe(std::function<double(const std::string&)> probe);
    static double free_disk_space(const std::string& folder);

private:
    struct RenderPass;
    void open_level(int level);
    // Compares levels 1..9 with level 0 after the part the seal vouches for
    // (whole: from the first record, whatever the seal); in record mode cuts
    // records ahead of level 0 and rebuilds the levels that disagree.
    void reconcile(bool whole);
    // The part of the levels a seal that fits the files vouches for; false
    // when there is none.
    bool sealed_start(LevelsStart& start);
    // Rebuilds the masked levels from the end of start (null: from the first point).
    bool rebuild_levels_after(unsigned mask, const LevelsStart* start);
    // Seals the track when its levels are as its own appends left them and
    // the seal on disk does not describe them already (after a flush).
    bool sealable(std::int64_t sizes[kTrackLevels]);
    void seal_now();
    // The outcome of the syncs behind that finished.
    void take_sync_outcome();
    // The current sizes become the ones the levels are known to agree at.
    void note_agreed_sizes();
    // Writes every level's buffer (levels 9..1, then 0) without syncing.
    bool write_out_levels();
    // The steps of render: the levels to use (false: nothing to draw), one
    // level's segments near the view, and the lines handed to the processor.
    bool plan_render(RenderPass& pass);
    void scan_render_level(RenderPass& pass, int level);
    int hand_out_lines(RenderPass& pass, int quota, LineProcessor* processor);
    // Drawing straight from level 0 when the levels cannot be trusted.
    int render_level_zero(const RenderRequest& request, int quota, LineProcessor* processor);

    std::wstring name_;
    Mode mode_ = Mode::record;
    bool levels_agree_ = true;
    // Read-only: what the levels held at opening (records ahead of level 0
    // are not drawn).
    std::int64_t agreed_counts_[kTrackLevels] = {};
    std::vector<std::unique_ptr<AppendReadFile>> levels_;
    std::vector<double> distances_;
    std::vector<unsigned char> buffer_;
    RenderStats stats_;
    // The folder the level files are in, for the free-space check.
    std::string folder_;
    // Free bytes of that folder as last asked, less what appends added
    // since; below 1 MiB (or unknown, -1) the file system is asked again.
    double free_estimate_ = -1.0;
    // The vertex lists of the last render, kept for the next one so a
    // render of a few segments allocates nothing.
    std::vector<RenderVertex> render_lists_[2];
    // The stored point of each level's last record (in Earth-centred
    // coordinates, as distances are measured) while the level holds
    // cached_count_[l] records (-1: not known); spares admission a read.
    std::int64_t cached_count_[kTrackLevels];
    GPSPoint::Cartesian cached_last_[kTrackLevels];
    // admits() of a point given in Earth-centred coordinates.
    bool admits_at(const GPSPoint::Cartesian& here, int level, bool force);
    void forget_cached_points();
    bool room_for_point();

    // The seal file, and the level sizes the seal on disk describes (-1: none known).
    std::string seal_path_;
    std::int64_t sealed_size_[kTrackLevels];
    // The sizes at which the levels are known to agree with level 0: as
    // opening, a rebuild, a clear or this track's own appends left them (-1:
    // not known). Levels of other sizes (a write from outside, an append
    // that failed half way) are never sealed.
    std::int64_t agreed_size_[kTrackLevels];
    // The writer thread, from the first flush behind.
    std::unique_ptr<LevelSyncer> syncer_;
    bool sync_behind_failed_ = false;
};

}  // namespace gps
