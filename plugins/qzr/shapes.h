#pragma once
// What the vector layers of a loaded map hold: cells of points, lines and
// polygons, their parts, the per-point attribute values and the icon table.
// Coordinates are fixed-point degrees (x 2^20), converted to view pixels
// through the map's projection when they are painted.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/qzr/projection.h"
#include "plugins/qzr_format/icon_table.h"
#include "plugins/qzr_format/point_values.h"

namespace qzr {

class CVCanvas;

struct FixedPoint {
    int32_t x = 0;  // longitude x 2^20
    int32_t y = 0;  // latitude x 2^20
};

// A finite coordinate in degrees to fixed point, truncated toward zero and
// saturated; false for a value that is not a number or infinite.
bool to_fixed(double degrees, int32_t& out);

struct CVBox {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    // The two corners through the projection, normalised, met with the view;
    // a box that only shares an edge with the view is not visible.
    bool intersects_view(CVProjection& projection, const PixelRect& view) const;
};

class CVShape {
public:
    virtual ~CVShape() = default;
    virtual bool is_visible(CVProjection& projection, const PixelRect& view) const {
        return box.intersects_view(projection, view);
    }
    virtual bool rescale(double) { return true; }

    int32_t reserved = 0;
    CVBox box;
};

// A line, or a ring of a polygon. Only parts of exactly one line or ring
// are drawn; the part values are kept and not used.
class CVPolylineShape {
public:
    // Points to pixels, then move_to the first and line_to each next one.
    void Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>& scratch) const;

    int32_t kind = 0;
    int32_t part_count = 0;
    std::vector<uint32_t> values;
    std::vector<FixedPoint> points;
};

class CVPolygonShape : public CVPolylineShape {
public:
    // The ring filled in the fill colour, no outline.
    void Paint(CVCanvas& canvas, CVProjection& projection, std::vector<PixelPoint>& scratch) const;
};

class CVPolylineSet : public CVShape {
public:
    std::vector<CVPolylineShape> parts;
};

class CVPolygonSet : public CVShape {
public:
    std::vector<CVPolylineShape> outlines;
    std::vector<CVPolygonShape> polygons;
};

// The attributes of a point layer and where each value sits in a point's record.
using AttributeLayout = format::AttributeLayout;

class CVPointSet : public CVShape {
public:
    struct Point {
        int32_t id = 0;
        FixedPoint at;
    };

    int32_t point_count() const { return static_cast<int32_t>(points.size()); }
    // Makes room for every point's values of the layout.
    void reserve_values(const AttributeLayout& layout);
    // Stores one value (its type must be the attribute's); nothing happens for
    // a point or attribute index out of range.
    void set_value(const AttributeLayout& layout, int32_t point, int32_t attribute, int32_t type, const void* bytes);
    // The value of a point as label text: text values up to their first zero
    // (at most 50 units), integers and doubles as decimal text; false for
    // other types or indexes out of range.
    bool value_text(const AttributeLayout& layout, int32_t point, int32_t attribute, std::wstring& out) const;

    std::vector<Point> points;
    std::vector<uint8_t> values;  // point_count records of layout.record_size bytes
};

using CVIconTable = format::IconTable;

}  // namespace qzr
