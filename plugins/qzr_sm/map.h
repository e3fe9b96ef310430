#pragma once
// A qzr map as the Smartphone build keeps it: the vector layers with their
// cells and parts in double-precision degrees, the point attribute values and
// the icon table. Picture and tiled raster layers are read past by the file
// layout and kept as empty layers of their type; they draw nothing here.
//
// A read that fails keeps what came before the failure: the layers read in
// full, the part of the failing layer read so far, and the box of the layers
// read in full. Layers are made as their records begin, so none stand for
// the layers the file declared after the failure.
#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/qzr_format/icon_table.h"
#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_format/point_values.h"
#include "plugins/qzr_sm/projection.h"

namespace qzr_sm {

class CVLayer;
class CVMap;
class CVPainter;

struct GeoPoint {
    double x = 0.0;  // longitude, degrees
    double y = 0.0;  // latitude, degrees
};

struct GeoBox {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};

// A colour as three bytes; a file's fourth colour byte is not kept.
struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The view: (0, 0, width, height).
struct ViewRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CVShape {
public:
    virtual ~CVShape() = default;
    // The screen positions of the box's (min, min) and (max, max) corners
    // against the view; only these two corners count, also when the view is
    // turned.
    bool is_visible(const CVProjection& projection, const ViewRect& view) const;

    CVLayer* layer = nullptr;
    int32_t reserved = 0;
    GeoBox box;
};

// One line part; drawn only when it holds exactly one line (its part count
// is 1) of more than one point.
class CVPolylineShape {
public:
    virtual ~CVPolylineShape() = default;
    virtual void Paint(const CVProjection& projection, CVPainter& painter, Rgb colour) const;
    bool drawable() const { return part_starts.size() == 1 && points.size() > 1; }

    int32_t kind = 0;
    std::vector<uint32_t> part_starts;  // the file's part values, kept and not used
    std::vector<GeoPoint> points;

protected:
    void to_screen(const CVProjection& projection, std::vector<PixelPoint>& out) const;
};

// One ring, filled and outlined in one colour.
class CVPolygonShape : public CVPolylineShape {
public:
    void Paint(const CVProjection& projection, CVPainter& painter, Rgb colour) const override;
};

class CVPolylineSet : public CVShape {
public:
    void Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter, Rgb pen) const;
    std::vector<CVPolylineShape> parts;
};

class CVPolygonSet : public CVShape {
public:
    // The rings in the brush colour, then the outlines in the pen colour; a
    // cell without rings draws nothing (maps before version 3 hold outlines
    // only).
    void Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter, Rgb pen, Rgb brush) const;
    std::vector<CVPolylineShape> outlines;
    int32_t outline_points = 0;
    std::vector<CVPolygonShape> polygons;
    int32_t polygon_points = 0;
};

class CVPointSet : public CVShape {
public:
    struct Point {
        int32_t id = 0;
        double x = 0.0, y = 0.0;
    };
    std::vector<Point> points;
    std::vector<uint8_t> values;  // one packed record per point (format::AttributeLayout)
};

using CVIconTable = qzr::format::IconTable;

class CVLayer {
public:
    void Paint(const CVProjection& projection, const ViewRect& view, CVPainter& painter) const;
    // Point layers only: the label of every point of a visible cell.
    void PaintLabels(const CVProjection& projection, const ViewRect& view, CVPainter& painter) const;

    int32_t type = 0;
    int32_t reserved = 0;
    int32_t nx = 0, ny = 0;
    int32_t label_attribute = -1;
    uint8_t flag = 0;  // version 3: 1 when the file's byte is not 0
    Rgb pen{0, 0, 128};
    Rgb brush{210, 180, 140};
    GeoBox box;
    std::vector<CVPolylineSet> polyline_cells;
    std::vector<CVPolygonSet> polygon_cells;
    std::vector<CVPointSet> point_cells;
    std::unique_ptr<CVIconTable> icons;
    CVMap* map = nullptr;
    int32_t icon_id = 0;
    qzr::format::AttributeLayout attributes;
    // A point layer's icon in the map's icon table, found once when the map
    // has been read (CVMap::resolve_icons); null when it has none.
    const uint16_t* icon_pixels = nullptr;
    const CVIconTable::Entry* icon_entry = nullptr;
};

class CVMap {
public:
    // Reads a map from the reader's position; false when the file fails, with
    // what was read before the failure kept, or when what it holds does not
    // fit in memory, with nothing kept.
    bool Read(qzr::format::Reader& reader);
    // Finds the icon of every point layer in the icon table in force (the
    // last one read). Read does it; a map built by hand calls it before it
    // is painted.
    void resolve_icons();
    // No layers, a zero box and version, no icon table.
    void reset();

    GeoBox box;  // four zeros until a layer below type 1000 was read
    std::vector<std::unique_ptr<CVLayer>> layers;
    const CVIconTable* icon_table = nullptr;  // the last icon layer's table
    int32_t version = 0;
};

}  // namespace qzr_sm
