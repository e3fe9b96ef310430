// Reading a map: the format reader walks the file, this sink keeps the
// layers, cells and parts in fixed point and writes the load trace.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "plugins/qzr/debug_log.h"
#include "plugins/qzr/map.h"

namespace qzr {

namespace {

// The closing quote matches the one the callers end their prefix with.
void log_box(DebugLog& log, const char* prefix, const CVBox& b) {
    log << prefix << b.min_x << "," << b.min_y << " - " << b.max_x << "," << b.max_y << "'\n";
}

CVBox box_of(const format::Box& b) { return {b.min_x, b.min_y, b.max_x, b.max_y}; }

// Receives the reader's callbacks in file order. layer_ is the layer being read, polygon_cell_ its
// latest polygon or outline cell, and part_ the part whose points are arriving.
class MapBuilder : public format::MapSink {
public:
    MapBuilder(CVMap& map, format::Reader& reader) : map_(map), reader_(reader), log_(debug_log()) {}

    // Layers are made one by one as their records begin, never ahead for the
    // count the file declares: a count costs nothing until its bytes are read.
    bool on_map(uint32_t version, int32_t layer_count) override {
        map_.version = version;
        map_.layer_count = layer_count;
        // on_map starts the layer list over, so each layer record adds exactly one entry.
        map_.layers.clear();
        log_ << "CVMap::Read 1\n";
        return true;
    }

    void on_layer_start(int) override {
        log_ << "CVMap::Read 1-0\n";
        // layer_ points at the heap object, not at the vector slot, so it stays valid as later
        // layers are added.
        layer_ = map_.layers.emplace_back(std::make_unique<CVLayer>()).get();
        layer_->map = &map_;
        log_ << "CVLayer::Read 0";
    }

    void on_layer_type(int32_t type) override {
        layer_->type = type;
        log_ << "CVLayer::Read 1";
    }

    bool on_vector_header(const format::VectorHeader& h) override {
        layer_->box = box_of(h.box);
        layer_->pen_color = h.pen;
        // Without a brush in the header the layer keeps its default brush colour.
        if (h.has_brush) layer_->brush_color = h.brush;
        layer_->flag = h.flag;
        layer_->reserved = h.reserved;
        layer_->nx = h.nx;
        layer_->ny = h.ny;
        layer_->cell_count = h.cell_count;
        log_ << "CVLayer::Read 5";
        return true;
    }

    void on_payload_start() override {
        log_ << "CVLayer::Read 6";
        // The cell vectors take the declared count here; every later cell, point or part callback
        // indexes them by the cell number it is given.
        const size_t cells = static_cast<size_t>(layer_->cell_count);
        switch (layer_->type) {
            case format::SFT_POINT: layer_->point_cells.resize(cells); break;
            case format::SFT_POLYLINE: layer_->line_cells.resize(cells); break;
            case format::SFT_POLYGON: layer_->polygon_cells.resize(cells); break;
            default: break;
        }
    }

    bool on_point_layer(int32_t icon_id) override {
        layer_->icon_id = icon_id;
        return true;
    }

    bool on_cell(format::CellKind kind, int32_t cell, const format::CellHeader& h) override {
        const size_t c = static_cast<size_t>(cell);
        CVShape* shape = nullptr;
        switch (kind) {
            case format::CellKind::point: shape = &layer_->point_cells[c]; break;
            case format::CellKind::polyline: shape = &layer_->line_cells[c]; break;
            case format::CellKind::polygon:
                polygon_cell_ = &layer_->polygon_cells[c];
                polygon_cell_->polygons.reserve(static_cast<size_t>(h.count));
                shape = polygon_cell_;
                break;
            case format::CellKind::outline:
                // A second record of the same cell replaces its outlines, box and reserved field.
                polygon_cell_ = &layer_->polygon_cells[c];
                polygon_cell_->outlines.clear();
                polygon_cell_->outlines.reserve(static_cast<size_t>(h.count));
                shape = polygon_cell_;
                break;
        }
        shape->box = box_of(h.box);
        shape->reserved = h.reserved;
        // Only a polyline cell reserves parts here; polygon and outline cells reserved theirs
        // above.
        if (kind == format::CellKind::polyline) layer_->line_cells[c].parts.reserve(static_cast<size_t>(h.count));
        return true;
    }

    bool on_points(int32_t cell, const format::PointRecord* points, int32_t count) override {
        CVPointSet& set = layer_->point_cells[static_cast<size_t>(cell)];
        // The set is sized first; a coordinate that to_fixed rejects stops the whole read with the
        // remaining points left at their defaults.
        set.points.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            CVPointSet::Point& p = set.points[static_cast<size_t>(i)];
            p.id = points[i].id;
            if (!to_fixed(points[i].x, p.at.x) || !to_fixed(points[i].y, p.at.y)) return false;
        }
        return true;
    }

    bool on_part(format::CellKind kind, int32_t cell, const format::PartHeader& h,
                 const std::vector<uint32_t>& values) override {
        const size_t c = static_cast<size_t>(cell);
        switch (kind) {
            // part_ points into the newest element; it is valid until the next part of that cell
            // is added, which is when part_ is set again.
            case format::CellKind::polyline: part_ = &layer_->line_cells[c].parts.emplace_back(); break;
            case format::CellKind::polygon: part_ = &layer_->polygon_cells[c].polygons.emplace_back(); break;
            case format::CellKind::outline: part_ = &layer_->polygon_cells[c].outlines.emplace_back(); break;
            case format::CellKind::point: return false;
        }
        part_->kind = h.kind;
        part_->part_count = h.part_count;
        part_->values = values;
        part_->points.reserve(static_cast<size_t>(h.point_count));
        return true;
    }

    bool on_part_points(const double* xy, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) {
            FixedPoint p;
            // xy holds count interleaved x, y pairs, 2 * count doubles in all.
            if (!to_fixed(xy[2 * i], p.x) || !to_fixed(xy[2 * i + 1], p.y)) return false;
            part_->points.push_back(p);
        }
        return true;
    }

    bool on_attributes(int32_t label_attribute, const std::vector<format::Attribute>& attributes) override {
        layer_->label_attribute = label_attribute;
        // Types and names are built in parallel, so index i of each describes attribute i.
        std::vector<int32_t> types;
        types.reserve(attributes.size());
        layer_->attributes.names.clear();
        layer_->attributes.names.reserve(attributes.size());
        for (const auto& a : attributes) {
            types.push_back(a.type);
            layer_->attributes.names.push_back(a.name);
        }
        layer_->attributes.set(types);
        // Each point cell already made is given room for the values of the new layout.
        for (auto& cell : layer_->point_cells) cell.reserve_values(layer_->attributes);
        return true;
    }

    bool on_value(int32_t cell, int32_t point, int32_t attribute, const format::AttributeValue& v) override {
        CVPointSet& set = layer_->point_cells[static_cast<size_t>(cell)];
        // Values of any other type are dropped without failing the read.
        switch (v.type) {
            case format::ATTR_INT: set.set_value(layer_->attributes, point, attribute, v.type, &v.integer); break;
            case format::ATTR_DOUBLE: set.set_value(layer_->attributes, point, attribute, v.type, &v.real); break;
            case format::ATTR_TEXT: set.set_value(layer_->attributes, point, attribute, v.type, v.text.data()); break;
            default: break;
        }
        return true;
    }

    bool on_icons(std::vector<format::IconEntry>& entries, std::vector<uint16_t>& pixels) override {
        auto table = std::make_unique<CVIconTable>();
        table->entries = std::move(entries);
        table->pixels = std::move(pixels);
        layer_->icons = std::move(table);
        // Each icon layer replaces the map's table, so the last one read is the one resolve_icons
        // uses.
        map_.icon_table = layer_->icons.get();
        return true;
    }

    bool on_image(const format::ImageRecord& image, format::Reader& reader) override {
        return layer_->take_image(image, reader);
    }

    // A raster reads on through the reader the builder was made with; an image uses the reader
    // passed with its record.
    bool on_raster(const format::RasterRecord& raster) override { return layer_->take_raster(raster, reader_); }

    void on_layer_end(int, bool ok) override {
        if (!ok) {
            // The layer that failed keeps no counts.
            if (layer_ && layer_->type != format::SFT_POINT && layer_->type != format::SFT_POLYLINE &&
                layer_->type != format::SFT_POLYGON && layer_->type != format::SFT_ICONS &&
                layer_->type != format::SFT_IMAGE && layer_->type != format::SFT_RRE) {
                layer_->cell_count = layer_->reserved = layer_->nx = layer_->ny = 0;
            }
            log_ << "CVMap::Read 1-0 ERROR\n";
            return;
        }
        log_ << "CVMap::Read 1-1\n";
        log_box(log_, "CVMap::Read BOX = '", layer_->box);
        // Only types numbered below SFT_ICONS widen the map box; the first of them seeds it, so an
        // empty initial box never takes part in the min and max.
        if (layer_->type < format::SFT_ICONS) {
            if (!have_box_) {
                map_.box = layer_->box;
                have_box_ = true;
                log_box(log_, "CVMap::Read 1-1 BOX = '", map_.box);
            } else {
                map_.box.min_x = std::min(map_.box.min_x, layer_->box.min_x);
                map_.box.min_y = std::min(map_.box.min_y, layer_->box.min_y);
                map_.box.max_x = std::max(map_.box.max_x, layer_->box.max_x);
                map_.box.max_y = std::max(map_.box.max_y, layer_->box.max_y);
            }
        }
        log_ << "CVMap::Read 1-2\n";
    }

private:
    CVMap& map_;
    format::Reader& reader_;
    DebugLog& log_;
    CVLayer* layer_ = nullptr;
    CVPolygonSet* polygon_cell_ = nullptr;
    CVPolylineShape* part_ = nullptr;
    bool have_box_ = false;
};

}  // namespace

// The map projection is in force until a picture or raster layer replaces it.
CVMap::CVMap() : projection(&map_projection) {}

bool CVMap::Read(format::Reader& reader) {
    DebugLog& log = debug_log();
    log << "CVMap::Read 0\n";
    // Every pointer into old layers is dropped before reading, so a map that was already read
    // starts empty.
    layers.clear();
    icon_table = nullptr;
    projection = &map_projection;
    has_raster = has_raster_or_image = false;
    raster_conversion = nullptr;
    current_raster_layer = -1;
    bool ok = false;
    try {
        MapBuilder builder(*this, reader);
        ok = format::read_map(reader, builder).ok;
        // Icons are looked up only after a successful read, when the final icon table is known.
        if (ok) resolve_icons();
    } catch (const std::bad_alloc&) {
        // A map larger than the memory left fails like any unreadable map,
        // and keeps nothing that points into the layers it made.
        layers.clear();
        icon_table = nullptr;
        projection = &map_projection;
        has_raster = has_raster_or_image = false;
        log << "CVMap::Read out of memory\n";
        return false;
    }
    // A failed read keeps the layers it made; the caller drops the whole map.
    if (!ok) return false;
    log << "CVMap::Read 2\n";
    return true;
}

void CVMap::resolve_icons() {
    std::vector<int32_t> ids;
    for (const auto& layer : layers) {
        // Every layer's icon is cleared first, so no pointer into a replaced table survives, even
        // for a map with no table.
        layer->icon_pixels = nullptr;
        layer->icon_entry = nullptr;
        if (layer->type == format::SFT_POINT) ids.push_back(layer->icon_id);
    }
    if (!icon_table || ids.empty()) return;
    // The lookup is built once over the table and the ids of all point layers, then asked once per
    // point layer; find also sets the entry it found.
    const format::IconLookup icons(*icon_table, std::move(ids));
    for (auto& layer : layers)
        if (layer->type == format::SFT_POINT) layer->icon_pixels = icons.find(layer->icon_id, &layer->icon_entry);
}

bool CVLayer::take_image(const format::ImageRecord& record, format::Reader& reader) {
    auto shape = std::make_unique<CVImageShape>();
    // The shape is read into a temporary, so a failed read leaves the layer and the map's
    // projection as they were.
    if (!shape->Read(record, reader)) return false;
    image = std::move(shape);
    map->has_raster_or_image = true;
    // Each picture that is read replaces the projection, so the last one in file order wins.
    map->projection = &image->georeference;
    return true;
}

bool CVLayer::take_raster(const format::RasterRecord& record, format::Reader& reader) {
    auto shape = std::make_unique<CVRasterShape>();
    if (!shape->Read(record, reader)) return false;
    raster = std::move(shape);
    map->has_raster = map->has_raster_or_image = true;
    // Like take_image, but it also marks the map as a raster map, which switches painting to the
    // raster rules.
    map->projection = &raster->georeference;
    return true;
}

}  // namespace qzr
