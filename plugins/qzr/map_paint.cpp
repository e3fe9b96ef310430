// Painting a loaded map into the canvas: layers in file order, then labels.
#include <string>

#include "plugins/qzr/canvas.h"
#include "plugins/qzr/debug_log.h"
#include "plugins/qzr/map.h"

namespace qzr {

namespace {

// The same tan as a layer's default brush_color, so a footprint looks like an unstyled layer.
constexpr COLORREF kFootprintColour = rgb(210, 180, 140);  // the default brush of a layer

}  // namespace

void CVMap::Paint(CVCanvas& canvas, telka_tech::slategfx::paint* painter) {
    // A raster map whose view centre lies on no usable raster layer: only the boxes of the raster
    // layers are filled, and no layer paints itself.
    if (has_raster && !current_raster()) {
        // Off every raster layer: where they lie, filled, and nothing else.
        DebugLog& log = debug_log();
        // One fill colour serves every footprint, since nothing else is drawn in between.
        canvas.set_fill_color(kFootprintColour);
        for (const auto& layer : layers) {
            const CVRasterShape* r = layer->raster.get();
            if (!r || !r->usable()) continue;
            const CVBox& b = r->image_box;
            // The corners go round the box in order, so the quad never crosses itself and the
            // even-odd fill covers the whole box.
            const double corners[4][2] = {
                {b.min_x, b.min_y}, {b.min_x, b.max_y}, {b.max_x, b.max_y}, {b.max_x, b.min_y}};
            PixelPoint quad[4];
            bool placed = true;
            // The loop stops at the first corner the conversion refuses; that footprint is then
            // skipped whole rather than drawn with a corner left at (0, 0).
            for (int i = 0; i < 4 && placed; ++i) {
                double x = 0, y = 0;
                placed = ToScreen(corners[i][0], corners[i][1], &x, &y);
                quad[i] = {saturate_i32(x), saturate_i32(y)};
            }
            if (!placed) continue;
            canvas.fill_polygon(quad, 4);
            // Only footprints that were filled are traced.
            log << "PAINT bounding box = " << b.min_x << " , " << b.min_y << " - " << b.max_x << " , " << b.max_y
                << "\n";
        }
        // PaintLabels returns early in this same case, so no labels appear over the footprints.
        return;
    }
    // Layers paint in file order, so a later layer covers an earlier one where they overlap.
    for (auto& layer : layers) layer->Paint(canvas, painter);
}

void CVMap::PaintLabels(CVCanvas& canvas) {
    if (has_raster && !current_raster()) return;  // only the footprints show
    for (auto& layer : layers) layer->PaintLabels(canvas);
}

// The layer's own pen and brush are set first, so its shapes never inherit the previous layer's
// colours.
void CVLayer::Paint(CVCanvas& canvas, telka_tech::slategfx::paint* painter) {
    canvas.set_pen_color(pen_color);
    canvas.set_fill_color(brush_color);
    // This is the current raster layer's view when there is one, else the projection in force;
    // PaintLabels uses the same, so labels line up with their points.
    CVProjection& projection = map->paint_projection();
    const PixelRect& view = map->view_rect;
    std::vector<PixelPoint>& scratch = map->scratch;
    switch (type) {
        case format::SFT_POINT: {
            const CVIconTable::Entry* entry = icon_entry;
            const uint16_t* pixels = icon_pixels;
            for (const CVPointSet& cell : point_cells) {
                // Whole cells are skipped by their box before any point is converted.
                if (cell.points.empty() || !cell.is_visible(projection, view)) continue;
                for (const auto& p : cell.points) {
                    const PixelPoint at = projection.FixedToPixel(p.at.x, p.at.y);
                    // Icons are drawn at the size stored for them.
                    if (pixels)
                        canvas.draw_icon(pixels, at.x, at.y, entry->width, entry->height);
                    else
                        canvas.draw_circle(at.x, at.y, 0);
                }
            }
            break;
        }
        case format::SFT_POLYLINE:
            for (const CVPolylineSet& cell : line_cells) {
                if (cell.parts.empty() || !cell.is_visible(projection, view)) continue;
                for (const auto& part : cell.parts) part.Paint(canvas, projection, scratch);
            }
            break;
        case format::SFT_POLYGON:
            for (const CVPolygonSet& cell : polygon_cells) {
                // Cells of versions below 3 hold outlines only and draw nothing.
                if (cell.polygons.empty() || !cell.is_visible(projection, view)) continue;
                for (const auto& polygon : cell.polygons) polygon.Paint(canvas, projection, scratch);
                // Version 3 files still draw their polygons here, but not their outlines.
                if (map->version > 3)
                    for (const auto& outline : cell.outlines) outline.Paint(canvas, projection, scratch);
            }
            break;
        case format::SFT_IMAGE:
            debug_log() << "PAINT SFT_IMAGE\n";
            if (image) image->Paint(canvas);
            break;
        case format::SFT_RRE:
            debug_log() << "PAINT SFT_RRE\n";
            // Only the raster layer the view lies on is drawn, at its own view.
            if (raster && raster.get() == map->current_raster()) raster->Paint(painter);
            break;
        default: break;
    }
}

void CVLayer::PaintLabels(CVCanvas& canvas) {
    if (type != format::SFT_POINT) return;
    if (label_attribute < 0 || label_attribute >= static_cast<int32_t>(attributes.types.size())) return;
    // The label starts right of and below the marker, further for an icon than for a dot.
    const int32_t d = icon_pixels ? 8 : 3;
    CVProjection& projection = map->paint_projection();
    std::wstring text;
    for (const CVPointSet& cell : point_cells) {
        if (cell.points.empty() || !cell.is_visible(projection, map->view_rect)) continue;
        for (int32_t i = 0; i < cell.point_count(); ++i) {
            if (!cell.value_text(attributes, i, label_attribute, text) || text.empty()) continue;
            const CVPointSet::Point& p = cell.points[static_cast<size_t>(i)];
            const PixelPoint at = projection.FixedToPixel(p.at.x, p.at.y);
            // The sums are taken in 64 bits before saturating, so a point near the i32 limit
            // cannot overflow. For example, a point at (100, 50) with an icon gives the rect (108,
            // 58)-(1100, 1050).
            plat::Rect rect{saturate_i32(int64_t{at.x} + d), saturate_i32(int64_t{at.y} + d),
                            saturate_i32(int64_t{at.x} + 1000), saturate_i32(int64_t{at.y} + 1000)};
            const int32_t length = static_cast<int32_t>(text.size());
            // The DT_CALCRECT pass fits the rect to the text without drawing; the second pass
            // draws into that fitted rect.
            canvas.draw_text(text.c_str(), length, &rect, plat::DT_CALCRECT | plat::DT_NOCLIP);
            canvas.draw_text(text.c_str(), length, &rect, plat::DT_NOCLIP);
        }
    }
}

}  // namespace qzr
