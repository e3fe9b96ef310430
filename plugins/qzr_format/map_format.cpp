/*
 * Parses a map file from a Reader and reports each part to a MapSink through one callback each:
 * map, layer, vector header, cell, part, run of points, attributes, values, icons, image and
 * raster record. MapReader stops at the first failure and keeps only the first error text. A count
 * read from the file is checked against the bytes left before anything is sized from it. The
 * sink's default callbacks accept everything, and any callback returning false ends the read with
 * "refused by the reader". read_map returns the outcome, the error and the reader position where
 * reading stopped.
 */
#include "plugins/qzr_format/map_format.h"

#include <cstring>
#include <limits>

namespace qzr::format {

// Bytes of one value on file: text is a fixed block of kTextUnits 16-bit units. Unknown types
// count as zero bytes, so they are never read.
int attribute_value_size(int32_t type) {
    switch (type) {
        case ATTR_INT: return 4;
        case ATTR_DOUBLE: return 8;
        case ATTR_TEXT: return 2 * kTextUnits;
        default: return 0;
    }
}

WorkCounters& work_counters() {
    // A function-local static, created on first use and shared by every caller in the process.
    static WorkCounters counters;
    return counters;
}

// Every default returns true or does nothing, so a sink overrides only what it needs.
bool MapSink::on_map(uint32_t, int32_t) { return true; }
void MapSink::on_layer_start(int) {}
void MapSink::on_layer_type(int32_t) {}
bool MapSink::on_vector_header(const VectorHeader&) { return true; }
void MapSink::on_payload_start() {}
bool MapSink::on_point_layer(int32_t) { return true; }
bool MapSink::on_cell(CellKind, int32_t, const CellHeader&) { return true; }
bool MapSink::on_points(int32_t, const PointRecord*, int32_t) { return true; }
bool MapSink::on_part(CellKind, int32_t, const PartHeader&, const std::vector<uint32_t>&) { return true; }
bool MapSink::on_part_points(const double*, int32_t) { return true; }
bool MapSink::on_attributes(int32_t, const std::vector<Attribute>&) { return true; }
bool MapSink::on_value(int32_t, int32_t, int32_t, const AttributeValue&) { return true; }
bool MapSink::on_icons(std::vector<IconEntry>&, std::vector<uint16_t>&) { return true; }
bool MapSink::on_image(const ImageRecord&, Reader&) { return true; }
bool MapSink::on_raster(const RasterRecord&) { return true; }
void MapSink::on_layer_end(int, bool) {}

namespace {

// Smallest sizes of the records, used to check counts before allocation.
constexpr uint64_t kCellMin = 32 + 4 + 4;    // box, reserved, count
constexpr uint64_t kPointBytes = 4 + 8 + 8;  // id, x, y
constexpr uint64_t kPartMin = 4 + 4 + 4;     // kind, part_count, point_count
constexpr uint64_t kLayerMin = 8;            // type and an icon count: the smallest layer
// Points are read in runs of this many, so the run buffer stays one size however many points a
// part has.
constexpr int kRunPoints = 512;              // 1,024 doubles per run

class MapReader {
public:
    MapReader(Reader& r, MapSink& s) : r_(r), sink_(s) {}

    ReadStatus run() {
        ReadStatus st;
        st.ok = read_all();
        // Falls back to the end-of-file text when no reason was recorded.
        if (!st.ok) st.error = error_.empty() ? "file ends early" : error_;
        // The position is reported on failure too, marking where reading stopped.
        st.offset = r_.position();
        return st;
    }

private:
    bool fail(const char* why) {
        // Only the first reason is kept, so failures passed back up the call chain do not
        // overwrite it.
        if (error_.empty()) error_ = why;
        return false;
    }
    bool need(bool ok) { return ok ? true : fail("file ends early"); }
    // count records of at least each bytes must fit in what is left.
    bool count_fits(int64_t count, uint64_t each, const char* what) {
        // Negative counts are refused, including u32 values above the int32 range that turned
        // negative on the cast.
        if (count < 0) return fail(what);
        // Example: 1000 cells of at least 40 bytes need 40000 bytes left in the reader.
        if (!r_.fits(static_cast<uint64_t>(count), each)) return fail(what);
        return true;
    }

    bool read_box(Box& b) {
        double v[4];
        if (!need(r_.read_f64s(v, 4))) return false;
        b.min_x = v[0];
        b.min_y = v[1];
        b.max_x = v[2];
        b.max_y = v[3];
        return true;
    }

    bool read_all() {
        uint8_t signature[3];
        uint32_t version = 0, count = 0;
        // The header is 3 signature bytes, then a u32 version and a u32 layer count.
        if (!need(r_.read_bytes(signature, 3) && r_.read_u32(version) && r_.read_u32(count))) return false;
        version_ = static_cast<int32_t>(version);
        int32_t layer_count = static_cast<int32_t>(count);
        // Each layer takes at least kLayerMin bytes, so a layer count larger than the file can
        // hold is refused before the sink sees it.
        if (!count_fits(layer_count, kLayerMin, "bad layer count")) return false;
        if (!sink_.on_map(version, layer_count)) return fail("refused by the reader");
        for (int i = 0; i < layer_count; ++i) {
            sink_.on_layer_start(i);
            bool ok = read_layer();
            // The sink hears about the end of a layer even when the read failed, before the
            // failure is passed up.
            sink_.on_layer_end(i, ok);
            if (!ok) return false;
        }
        return true;
    }

    bool read_layer() {
        int32_t type = 0;
        if (!need(r_.read_i32(type))) return false;
        sink_.on_layer_type(type);
        VectorHeader h;
        std::string image_name;
        // Layer types below SFT_ICONS carry a vector header: a 20-byte name, box, pen colour and
        // cell grid.
        if (type < SFT_ICONS) {
            char name[20];
            uint8_t colour[4];
            if (!need(r_.read_bytes(name, 20) && read_box(h.box) && r_.read_bytes(colour, 4))) return false;
            h.name.assign(name, strnlen(name, 20));
            // The four bytes make a little-endian word. Bytes 10 20 30 40 (hex) give 0x40302010.
            h.pen = colour[0] | (colour[1] << 8) | (colour[2] << 16) | (static_cast<uint32_t>(colour[3]) << 24);
            // From version 3 a brush colour follows the pen.
            if (version_ >= 3) {
                if (!need(r_.read_bytes(colour, 4))) return false;
                h.brush = colour[0] | (colour[1] << 8) | (colour[2] << 16) | (static_cast<uint32_t>(colour[3]) << 24);
                h.has_brush = true;
            }
            // Only version 3 has the one flag byte. Other versions go straight to reserved and the
            // grid.
            if (version_ == 3 && !need(r_.read_u8(h.flag))) return false;
            if (!need(r_.read_i32(h.reserved) && r_.read_i32(h.nx) && r_.read_i32(h.ny))) return false;
            if (h.nx < 0 || h.ny < 0) return fail("bad cell grid");
            // The product is taken in 64 bits. A 65536 x 65536 grid is 2^32 cells, which is above
            // the int32 maximum and refused.
            int64_t cells = static_cast<int64_t>(h.nx) * h.ny;
            if (cells > std::numeric_limits<int32_t>::max()) return fail("bad cell grid");
            h.cell_count = static_cast<int32_t>(cells);
            // The cells must fit before the sink makes room for them.
            if ((type == SFT_POINT || type == SFT_POLYLINE || type == SFT_POLYGON) &&
                !count_fits(h.cell_count, kCellMin, "bad cell count"))
                return false;
            if (!sink_.on_vector_header(h)) return fail("refused by the reader");
        } else if (type == SFT_IMAGE) {
            char name[20];
            if (!need(r_.read_bytes(name, 20))) return false;
            image_name.assign(name, strnlen(name, 20));
        }
        // Called for every layer type, including icons, images and rasters.
        sink_.on_payload_start();
        switch (type) {
            case SFT_POINT: return read_points(h);
            // Eight bytes come before the cells, skipped by skip_pair.
            case SFT_POLYLINE: return skip_pair() && read_cells(CellKind::polyline, h.cell_count);
            case SFT_POLYGON: return read_polygons(h);
            case SFT_ICONS: return read_icons();
            case SFT_IMAGE: return read_image(image_name);
            case SFT_RRE: return read_raster();
            default: return fail("unknown layer type");
        }
    }

    // The two i32 before polyline and polygon cells, not used.
    bool skip_pair() { return need(r_.skip(8)); }

    bool read_polygons(const VectorHeader& h) {
        if (!skip_pair()) return false;
        // Versions below 3 hold outlines only. Version 3 holds filled polygons only. Later
        // versions hold polygons, then another skipped pair, then outlines over the same cell
        // count.
        if (version_ < 3) return read_cells(CellKind::outline, h.cell_count);
        if (!read_cells(CellKind::polygon, h.cell_count)) return false;
        if (version_ == 3) return true;
        return skip_pair() && read_cells(CellKind::outline, h.cell_count);
    }

    bool read_cell_header(CellHeader& c) {
        // A 32-byte box, then reserved and the part count.
        return need(read_box(c.box) && r_.read_i32(c.reserved) && r_.read_i32(c.count));
    }

    bool read_cells(CellKind kind, int32_t cell_count) {
        // Checked here as well because this function sizes its loop from the count on its own.
        if (!count_fits(cell_count, kCellMin, "bad cell count")) return false;
        std::vector<uint32_t> values;
        // One run buffer, allocated once and reused for every part of every cell.
        std::vector<double> run(2 * kRunPoints);
        for (int32_t c = 0; c < cell_count; ++c) {
            CellHeader ch;
            if (!read_cell_header(ch)) return false;
            // Every part takes at least kPartMin bytes, so a count is bounded before the sink is
            // told of the cell.
            if (!count_fits(ch.count, kPartMin, "bad part count")) return false;
            if (!sink_.on_cell(kind, c, ch)) return fail("refused by the reader");
            for (int32_t p = 0; p < ch.count; ++p) {
                PartHeader ph;
                if (!need(r_.read_i32(ph.kind) && r_.read_i32(ph.part_count) && r_.read_i32(ph.point_count)))
                    return false;
                // part_count is both the number of u32 values and their size check, at 4 bytes
                // each.
                if (!count_fits(ph.part_count, 4, "bad part count")) return false;
                if (!need(r_.read_u32s(values, static_cast<uint64_t>(ph.part_count)))) return false;
                // Each point is two 8-byte doubles, x then y.
                if (!count_fits(ph.point_count, 16, "bad point count")) return false;
                if (!sink_.on_part(kind, c, ph, values)) return fail("refused by the reader");
                for (int32_t done = 0; done < ph.point_count;) {
                    // Example: 1300 points are sent as runs of 512, 512 and 276.
                    int32_t n = ph.point_count - done < kRunPoints ? ph.point_count - done : kRunPoints;
                    // The run holds interleaved x, y pairs, so n points take 2n doubles.
                    if (!need(r_.read_f64s(run.data(), 2 * static_cast<size_t>(n)))) return false;
                    if (!sink_.on_part_points(run.data(), n)) return fail("refused by the reader");
                    done += n;
                }
            }
        }
        return true;
    }

    bool read_points(const VectorHeader& h) {
        // The point layer's icon id comes first and goes to the sink before any cell.
        int32_t icon_id = 0;
        if (!need(r_.read_i32(icon_id))) return false;
        if (!sink_.on_point_layer(icon_id)) return fail("refused by the reader");
        if (!count_fits(h.cell_count, kCellMin, "bad cell count")) return false;
        // Per-cell point counts are kept because the values follow only after every cell's points.
        std::vector<int32_t> point_counts(static_cast<size_t>(h.cell_count));
        std::vector<PointRecord> points;
        for (int32_t c = 0; c < h.cell_count; ++c) {
            CellHeader ch;
            if (!read_cell_header(ch)) return false;
            if (!count_fits(ch.count, kPointBytes, "bad point count")) return false;
            if (!sink_.on_cell(CellKind::point, c, ch)) return fail("refused by the reader");
            // One vector is reused across cells and resized to each cell's count.
            points.resize(static_cast<size_t>(ch.count));
            for (auto& p : points) {
                double xy[2];
                // Each point is an i32 id followed by x and y as doubles.
                if (!need(r_.read_i32(p.id) && r_.read_f64s(xy, 2))) return false;
                p.x = xy[0];
                p.y = xy[1];
            }
            if (!sink_.on_points(c, points.data(), ch.count)) return fail("refused by the reader");
            point_counts[static_cast<size_t>(c)] = ch.count;
        }
        int32_t has_attributes = 0;
        if (!need(r_.read_i32(has_attributes))) return false;
        // Any value other than 1 means no attributes, and the layer ends successfully.
        if (has_attributes != 1) return true;
        uint32_t count = 0;
        if (!need(r_.read_u32(count))) return false;
        int32_t attribute_count = static_cast<int32_t>(count);
        // Zero attributes ends the layer without reading a label.
        if (attribute_count == 0) return true;
        int32_t label = -1;
        // The label index exists from version 5. Before that the sink gets -1.
        if (version_ >= 5 && !need(r_.read_i32(label))) return false;
        // Each attribute takes a 4-byte type and a 20-byte name.
        if (!count_fits(attribute_count, 4 + 20, "bad attribute count")) return false;
        std::vector<Attribute> attributes(static_cast<size_t>(attribute_count));
        uint64_t value_bytes = 0;
        // The file holds all the types first and all the names after them.
        for (auto& a : attributes) {
            if (!need(r_.read_i32(a.type))) return false;
            // value_bytes is the size of one point's record. An int, a double and a text give 4 +
            // 8 + 2 x kTextUnits.
            value_bytes += static_cast<uint64_t>(attribute_value_size(a.type));
        }
        for (auto& a : attributes) {
            char name[20];
            if (!need(r_.read_bytes(name, 20))) return false;
            a.name.assign(name, strnlen(name, 20));
        }
        // Every point carries value_bytes; check them all before the sink makes room.
        uint64_t total_points = 0;
        // The total is summed in 64 bits, so many large cells cannot overflow it.
        for (int32_t n : point_counts) total_points += static_cast<uint64_t>(n);
        if (value_bytes > 0 && !r_.fits(total_points, value_bytes)) return fail("values past the end");
        if (!sink_.on_attributes(label, attributes)) return fail("refused by the reader");
        // Attributes of types that carry no bytes have no value to read or
        // keep: only the others are walked, so every step reads at least four
        // bytes and the walk stays in proportion to the file, however many
        // attributes a layer declares.
        std::vector<int32_t> valued;
        for (int32_t a = 0; a < attribute_count; ++a)
            if (attribute_value_size(attributes[static_cast<size_t>(a)].type) > 0) valued.push_back(a);
        if (valued.empty()) return true;
        for (int32_t c = 0; c < h.cell_count; ++c) {
            for (int32_t p = 0; p < point_counts[static_cast<size_t>(c)]; ++p) {
                // Values run point by point, and within a point over the valued attributes in
                // declared order. a is the index in the full attribute list, which is what the
                // sink receives.
                for (int32_t a : valued) {
                    ++work_counters().attribute_steps;
                    AttributeValue v;
                    v.type = attributes[static_cast<size_t>(a)].type;
                    if (!read_value(v)) return false;
                    if (!sink_.on_value(c, p, a, v)) return fail("refused by the reader");
                }
            }
        }
        return true;
    }

    bool read_value(AttributeValue& v) {
        switch (v.type) {
            case ATTR_INT: return need(r_.read_i32(v.integer));
            case ATTR_DOUBLE: return need(r_.read_f64(v.real));
            case ATTR_TEXT:
                // Text always takes the full kTextUnits units, zeros included.
                for (auto& u : v.text) {
                    uint16_t unit = 0;
                    if (!need(r_.read_u16(unit))) return false;
                    u = static_cast<char16_t>(unit);
                }
                return true;
            // Types with no bytes consume nothing from the file.
            default: return true;
        }
    }

    bool read_icons() {
        int32_t count = 0;
        if (!need(r_.read_i32(count))) return false;
        // Each entry is three i32 values: id, width and height.
        if (!count_fits(count, 12, "bad icon count")) return false;
        std::vector<IconEntry> entries(static_cast<size_t>(count));
        uint64_t pixels = 0;
        for (auto& e : entries) {
            if (!need(r_.read_i32(e.id) && r_.read_i32(e.width) && r_.read_i32(e.height))) return false;
            if (e.width < 0 || e.height < 0) return fail("bad icon size");
            pixels += static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);
            // The running pixel total is capped at the int32 maximum, so IconTable sums fit int32.
            // Example: two 40000 x 40000 icons exceed it.
            if (pixels > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return fail("bad icon size");
        }
        std::vector<uint16_t> data;
        // Two bytes per RGB565 pixel must remain before the pixels are read.
        if (!r_.fits(pixels, 2)) return fail("icons past the end");
        if (!need(r_.read_u16s(data, pixels))) return false;
        // Entries and pixels go to the sink as non-const references.
        if (!sink_.on_icons(entries, data)) return fail("refused by the reader");
        return true;
    }

    bool read_image(const std::string& name) {
        ImageRecord img;
        img.name = name;
        // The georeference doubles come first, as many as the array holds.
        if (!need(r_.read_f64s(img.georeference.data(), img.georeference.size()))) return false;
        if (!need(r_.read_i32(img.width) && r_.read_i32(img.height) && r_.read_i32(img.size))) return false;
        // The size must be positive, so an empty picture is refused.
        if (img.size <= 0) return fail("bad picture size");
        if (!r_.fits(static_cast<uint64_t>(img.size), 1)) return fail("picture past the end");
        // The start of the picture bytes is recorded before the sink reads them from the same
        // reader.
        img.data_offset = r_.position();
        if (!sink_.on_image(img, r_)) return fail("refused by the reader");
        uint64_t end = img.data_offset + static_cast<uint64_t>(img.size);
        // The sink may read part of the picture. Example: size 1000 at offset 500 with 200 bytes
        // read leaves 300 to skip. Reading past offset 1500 or leaving the reader failed is an
        // error.
        if (r_.failed() || r_.position() > end) return fail("picture read past its record");
        return need(r_.skip(end - r_.position()));
    }

    bool read_raster() {
        RasterRecord rr;
        uint32_t text_length = 0;
        if (!need(r_.read_u32(text_length))) return false;
        // The text length is limited to 255 bytes before the buffer is sized.
        if (text_length > 255) return fail("raster text too long");
        rr.text.resize(text_length);
        if (!need(r_.read_bytes(rr.text.data(), text_length))) return false;
        if (!need(r_.read_i32(rr.cache_id) && r_.read_u32(rr.bodies_size))) return false;
        // layer_start is the position just after bodies_size, where the raster header begins.
        rr.layer_start = r_.position();
        RasterHeader& h = rr.header;
        double bounds[4];
        // Layout: layer type, 20 skipped bytes, four bounds, 16 skipped, 12 transform doubles, 80
        // skipped, width and height, 4 skipped, then rows, columns, frame height and frame width.
        if (!need(r_.read_i32(h.layer_type) && r_.skip(20) && r_.read_f64s(bounds, 4) && r_.skip(16) &&
                  r_.read_f64s(h.transform.data(), 12) && r_.skip(80) && r_.read_i32(h.width) &&
                  r_.read_i32(h.height) && r_.skip(4) && r_.read_i32(h.rows) && r_.read_i32(h.columns) &&
                  r_.read_i32(h.frame_height) && r_.read_i32(h.frame_width)))
            return false;
        // The bounds are stored latitudes first: min and max latitude, then min and max longitude.
        h.min_latitude = bounds[0];
        h.max_latitude = bounds[1];
        h.min_longitude = bounds[2];
        h.max_longitude = bounds[3];
        // A frame table of rows x columns entries; a product that is not
        // positive gives none.
        int64_t frames = static_cast<int64_t>(h.rows) * h.columns;
        if (frames > 0) {
            // Each frame table entry is 8 bytes: an i32 offset and an i32 size.
            if (!count_fits(frames, 8, "frame table past the end")) return false;
            rr.frames.resize(static_cast<size_t>(frames));
            for (auto& f : rr.frames)
                if (!need(r_.read_i32(f.offset) && r_.read_i32(f.size))) return false;
        }
        // The frame bodies are checked to fit, given to the sink as part of the record, and then
        // skipped without being read here.
        if (!r_.fits(rr.bodies_size, 1)) return fail("frame bodies past the end");
        if (!sink_.on_raster(rr)) return fail("refused by the reader");
        return need(r_.skip(rr.bodies_size));
    }

    Reader& r_;
    MapSink& sink_;
    int32_t version_ = 0;
    std::string error_;
};

}  // namespace

// A fresh MapReader for each call, so the version and error text never carry over from an earlier
// read.
ReadStatus read_map(Reader& reader, MapSink& sink) { return MapReader(reader, sink).run(); }

}  // namespace qzr::format
