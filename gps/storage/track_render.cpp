// The drawing of a track: the segments worth drawing in a view, refined
// from the coarsest level that has a line toward finer levels while the
// budget and the gain in detail allow, and drawing straight from level 0
// when the levels cannot be trusted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"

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

}  // namespace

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
