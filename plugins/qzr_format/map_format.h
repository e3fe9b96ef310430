#pragma once
// The qzr map file layout, read record by record with every version gate,
// and handed to a sink that builds whatever the caller keeps (fixed-point
// shapes for the Pocket PC build, doubles for the Smartphone build, a listing
// for qzrdump). The reader owns the layout and the checks; the sink owns the
// memory. All counts are checked against the bytes left in the file before
// the sink is asked to make room for them.
//
// File: 3-byte signature (not checked), version (u32, compared as signed),
// layer_count (u32, negative as i32 fails), then the layer records.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/qzr_format/reader.h"

namespace qzr::format {

// Layer types.
constexpr int32_t SFT_POINT = 1;
constexpr int32_t SFT_POLYLINE = 3;
constexpr int32_t SFT_POLYGON = 5;
constexpr int32_t SFT_ICONS = 1000;
constexpr int32_t SFT_IMAGE = 2000;
constexpr int32_t SFT_RRE = 2003;

// Attribute types of point layers.
constexpr int32_t ATTR_INT = 1;
constexpr int32_t ATTR_DOUBLE = 2;
constexpr int32_t ATTR_TEXT = 3;
constexpr int kTextUnits = 50;  // a text value: 50 UTF-16 units, 100 bytes

// Bytes one value of an attribute type takes in the file (0 for unknown types).
int attribute_value_size(int32_t type);

// Unit steps of the work a map costs, counted as it is done, so that tests
// and benchmarks can see that the work stays in proportion to the file (and
// to the view). Only the thread that reads and paints maps counts.
struct WorkCounters {
    uint64_t attribute_steps = 0;  // attribute values the reader walked
    uint64_t icon_steps = 0;       // icon table entries examined, and icon look-ups made
};
WorkCounters& work_counters();

struct Box {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // longitudes x, latitudes y
};

// The first part of a vector layer record (types below 1000).
struct VectorHeader {
    std::string name;  // 20 bytes of 8-bit text, cut at the first zero; not used for drawing
    Box box;
    uint32_t pen = 0;    // colour bytes R, G, B, x as 0xxxBBGGRR
    uint32_t brush = 0;  // version >= 3 only
    bool has_brush = false;
    uint8_t flag = 0;  // version == 3 only
    int32_t reserved = 0;
    int32_t nx = 0, ny = 0;
    int32_t cell_count = 0;  // nx * ny
};

// Which kind of record a cell is: point cells, polyline cells, the polygon
// cells of a polygon layer, or the outline (polyline) cells that follow them
// in versions above 3 (or stand alone below 3).
enum class CellKind { point, polyline, polygon, outline };

struct CellHeader {
    Box box;
    int32_t reserved = 0;
    int32_t count = 0;  // points of a point cell, parts of the others
};

struct PointRecord {
    int32_t id = 0;
    double x = 0, y = 0;
};

struct PartHeader {
    int32_t kind = 0;
    int32_t part_count = 0;
    int32_t point_count = 0;
};

struct Attribute {
    int32_t type = 0;
    std::string name;  // 8-bit text, up to 20 bytes, cut at the first zero
};

struct AttributeValue {
    int32_t type = 0;
    int32_t integer = 0;
    double real = 0;
    std::array<char16_t, kTextUnits> text{};  // as stored, not terminated
};

struct IconEntry {
    int32_t id = 0, width = 0, height = 0;
};

// A picture layer as stored; the picture bytes follow at data_offset.
struct ImageRecord {
    std::string name;  // 20 bytes, cut at the first zero
    std::array<double, 22> georeference{};
    int32_t width = 0, height = 0, size = 0;
    uint64_t data_offset = 0;
};

// The header of a tiled raster layer embedded in an SFT_RRE record (276
// bytes), field by field; the reserved areas are dropped.
struct RasterHeader {
    int32_t layer_type = 0;
    double min_latitude = 0, max_latitude = 0, min_longitude = 0, max_longitude = 0;
    std::array<double, 12> transform{};
    int32_t width = 0, height = 0;
    int32_t rows = 0, columns = 0;              // frame counts down and across
    int32_t frame_height = 0, frame_width = 0;  // frame size in pixels
};
constexpr int kRasterHeaderSize = 276;

struct FrameEntry {
    int32_t offset = 0;  // from the start of the embedded header
    int32_t size = 0;
};

struct RasterRecord {
    std::string text;  // at most 255 bytes
    int32_t cache_id = 0;
    uint32_t bodies_size = 0;
    uint64_t layer_start = 0;  // file offset of the embedded header
    RasterHeader header;
    std::vector<FrameEntry> frames;  // rows * columns entries (none when not positive)
};

// What the reader hands over, in file order. A sink returns false to stop the
// read (the map then fails to load). Defaults accept and keep nothing.
class MapSink {
public:
    virtual ~MapSink() = default;
    virtual bool on_map(uint32_t version, int32_t layer_count);
    // Every layer: start, its type, then the records of its type, then end.
    virtual void on_layer_start(int index);
    virtual void on_layer_type(int32_t type);
    virtual bool on_vector_header(const VectorHeader& header);
    virtual void on_payload_start();
    virtual bool on_point_layer(int32_t icon_id);
    // A cell of any kind; for points its points follow in one call.
    virtual bool on_cell(CellKind kind, int32_t cell, const CellHeader& header);
    virtual bool on_points(int32_t cell, const PointRecord* points, int32_t count);
    // A part of a polyline, polygon or outline cell; its points follow in
    // runs of at most 512 (x, y) pairs.
    virtual bool on_part(CellKind kind, int32_t cell, const PartHeader& part, const std::vector<uint32_t>& values);
    virtual bool on_part_points(const double* xy, int32_t count);
    virtual bool on_attributes(int32_t label_attribute, const std::vector<Attribute>& attributes);
    // One value per (cell, point, attribute) in file order, for the attributes
    // whose type carries bytes (1, 2 and 3); others have no value to hand over.
    virtual bool on_value(int32_t cell, int32_t point, int32_t attribute, const AttributeValue& value);
    // The icon table; the sink may take the entries and pixels (the reader drops them).
    virtual bool on_icons(std::vector<IconEntry>& entries, std::vector<uint16_t>& pixels);
    // A picture layer. The sink may read the picture bytes from the reader
    // (size bytes at the current position); the reader then moves past them.
    virtual bool on_image(const ImageRecord& image, Reader& reader);
    virtual bool on_raster(const RasterRecord& raster);
    virtual void on_layer_end(int index, bool ok);
};

// Why a read stopped, for tools and logs.
struct ReadStatus {
    bool ok = false;
    std::string error;    // empty when ok
    uint64_t offset = 0;  // where the reader stood when it stopped
};

// Reads a whole map from the reader's position.
ReadStatus read_map(Reader& reader, MapSink& sink);

}  // namespace qzr::format
