// Reading a map: the shared format reader walks the file with every check and
// version gate, and this sink keeps what the Smartphone build draws, in
// double-precision degrees.
#include <new>
#include <utility>
#include <vector>

#include "plugins/qzr_sm/map.h"

namespace qzr_sm {

namespace fmt = qzr::format;

namespace {

GeoBox box_of(const fmt::Box& b) { return {b.min_x, b.min_y, b.max_x, b.max_y}; }

// Byte 0 of the file's colour is red, byte 1 green, byte 2 blue: 0x00804020 gives red 0x20, green
// 0x40, blue 0x80.
Rgb rgb_of(uint32_t colour) {
    return Rgb{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
               static_cast<uint8_t>((colour >> 16) & 0xFF)};
}

// Used only to decide whether a failed layer keeps its grid fields.
bool known_type(int32_t type) {
    return type == fmt::SFT_POINT || type == fmt::SFT_POLYLINE || type == fmt::SFT_POLYGON || type == fmt::SFT_ICONS ||
           type == fmt::SFT_IMAGE || type == fmt::SFT_RRE;
}

class MapBuilder : public fmt::MapSink {
public:
    explicit MapBuilder(CVMap& map) : map_(map) {}

    // Layers are made one by one as their records begin, never ahead for the
    // count the file declares: a count costs nothing until its bytes are read.
    bool on_map(uint32_t version, int32_t) override {
        map_.version = static_cast<int32_t>(version);
        return true;
    }

    void on_layer_start(int) override {
        // The layer is owned through unique_ptr, so layer_ stays valid as the vector grows; it
        // receives every callback until the next layer starts.
        layer_ = map_.layers.emplace_back(std::make_unique<CVLayer>()).get();
        layer_->map = &map_;
        // A layer whose records hold no vector header thus gets no cells in on_payload_start.
        cell_count_ = 0;
    }

    void on_layer_type(int32_t type) override { layer_->type = type; }

    bool on_vector_header(const fmt::VectorHeader& h) override {
        layer_->box = box_of(h.box);
        layer_->pen = rgb_of(h.pen);
        // Without a brush in the header the layer keeps its default brush.
        if (h.has_brush) layer_->brush = rgb_of(h.brush);
        layer_->flag = h.flag != 0 ? 1 : 0;
        layer_->reserved = h.reserved;
        layer_->nx = h.nx;
        layer_->ny = h.ny;
        cell_count_ = static_cast<size_t>(h.cell_count);
        return true;
    }

    void on_payload_start() override {
        // Only the vector of the layer's own type gets cells; the other two stay empty, and any
        // other type gets none.
        switch (layer_->type) {
            case fmt::SFT_POINT: layer_->point_cells.resize(cell_count_); break;
            case fmt::SFT_POLYLINE: layer_->polyline_cells.resize(cell_count_); break;
            case fmt::SFT_POLYGON: layer_->polygon_cells.resize(cell_count_); break;
            default: break;
        }
    }

    bool on_point_layer(int32_t icon_id) override {
        layer_->icon_id = icon_id;
        return true;
    }

    bool on_cell(fmt::CellKind kind, int32_t cell, const fmt::CellHeader& h) override {
        // cell indexes the vector sized in on_payload_start, so it must be below that count.
        const size_t c = static_cast<size_t>(cell);
        const size_t count = static_cast<size_t>(h.count);
        CVShape* shape = nullptr;
        switch (kind) {
            case fmt::CellKind::point: shape = &layer_->point_cells[c]; break;
            case fmt::CellKind::polyline:
                shape = &layer_->polyline_cells[c];
                // Reserving the declared count keeps the emplace_backs in on_part from
                // reallocating up to that count.
                layer_->polyline_cells[c].parts.reserve(count);
                break;
            case fmt::CellKind::polygon: {
                CVPolygonSet& set = layer_->polygon_cells[c];
                set.polygon_points = 0;
                set.polygons.reserve(count);
                shape = &set;
                break;
            }
            case fmt::CellKind::outline: {
                // The outline record of a cell replaces its box and reserved field.
                CVPolygonSet& set = layer_->polygon_cells[c];
                set.outlines.clear();
                set.outline_points = 0;
                set.outlines.reserve(count);
                shape = &set;
                break;
            }
        }
        // Each of the four kinds sets shape, so it is not null here.
        shape->layer = layer_;
        shape->box = box_of(h.box);
        shape->reserved = h.reserved;
        return true;
    }

    bool on_points(int32_t cell, const fmt::PointRecord* points, int32_t count) override {
        CVPointSet& set = layer_->point_cells[static_cast<size_t>(cell)];
        set.points.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            set.points[static_cast<size_t>(i)] = CVPointSet::Point{points[i].id, points[i].x, points[i].y};
        return true;
    }

    bool on_part(fmt::CellKind kind, int32_t cell, const fmt::PartHeader& h,
                 const std::vector<uint32_t>& values) override {
        const size_t c = static_cast<size_t>(cell);
        switch (kind) {
            // part_ points into the vector, so a later emplace_back may move it; only the newest
            // part is written, by on_part_points, before the next on_part.
            case fmt::CellKind::polyline: part_ = &layer_->polyline_cells[c].parts.emplace_back(); break;
            case fmt::CellKind::polygon:
                part_ = &layer_->polygon_cells[c].polygons.emplace_back();
                // Counts the points the part headers declare, summed over the cell's rings.
                layer_->polygon_cells[c].polygon_points += h.point_count;
                break;
            case fmt::CellKind::outline:
                part_ = &layer_->polygon_cells[c].outlines.emplace_back();
                layer_->polygon_cells[c].outline_points += h.point_count;
                break;
            // Point cells have no parts; one is refused by returning false to the reader.
            case fmt::CellKind::point: return false;
        }
        part_->kind = h.kind;
        // The part values are copied and kept; painting only uses their count.
        part_->part_starts = values;
        part_->points.reserve(static_cast<size_t>(h.point_count));
        return true;
    }

    bool on_part_points(const double* xy, int32_t count) override {
        // xy holds count interleaved pairs: xy[0] and xy[1] are the first point's longitude and
        // latitude, so count 3 reads six doubles.
        for (int32_t i = 0; i < count; ++i) part_->points.push_back(GeoPoint{xy[2 * i], xy[2 * i + 1]});
        return true;
    }

    bool on_attributes(int32_t label_attribute, const std::vector<fmt::Attribute>& attributes) override {
        layer_->label_attribute = label_attribute;
        std::vector<int32_t> types;
        types.reserve(attributes.size());
        layer_->attributes.names.reserve(attributes.size());
        for (const auto& a : attributes) {
            types.push_back(a.type);
            layer_->attributes.names.push_back(a.name);
        }
        layer_->attributes.set(types);
        // Each cell's value bytes are sized from its point count, so the point records must come
        // before the attributes; values not given later stay zero.
        for (CVPointSet& set : layer_->point_cells)
            set.values.assign(layer_->attributes.bytes_for(set.points.size()), 0);
        return true;
    }

    bool on_value(int32_t cell, int32_t point, int32_t attribute, const fmt::AttributeValue& v) override {
        CVPointSet& set = layer_->point_cells[static_cast<size_t>(cell)];
        // store_value gets the address of the field the type uses: the integer, the double, or the
        // first character of the text.
        const void* bytes = v.type == fmt::ATTR_INT      ? static_cast<const void*>(&v.integer)
                            : v.type == fmt::ATTR_DOUBLE ? static_cast<const void*>(&v.real)
                                                         : static_cast<const void*>(v.text.data());
        fmt::store_value(layer_->attributes, set.values, point, attribute, v.type, bytes);
        return true;
    }

    bool on_icons(std::vector<fmt::IconEntry>& entries, std::vector<uint16_t>& pixels) override {
        auto table = std::make_unique<CVIconTable>();
        table->entries = std::move(entries);
        table->pixels = std::move(pixels);
        // The layer owns the table; the map keeps a plain pointer to the newest, and earlier
        // tables stay owned by their layers.
        layer_->icons = std::move(table);
        map_.icon_table = layer_->icons.get();
        return true;
    }

    void on_layer_end(int, bool ok) override {
        if (!ok) {
            // A layer of a type the format does not know keeps no grid.
            if (!known_type(layer_->type)) layer_->reserved = layer_->nx = layer_->ny = 0;
            return;
        }
        // Layers of type SFT_ICONS and above leave the map's box alone.
        if (layer_->type >= fmt::SFT_ICONS) return;
        const GeoBox& b = layer_->box;
        // The first box is taken whole rather than merged with the zero default, which would pull
        // the box toward (0, 0).
        if (!have_box_) {
            map_.box = b;
            have_box_ = true;
            return;
        }
        // Later boxes widen it: map (10, 50, 12, 52) with layer (11, 49, 13, 51) becomes (10, 49,
        // 13, 52).
        if (b.min_x < map_.box.min_x) map_.box.min_x = b.min_x;
        if (b.min_y < map_.box.min_y) map_.box.min_y = b.min_y;
        if (b.max_x > map_.box.max_x) map_.box.max_x = b.max_x;
        if (b.max_y > map_.box.max_y) map_.box.max_y = b.max_y;
    }

private:
    CVMap& map_;
    CVLayer* layer_ = nullptr;
    CVPolylineShape* part_ = nullptr;
    size_t cell_count_ = 0;
    // Set once the first finished layer below SFT_ICONS has given its box.
    bool have_box_ = false;
};

}  // namespace

void CVMap::reset() {
    layers.clear();
    box = GeoBox{};
    icon_table = nullptr;
    version = 0;
}

bool CVMap::Read(fmt::Reader& reader) {
    // Reset first so a map read over an old one keeps nothing of it.
    reset();
    bool ok = false;
    try {
        MapBuilder builder(*this);
        ok = fmt::read_map(reader, builder).ok;
        resolve_icons();  // a map that failed keeps what it read, drawn as read
    } catch (const std::bad_alloc&) {
        // A map larger than the memory left fails, and nothing of it is kept.
        reset();
        return false;
    }
    return ok;
}

void CVMap::resolve_icons() {
    std::vector<int32_t> ids;
    for (const auto& layer : layers) {
        // Every layer's icon pointers are cleared first, so none point into a table from before.
        layer->icon_pixels = nullptr;
        layer->icon_entry = nullptr;
        if (layer->type == fmt::SFT_POINT) ids.push_back(layer->icon_id);
    }
    // Without a table or a point layer, every point layer keeps null icon pointers and is drawn
    // without an icon.
    if (!icon_table || ids.empty()) return;
    // One lookup is built for all the requested ids and then queried per point layer; find returns
    // the pixels and sets the entry.
    const fmt::IconLookup icons(*icon_table, std::move(ids));
    for (auto& layer : layers)
        if (layer->type == fmt::SFT_POINT) layer->icon_pixels = icons.find(layer->icon_id, &layer->icon_entry);
}

}  // namespace qzr_sm
