#pragma once
// Drawing of a track over the map: every visible segment of the track's last
// projection becomes one six-point outline (a band of full width 2w with a
// pointed cap reaching w beyond each end), all outlines are filled together
// by AGG's anti-aliased scanline rasteriser with the non-zero rule, and each
// covered pixel is blended toward the colour through the coverage table
// below. Because the outlines are filled in one pass, a pixel under several
// overlapping segments is blended once.
//
// Coordinates: a track's screen positions are pixels of the map view (its
// top-left corner is (0, 0)). They are clamped to the square +-4096 around
// that corner in view coordinates, so a partial repaint or a map view placed
// anywhere on the form draws the same pixels, only translated.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/core/pixels.h"
#include "skinner/core/canvas.h"

class Track;

namespace map {

struct TrackPoint {
    double x = 0.0;
    double y = 0.0;
};

// The coverage used for blending, for the rasteriser's coverage 0..255
// (larger values count as 255): monotone from 0 to 255, flatter than linear
// at the low end and steeper at the high end.
int track_coverage(int coverage);

// The point moved toward (0, 0) along its ray onto the square with corners
// (-4096, -4096) and (4096, 4096) when it lies on or outside that square.
TrackPoint clamp_track_point(TrackPoint p);

// The outline of one segment of half-width w: (x1 - a, y1 + b), (x2 - a,
// y2 + b), (x2 + b, y2 + a), (x2 + a, y2 - b), (x1 + a, y1 - b),
// (x1 - b, y1 - a) with (a, b) the unit normal and direction times w; a
// segment of length 0 gives a diamond of half-diagonal w. The ends are used
// as given (clamp them first).
std::array<TrackPoint, 6> track_outline(TrackPoint p1, TrackPoint p2, double w);

// One pixel (bytes blue, green, red, alpha from the low byte up) moved toward
// the colour (same layout) by the coverage after the table: each byte
// becomes ((s - d) * c * 255 + d * 65536) >> 16.
uint32_t blend_track_pixel(uint32_t destination, uint32_t colour, int coverage);

// The largest half-width drawn; a skin asking for more gets this.
constexpr double kMaxTrackHalfWidth = 1024.0;

// Collects the outlines of a track and fills them into a pixel buffer.
class TrackRasterizer {
public:
    TrackRasterizer();
    ~TrackRasterizer();
    TrackRasterizer(const TrackRasterizer&) = delete;
    TrackRasterizer& operator=(const TrackRasterizer&) = delete;

    // One segment in view coordinates (clamped here); w is held within
    // 0..kMaxTrackHalfWidth.
    void add_segment(TrackPoint p1, TrackPoint p2, double w);
    int segments() const { return segments_; }

    // Fills every outline added so far, cut to the view 0..view_size, into
    // pixels, whose pixel (0, 0) is the view point -offset (so view point p
    // lands on pixel p + offset), with the colour (red, green, blue), and
    // starts empty again. The pixels may hold any part of the view: the
    // pixels of that part come out the same.
    void fill(const plat::PixelBuffer& pixels, liba::Point offset, liba::Point view_size, const skinner::Color& colour);

private:
    struct Outline;
    std::unique_ptr<Outline> outline_;
    int segments_ = 0;
};

// Draws the track's last projection on the canvas, the map view being the
// rectangle origin..origin + size of the canvas; only what lies inside both
// that rectangle and the canvas's clip changes. w: the half-width in pixels.
// Segments with an end the map could not place are left out.
void draw_track(skinner::Canvas& canvas, liba::Point origin, liba::Point size, const Track& track,
                const skinner::Color& colour, double w);

}  // namespace map
