/*
 * Converts degree coordinates to fixed point, tests shape bounding boxes against the pixel view,
 * paints single-part lines and polygons, and keeps per-point attribute values. Painting projects
 * each fixed point to pixels through the projection and passes them to the canvas. A point set
 * keeps its values in one byte buffer that reserve_values sizes for the current points. The format
 * library stores and formats each value.
 */
#include "plugins/qzr/shapes.h"

#include <algorithm>
#include <cmath>

#include "plugins/qzr/canvas.h"
#include "plugins/qzr_format/map_format.h"
#include "util/utf.h"

namespace qzr {

bool to_fixed(double degrees, int32_t& out) {
    // NaN and infinities are refused before the multiply, so out keeps its old value for them.
    if (!std::isfinite(degrees)) return false;
    out = saturate_i32(degrees * kFixedOne);
    return true;
}

bool CVBox::intersects_view(CVProjection& projection, const PixelRect& view) const {
    const PixelPoint a = projection.GeoToPixel({min_x, min_y});
    const PixelPoint b = projection.GeoToPixel({max_x, max_y});
    // The projection may put either corner left or above, so each side is taken as the min or max
    // of the two. Example: corners at x 50 and 10 with the view 0..40 give left 10 and right 40,
    // which is visible. Equal sides, as with a shared edge, fail the strict test.
    const int32_t left = std::max(std::min(a.x, b.x), view.left);
    const int32_t right = std::min(std::max(a.x, b.x), view.right);
    const int32_t top = std::max(std::min(a.y, b.y), view.top);
    const int32_t bottom = std::min(std::max(a.y, b.y), view.bottom);
    return left < right && top < bottom;
}

void CVPolylineShape::Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>&) const {
    // Empty shapes and shapes of more than one part are skipped without drawing anything.
    if (points.empty() || part_count != 1) return;
    const PixelPoint first = projection.FixedToPixel(points[0].x, points[0].y);
    canvas.move_to(first.x, first.y);
    for (size_t i = 1; i < points.size(); ++i) {
        const PixelPoint p = projection.FixedToPixel(points[i].x, points[i].y);
        canvas.line_to(p.x, p.y, 1);
    }
}

void CVPolygonShape::Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>& scratch) const {
    if (points.empty() || part_count != 1) return;
    // The caller's scratch buffer is reused between calls and sized exactly, so fill_polygon gets
    // only this shape's points.
    scratch.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) scratch[i] = projection.FixedToPixel(points[i].x, points[i].y);
    canvas.fill_polygon(scratch.data(), static_cast<int32_t>(scratch.size()));
}

// Zeroed and sized for the points held now, so the points must be in place first; points added
// later have no room here.
void CVPointSet::reserve_values(const AttributeLayout& layout) { values.assign(layout.bytes_for(points.size()), 0); }

void CVPointSet::set_value(const AttributeLayout& layout, int32_t point, int32_t attribute, int32_t type,
                           const void* bytes) {
    // Points past the last one are ignored here; the format library handles the attribute index
    // and type.
    if (point >= point_count()) return;
    format::store_value(layout, values, point, attribute, type, bytes);
}

bool CVPointSet::value_text(const AttributeLayout& layout, int32_t point, int32_t attribute, std::wstring& out) const {
    // Cleared first, so every false return leaves out empty.
    out.clear();
    std::u16string units;
    if (point >= point_count() || !format::value_label(layout, values, point, attribute, units)) return false;
    // The label comes back as UTF-16 units and is widened for the caller.
    out = util::wide_from_utf16(units);
    return true;
}

}  // namespace qzr
