/*
 * Turns a track's projected segments into anti-aliased pixels. draw_track picks the segments with
 * both ends on screen, and TrackRasterizer::add_segment clamps each end, builds its six-point
 * outline and stores it in 24.8 fixed point. fill hands all stored outlines to one AGG rasteriser
 * and blends each covered pixel through the coverage table. Drawing goes through a 32-bit snapshot
 * of the canvas's clipped area, written back afterwards, and the rasteriser keeps outlines only
 * until the next fill.
 */
#include "app/map/track_drawing.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/document/track.h"
#include "base/log.h"

namespace map {

namespace {

// The telling rows of the coverage table; the values between them are
// interpolated linearly and rounded, which keeps the table monotone.
struct CoverageRow {
    int coverage;
    int used;
};
constexpr CoverageRow kCoverageRows[] = {{0, 0},     {1, 0},     {2, 1},     {8, 4},    {16, 9},
                                         {32, 19},   {64, 39},   {96, 60},   {128, 85}, {160, 116},
                                         {192, 154}, {224, 202}, {254, 253}, {255, 255}};

// Built at compile time: each pair of adjacent rows is interpolated with round-half-up, (du * dc *
// 2 + span) / (2 * span). For coverage 4, between {2, 1} and {8, 4}: span 6, (3 * 2 * 2 + 6) / 12
// = 1, so used = 2. A row shared by two pairs is written twice with the same value.
struct CoverageTable {
    uint8_t used[256] = {};
    constexpr CoverageTable() {
        for (std::size_t r = 0; r + 1 < std::size(kCoverageRows); ++r) {
            const CoverageRow a = kCoverageRows[r], b = kCoverageRows[r + 1];
            const int span = b.coverage - a.coverage;
            for (int c = a.coverage; c <= b.coverage; ++c)
                used[c] = static_cast<uint8_t>(a.used + ((b.used - a.used) * (c - a.coverage) * 2 + span) / (2 * span));
        }
    }
};
constexpr CoverageTable kCoverage;

constexpr double kClampLimit = 4096.0;

// A coordinate as the rasteriser takes it: 24.8 fixed point.
int subpixel(double v) { return static_cast<int>(std::floor(v * 256.0)); }

}  // namespace

// Input out of range is clamped first, so -5 reads entry 0 and 300 reads entry 255.
int track_coverage(int coverage) { return kCoverage.used[std::clamp(coverage, 0, 255)]; }

TrackPoint clamp_track_point(TrackPoint p) {
    // A point strictly inside is returned as it is; one on the square's edge goes through the
    // scaling below, which leaves it in place.
    if (-kClampLimit < p.x && p.x < kClampLimit && -kClampLimit < p.y && p.y < kClampLimit) return p;
    // The larger coordinate picks the side that is hit and is set to the limit; the other is
    // divided by the same factor to stay on the ray: (8192, 1024) is divided by 2, giving (4096,
    // 512).
    if (std::fabs(p.x) > std::fabs(p.y)) {
        p.y = p.y / (std::fabs(p.x) / kClampLimit);
        p.x = p.x > 0 ? kClampLimit : -kClampLimit;
    } else {
        p.x = p.x / (std::fabs(p.y) / kClampLimit);
        p.y = p.y > 0 ? kClampLimit : -kClampLimit;
    }
    return p;
}

std::array<TrackPoint, 6> track_outline(TrackPoint p1, TrackPoint p2, double w) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A zero-length segment keeps (a, b) = (w, 0), which gives the diamond.
    double a = w, b = 0.0;
    if (len != 0.0) {
        // For p1 (0, 0), p2 (10, 0), w 2: a = 0, b = 2, giving (0, 2), (10, 2), (12, 0), (10, -2),
        // (0, -2), (-2, 0): a band 4 wide with points 2 beyond each end.
        a = dy / len * w;
        b = dx / len * w;
    }
    return {TrackPoint{p1.x - a, p1.y + b}, TrackPoint{p2.x - a, p2.y + b}, TrackPoint{p2.x + b, p2.y + a},
            TrackPoint{p2.x + a, p2.y - b}, TrackPoint{p1.x + a, p1.y - b}, TrackPoint{p1.x - b, p1.y - a}};
}

uint32_t blend_track_pixel(uint32_t destination, uint32_t colour, int coverage) {
    // k is at most 65025, so the sum below equals d * (65536 - k) + s * k, which is never negative
    // and shifts down to 0..255. Coverage 128 (used 85, k 21675) with d 0 and s 200 gives 4335000
    // >> 16 = 66.
    const int k = track_coverage(coverage) * 255;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((destination >> shift) & 0xFFu);
        const int s = static_cast<int>((colour >> shift) & 0xFFu);
        const int v = ((s - d) * k + d * 65536) >> 16;
        out |= static_cast<uint32_t>(v & 0xFF) << shift;
    }
    return out;
}

// The outlines in view coordinates, 24.8 fixed point, six points each.
struct TrackRasterizer::Outline {
    std::vector<int> coordinates;
};

TrackRasterizer::TrackRasterizer() : outline_(std::make_unique<Outline>()) {}

TrackRasterizer::~TrackRasterizer() = default;

void TrackRasterizer::add_segment(TrackPoint p1, TrackPoint p2, double w) {
    // The negated test also turns NaN into 0; an outline of width 0 encloses no area.
    if (!(w > 0.0)) w = 0.0;
    w = std::min(w, kMaxTrackHalfWidth);
    // The ends are clamped before the outline is made, so even at the largest half-width each
    // coordinate stays near 5120 * 256 in 24.8 fixed point, far inside int.
    for (const TrackPoint& p : track_outline(clamp_track_point(p1), clamp_track_point(p2), w)) {
        outline_->coordinates.push_back(subpixel(p.x));
        outline_->coordinates.push_back(subpixel(p.y));
    }
    ++segments_;
}

void TrackRasterizer::fill(const plat::PixelBuffer& pixels, liba::Point offset, liba::Point view_size,
                           const skinner::Color& colour) {
    std::vector<int>& c = outline_->coordinates;
    // Without outlines or pixels nothing is rasterised, but the stored outlines are still dropped
    // below.
    if (!c.empty() && pixels.pixels && pixels.width > 0 && pixels.height > 0) {
        agg::rasterizer_scanline_aa<> rasterizer;
        rasterizer.filling_rule(agg::fill_non_zero);
        // The outlines are cut to the view before the cells are made. The
        // cut rounds where an outline crosses the view's edge, so it is made
        // at the view's edge whatever part of the view the pixels hold: a
        // partial repaint then gets the pixels of a whole one.
        rasterizer.clip_box(offset.x, offset.y, static_cast<double>(offset.x) + view_size.x,
                            static_cast<double>(offset.y) + view_size.y);
        const int ox = offset.x * 256, oy = offset.y * 256;
        // Twelve ints per outline, six x and y pairs; each move_to starts a new closed outline.
        for (std::size_t i = 0; i < c.size(); i += 12) {
            rasterizer.move_to(c[i] + ox, c[i + 1] + oy);
            for (std::size_t k = 2; k < 12; k += 2) rasterizer.line_to(c[i + k] + ox, c[i + k + 1] + oy);
        }
        // The colour is opaque, in the buffer's byte layout, so alpha is blended toward 255 like
        // the other bytes.
        const uint32_t s = 0xFF000000u | (static_cast<uint32_t>(colour.red) << 16) |
                           (static_cast<uint32_t>(colour.green) << 8) | colour.blue;
        agg::scanline_u8 scanline;
        if (rasterizer.rewind_scanlines()) {
            scanline.reset(rasterizer.min_x(), rasterizer.max_x());
            while (rasterizer.sweep_scanline(scanline)) {
                const int y = scanline.y();
                // The clip box spans the whole view and may reach beyond the buffer, so rows and
                // columns outside the buffer are skipped here.
                if (y < 0 || y >= pixels.height) continue;
                uint32_t* row = pixels.row(y);
                auto span = scanline.begin();
                for (unsigned n = scanline.num_spans(); n > 0; --n, ++span) {
                    const int length = span->len < 0 ? -span->len : span->len;
                    for (int i = 0; i < length; ++i) {
                        const int x = span->x + i;
                        if (x < 0 || x >= pixels.width) continue;
                        // A negative length marks a solid span whose single cover value applies to
                        // every pixel of it.
                        const int cover = span->len < 0 ? span->covers[0] : span->covers[i];
                        row[x] = blend_track_pixel(row[x], s, cover);
                    }
                }
            }
        }
    }
    // Cleared in every case, so the next fill starts empty.
    c.clear();
    segments_ = 0;
}

void draw_track(skinner::Canvas& canvas, liba::Point origin, liba::Point size, const Track& track,
                const skinner::Color& colour, double w) {
    const std::vector<Track::Segment>& segments = track.segments();
    const std::map<int, Track::ProjectedPoint>& points = track.projected_points();
    liba::log_stream() << L"Track::draw lines = '" << static_cast<int>(segments.size()) << L"'\n";
    // Returning before push_clip keeps the clip pushes and pops paired.
    if (!canvas.get_impl()) return;
    // The snapshot covers the part of the map view that may change now: the
    // view cut by the canvas's clip (the repaint's rectangle).
    canvas.push_clip(origin, size);
    const plat::Rect area = canvas.get_impl()->clip();
    if (area.width() > 0 && area.height() > 0) {
        TrackRasterizer rasterizer;
        for (const Track::Segment& s : segments) {
            const auto from = points.find(s.from), to = points.find(s.to);
            if (from == points.end() || to == points.end()) continue;
            const Track::ProjectedPoint& a = from->second;
            const Track::ProjectedPoint& b = to->second;
            // A segment with one end off screen is skipped even when the other end is visible.
            if (!a.on_screen || !b.on_screen) continue;
            rasterizer.add_segment(TrackPoint{static_cast<double>(a.x), static_cast<double>(a.y)},
                                   TrackPoint{static_cast<double>(b.x), static_cast<double>(b.y)}, w);
        }
        const liba::Point corner{area.left, area.top};
        skinner::Bitmap32 snapshot(canvas, corner, liba::Point{area.width(), area.height()});
        // The offset maps view pixels into the snapshot: origin (100, 50) with the clip's corner
        // at (120, 60) gives (-20, -10), so view point (20, 10) lands on snapshot pixel (0, 0).
        rasterizer.fill(snapshot.pixels(), liba::Point{origin.x - corner.x, origin.y - corner.y}, size, colour);
        snapshot.blit_to(canvas, corner);
    }
    canvas.pop_clip();
}

}  // namespace map
