// Painting the vector layers: cells tested against the view by two corners
// of their box, parts converted point by point, point layers drawn as icons,
// and the labels of the point layers in a second pass over all layers.
#include <algorithm>
#include <string>

#include "plugins/qzr_sm/map.h"
#include "plugins/qzr_sm/painter.h"
#include "util/utf.h"

namespace qzr_sm {

namespace fmt = qzr::format;

namespace {

// Packs the two degrees as the projection takes them, longitude first.
PixelPoint screen_of(const CVProjection& projection, double x, double y) {
    const double lon_lat[2] = {x, y};
    return projection.to_screen(lon_lat);
}

// Far pixels plus the label offset must not overflow.
int32_t plus(int32_t v, int32_t d) { return v > INT32_MAX - d ? INT32_MAX : v + d; }

}  // namespace

// Taking the min and max on each axis makes the test hold whichever corner lands left or above: in
// a 240 x 320 view, corners at (-50, 400) and (100, -20) overlap it, since -50 < 240, 100 >= 0,
// -20 < 320 and 400 >= 0.
bool CVShape::is_visible(const CVProjection& projection, const ViewRect& view) const {
    const PixelPoint a = screen_of(projection, box.min_x, box.min_y);
    const PixelPoint b = screen_of(projection, box.max_x, box.max_y);
    return std::min(a.x, b.x) < view.right && std::max(a.x, b.x) >= view.left && std::min(a.y, b.y) < view.bottom &&
           std::max(a.y, b.y) >= view.top;
}

// One screen pixel per stored point, in the same order.
void CVPolylineShape::to_screen(const CVProjection& projection, std::vector<PixelPoint>& out) const {
    out.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) out[i] = screen_of(projection, points[i].x, points[i].y);
}

namespace {

// The points as the device context takes them.
std::vector<plat::Point> device_points(const std::vector<PixelPoint>& pixels) {
    std::vector<plat::Point> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) out[i] = plat::Point{pixels[i].x, pixels[i].y};
    return out;
}

}  // namespace

void CVPolylineShape::Paint(const CVProjection& projection, CVPainter& painter, Rgb colour) const {
    if (!drawable()) return;
    std::vector<PixelPoint> pixels;
    to_screen(projection, pixels);
    const std::vector<plat::Point> p = device_points(pixels);
    painter.polyline(p.data(), static_cast<int32_t>(p.size()), colour);
}

void CVPolygonShape::Paint(const CVProjection& projection, CVPainter& painter, Rgb colour) const {
    if (!drawable()) return;
    std::vector<PixelPoint> pixels;
    to_screen(projection, pixels);
    const std::vector<plat::Point> p = device_points(pixels);
    painter.polygon(p.data(), static_cast<int32_t>(p.size()), colour);
}

void CVPolylineSet::Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter, Rgb pen) const {
    // An empty cell skips even the two corner projections of the visibility test.
    if (parts.empty() || !is_visible(projection, view)) return;
    for (const CVPolylineShape& part : parts) part.Paint(projection, painter, pen);
}

void CVPolygonSet::Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter, Rgb pen,
                         Rgb brush) const {
    if (polygons.empty() || !is_visible(projection, view)) return;
    // Fills come first so the outlines drawn after them stay on top.
    for (const CVPolygonShape& part : polygons) part.Paint(projection, painter, brush);
    for (const CVPolylineShape& part : outlines) part.Paint(projection, painter, pen);
}

// Cells are tested one by one, so a layer far out of view still costs one visibility test per
// cell.
void CVLayer::Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter) const {
    switch (type) {
        case fmt::SFT_POINT: {
            // Both icon pointers are set by CVMap::resolve_icons; entry is only read when pixels
            // is set.
            const CVIconTable::Entry* entry = icon_entry;
            const uint16_t* pixels = icon_pixels;
            for (const CVPointSet& cell : point_cells) {
                if (cell.points.empty() || !cell.is_visible(projection, view)) continue;
                for (const CVPointSet::Point& p : cell.points) {
                    const PixelPoint at = screen_of(projection, p.x, p.y);
                    // An icon is drawn at the size stored for it, centred on
                    // the point (16 x 16 is the size maps use).
                    if (pixels)
                        painter.icon(pixels, at.x, at.y, entry->width, entry->height);
                    else
                        painter.point_marker(at.x, at.y, 2.0, pen);
                }
            }
            break;
        }
        case fmt::SFT_POLYLINE:
            // Polyline cells draw in the pen colour only.
            for (const CVPolylineSet& cell : polyline_cells) cell.Paint(projection, view, painter, pen);
            break;
        case fmt::SFT_POLYGON:
            for (const CVPolygonSet& cell : polygon_cells) cell.Paint(projection, view, painter, pen, brush);
            break;
        // Any other layer type draws nothing here.
        default: break;
    }
}

void CVLayer::PaintLabels(const CVProjection& projection, const ViewRect& view, CVPainter& painter) const {
    if (type != fmt::SFT_POINT || label_attribute < 0) return;
    // A layer with a label attribute offsets its labels by 8 pixels on both axes when an icon is
    // drawn, and by 3 otherwise.
    const int32_t d = icon_pixels ? 8 : 3;
    // One buffer is reused across every point; value_label fills it for each.
    std::u16string units;
    for (const CVPointSet& cell : point_cells) {
        if (cell.points.empty() || !cell.is_visible(projection, view)) continue;
        // The index is also the point's slot in the cell's packed values.
        for (size_t i = 0; i < cell.points.size(); ++i) {
            // Points whose value cannot be read or is empty get no label.
            if (!fmt::value_label(attributes, cell.values, static_cast<int32_t>(i), label_attribute, units) ||
                units.empty())
                continue;
            const std::wstring text = util::wide_from_utf16(units);
            const PixelPoint at = screen_of(projection, cell.points[i].x, cell.points[i].y);
            // plus saturates, so a point projected near INT32_MAX stays at INT32_MAX instead of
            // wrapping; font 0 is the smaller font, and alignment 0 centres the text on the
            // shifted x.
            painter.text(text.c_str(), static_cast<int32_t>(text.size()), plus(at.x, d), plus(at.y, d), 0, 0);
        }
    }
}

}  // namespace qzr_sm
