// The qzr layout as read by the shared reader: the hand-annotated file, the
// version gates, the edge cases of the layout, and bad counts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_format/reader.h"

namespace {

using namespace qzr::format;

// Checks the shared qzr reader against fixture maps. Each test loads a file's bytes and hands them
// to read_map with a Summary sink. It then compares what the sink recorded (version, layer
// headers, cell and part counts, points, attributes, icons, picture and raster records) or the
// returned status's ok flag, error text and offset. Fixtures come as binary files or as a hex text
// file, and failing maps are made by patching single little-endian fields of a good one. The last
// test reads through a file-backed Reader and expects the same records as from memory.
const std::string kFixtures = std::string(WR_TEST_SOURCE_DIR) + "/fixtures/";

// Reads the fixture whole as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(kFixtures + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The bytes of the hand-written hex file (text after '#' dropped).
std::vector<uint8_t> load_hex(const std::string& name) {
    // Each whitespace-separated token before any '#' is parsed as base 16 and cast to one byte,
    // and a line without '#' is kept whole because find returns npos and substr then takes
    // everything.
    std::ifstream f(kFixtures + name);
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line.substr(0, line.find('#')));
        std::string byte;
        while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return out;
}

// Keeps a summary of everything the reader hands over.
struct Summary : MapSink {
    // What one layer's callbacks leave behind; counts start at zero, and a kind that is never
    // reported is absent from the cells and parts maps.
    struct Layer {
        int32_t type = 0;
        VectorHeader header;
        bool has_header = false;
        int32_t icon_id = 0;
        std::map<CellKind, int> cells;
        std::map<CellKind, int> parts;
        int points = 0;      // points of point cells and of parts
        int runs = 0;        // runs of part points handed over
        int32_t label = -2;  // -2: no attribute record
        std::vector<Attribute> attributes;
        std::vector<AttributeValue> values;
        std::vector<IconEntry> icons;
        size_t icon_pixels = 0;
        bool image = false, raster = false;
        ImageRecord image_record;
        RasterRecord raster_record;
        std::vector<double> xy;  // first part points
    };
    uint32_t version = 0;
    std::vector<Layer> layers;
    // Points at the newest element of layers. It is set by on_layer_start and written through by
    // every per-layer handler, so those handlers rely on on_layer_start coming first for each
    // layer. emplace_back may move earlier layers, but only the newest is reached through this
    // pointer.
    Layer* current = nullptr;

    bool on_map(uint32_t v, int32_t) override {
        version = v;
        return true;
    }
    void on_layer_start(int) override { current = &layers.emplace_back(); }
    void on_layer_type(int32_t t) override { current->type = t; }
    bool on_vector_header(const VectorHeader& h) override {
        current->header = h;
        current->has_header = true;
        return true;
    }
    bool on_point_layer(int32_t id) override {
        current->icon_id = id;
        return true;
    }
    bool on_cell(CellKind k, int32_t, const CellHeader&) override {
        ++current->cells[k];
        return true;
    }
    bool on_points(int32_t, const PointRecord*, int32_t n) override {
        current->points += n;
        return true;
    }
    bool on_part(CellKind k, int32_t, const PartHeader&, const std::vector<uint32_t>&) override {
        ++current->parts[k];
        return true;
    }
    // Each call counts as one run; xy keeps only the first run's coordinates, two doubles per
    // point, so later runs never replace it.
    bool on_part_points(const double* xy, int32_t n) override {
        current->points += n;
        ++current->runs;
        if (current->xy.empty()) current->xy.assign(xy, xy + 2 * n);
        return true;
    }
    // A layer whose attribute record never arrives keeps -2, which is how the tests tell it apart
    // from the -1 that versions below 5 hand over.
    bool on_attributes(int32_t label, const std::vector<Attribute>& a) override {
        current->label = label;
        current->attributes = a;
        return true;
    }
    bool on_value(int32_t, int32_t, int32_t, const AttributeValue& v) override {
        current->values.push_back(v);
        return true;
    }
    // Only the number of pixels is kept, not the pixels themselves.
    bool on_icons(std::vector<IconEntry>& e, std::vector<uint16_t>& px) override {
        current->icons = e;
        current->icon_pixels = px.size();
        return true;
    }
    bool on_image(const ImageRecord& r, Reader&) override {
        current->image = true;
        current->image_record = r;
        return true;
    }
    bool on_raster(const RasterRecord& r) override {
        current->raster = true;
        current->raster_record = r;
        return true;
    }
};

// Reads a whole map from memory; the Reader is built over the vector's storage and used only
// within this call.
ReadStatus read(const std::vector<uint8_t>& bytes, Summary& s) {
    Reader r(bytes.data(), bytes.size());
    return read_map(r, s);
}

TEST(QzrFormat, HandAnnotatedFileReadsFieldByField) {
    std::vector<uint8_t> bytes = load_hex("minimal_v5.hex");
    // The hex text must come to 183 bytes, and the status offset must equal that, so the reader
    // consumed every byte and stopped exactly at the end.
    ASSERT_EQ(bytes.size(), 183u);
    Summary s;
    ReadStatus st = read(bytes, s);
    ASSERT_TRUE(st.ok) << st.error;
    EXPECT_EQ(st.offset, 183u);
    EXPECT_EQ(s.version, 5u);
    ASSERT_EQ(s.layers.size(), 1u);
    const auto& l = s.layers[0];
    EXPECT_EQ(l.type, SFT_POLYLINE);
    EXPECT_EQ(l.header.box.min_x, 37.6);
    EXPECT_EQ(l.header.box.max_y, 55.76);
    EXPECT_EQ(l.header.pen, 0x000000FFu);    // R=255: COLORREF 0x00BBGGRR
    EXPECT_EQ(l.header.brush, 0x00FF0000u);  // B=255
    EXPECT_EQ(l.header.cell_count, 1);
    EXPECT_EQ(l.cells.at(CellKind::polyline), 1);
    EXPECT_EQ(l.points, 2);
    // Two points give four doubles, x then y for each, matching the box corners checked above.
    EXPECT_EQ(l.xy, (std::vector<double>{37.6, 55.74, 37.63, 55.76}));
}

// Which records each version carries: brush colour from 3, the flag byte in
// 3 only, polygon cells from 3, outlines after them above 3, the label
// attribute from 5.
TEST(QzrFormat, VersionGates) {
    // One row per town fixture; the loop sums cells over all polygon layers and finds the places
    // layer as the point layer with icon_id 5.
    struct Case {
        const char* file;
        uint32_t version;
        bool brush;
        uint8_t flag;
        int polygon_cells, outline_cells;  // over all polygon layers of the town
        int32_t label;                     // of the "places" layer
    } cases[] = {
        {"town_v2.qzr", 2, false, 0, 0, 10, -1},
        {"town_v3.qzr", 3, true, 1, 10, 0, -1},
        {"town_v4.qzr", 4, true, 0, 10, 10, -1},
        {"town_v5.qzr", 5, true, 0, 10, 10, 2},
    };
    for (const auto& c : cases) {
        Summary s;
        ReadStatus st = read(load(c.file), s);
        ASSERT_TRUE(st.ok) << c.file << ": " << st.error;
        EXPECT_EQ(s.version, c.version);
        int polygons = 0, outlines = 0;
        const Summary::Layer* places = nullptr;
        for (const auto& l : s.layers) {
            // Header fields are compared only for layers that had a vector header handed over.
            if (l.has_header) {
                EXPECT_EQ(l.header.has_brush, c.brush) << c.file;
                EXPECT_EQ(l.header.flag, c.flag) << c.file;
            }
            if (l.type == SFT_POLYGON) {
                // count() guards at(), which would throw for a kind never reported on that layer.
                polygons += l.cells.count(CellKind::polygon) ? l.cells.at(CellKind::polygon) : 0;
                outlines += l.cells.count(CellKind::outline) ? l.cells.at(CellKind::outline) : 0;
            }
            if (l.type == SFT_POINT && l.icon_id == 5) places = &l;
        }
        EXPECT_EQ(polygons, c.polygon_cells) << c.file;
        EXPECT_EQ(outlines, c.outline_cells) << c.file;
        // The places layer must exist in every version and holds five attributes throughout.
        ASSERT_NE(places, nullptr);
        EXPECT_EQ(places->label, c.label) << c.file;
        EXPECT_EQ(places->attributes.size(), 5u);
    }
}

TEST(QzrFormat, AttributesValuesAndNames) {
    for (const char* file : {"cases/points_attributes_v4.qzr", "cases/points_attributes_v5.qzr"}) {
        Summary s;
        ReadStatus st = read(load(file), s);
        ASSERT_TRUE(st.ok) << file << ": " << st.error;
        ASSERT_EQ(s.layers.size(), 2u);  // the layer after the points reads right
        const auto& l = s.layers[0];
        EXPECT_EQ(l.label, s.version >= 5 ? 0 : -1) << file;
        ASSERT_EQ(l.attributes.size(), 4u);
        EXPECT_EQ(l.attributes[2].type, 7);  // an unknown type: no bytes in the file
        EXPECT_EQ(l.attributes[2].name, "odd type");
        // Three values a point: the unknown type has none to hand over.
        ASSERT_EQ(l.values.size(), 6u);
        for (const AttributeValue& v : l.values) EXPECT_NE(v.type, 7);
        // Values come point by point in attribute order with the type-7 attribute skipped: indexes
        // 0 to 2 belong to the first point and 3 to 5 to the second, each as text, integer, then
        // real.
        EXPECT_EQ(l.values[1].integer, 1);
        EXPECT_EQ(l.values[2].real, 1.5);
        EXPECT_EQ(l.values[4].integer, -2);
        EXPECT_EQ(l.values[5].real, -0.25);
        // The text units are copied one by one into a u16string for the comparison.
        std::u16string second(l.values[3].text.begin(), l.values[3].text.end());
        EXPECT_EQ(second, u"A label of exactly fifty UTF-16 units, no ending..");  // 50 units, no zero
        EXPECT_EQ(s.layers[1].points, 2);
    }
    Summary town;
    ASSERT_TRUE(read(load("town_v5.qzr"), town).ok);
    // Only the layer with icon_id 5 is checked here; VersionGates already requires that layer to
    // exist.
    for (const auto& l : town.layers) {
        if (l.icon_id == 5) {
            EXPECT_EQ(l.attributes[4].name, "twenty_byte_name_xyz");  // 20 bytes, no zero
        }
    }
}

TEST(QzrFormat, LayoutEdgeCases) {
    {
        Summary s;  // no layers at all
        ASSERT_TRUE(read(load("cases/empty_v5.qzr"), s).ok);
        EXPECT_TRUE(s.layers.empty());
    }
    // One fixture per version from 2 to 5; the second layer's coordinates show the reader resumed
    // at the right byte after a point layer with no attribute record.
    for (int v = 2; v <= 5; ++v) {
        Summary s;  // a point layer without attributes ends after its cells
        const std::string file = "cases/points_no_attributes_v" + std::to_string(v) + ".qzr";
        ReadStatus st = read(load(file), s);
        ASSERT_TRUE(st.ok) << file << ": " << st.error;
        ASSERT_EQ(s.layers.size(), 2u);
        EXPECT_EQ(s.layers[0].points, 2);
        EXPECT_EQ(s.layers[0].label, -2);
        EXPECT_EQ(s.layers[1].xy, (std::vector<double>{10.0, 20.0, 10.5, 20.5})) << file;
    }
    {
        Summary s;  // attribute_count 0: nothing follows it
        ASSERT_TRUE(read(load("cases/points_zero_attributes_v5.qzr"), s).ok);
        EXPECT_EQ(s.layers[1].xy, (std::vector<double>{10.0, 20.0, 10.5, 20.5}));
    }
    {
        Summary s;  // an icon table of no icons ends after its count
        ASSERT_TRUE(read(load("cases/icons_zero_v5.qzr"), s).ok);
        EXPECT_TRUE(s.layers[0].icons.empty());
        EXPECT_EQ(s.layers[1].points, 2);
    }
    {
        Summary s;  // icons are read at their stored sizes
        ASSERT_TRUE(read(load("cases/icons_first_v5.qzr"), s).ok);
        ASSERT_EQ(s.layers[0].icons.size(), 2u);
        EXPECT_EQ(s.layers[0].icons[1].width, 8);
        EXPECT_EQ(s.layers[0].icon_pixels, 256u + 64u);
    }
    {
        Summary s;  // type 7: read up to ny, then the map fails
        ReadStatus st = read(load("cases/type7_v5.qzr"), s);
        EXPECT_FALSE(st.ok);
        EXPECT_EQ(st.error, "unknown layer type");
        EXPECT_EQ(st.offset, 11u + 4 + 20 + 32 + 4 + 4 + 12);
        // has_header being true shows the layer's vector header was handed over before the layer
        // type was refused.
        EXPECT_TRUE(s.layers[0].has_header);
    }
}

// Picture and raster layers are read past by their layout; what follows them reads right.
TEST(QzrFormat, PictureAndRasterLayersAreReadPast) {
    {
        Summary s;
        std::vector<uint8_t> bytes = load("cases/image_v5.qzr");
        ReadStatus st = read(bytes, s);
        ASSERT_TRUE(st.ok) << st.error;
        ASSERT_EQ(s.layers.size(), 2u);
        EXPECT_TRUE(s.layers[0].image);
        const auto& img = s.layers[0].image_record;
        // The test checks the first and the fourteenth georeference entries.
        EXPECT_EQ(img.georeference[0], 37.605);
        EXPECT_EQ(img.georeference[13], -1e-4);
        EXPECT_EQ(img.width, 64);
        EXPECT_EQ(img.size, 54 + 64 * 3 * 48);
        // data_offset indexes into the loaded bytes, so it is checked against the file's own
        // content at that position.
        EXPECT_EQ(bytes[img.data_offset], 'B');
        EXPECT_EQ(s.layers[1].xy, (std::vector<double>{10.0, 20.0, 10.5, 20.5}));
    }
    {
        Summary s;
        ReadStatus st = read(load("cases/raster_v5.qzr"), s);
        ASSERT_TRUE(st.ok) << st.error;
        ASSERT_EQ(s.layers.size(), 2u);
        const auto& r = s.layers[0].raster_record;
        EXPECT_EQ(r.text, "raster text");
        EXPECT_EQ(r.cache_id, 42);
        EXPECT_EQ(r.header.layer_type, 2001);
        EXPECT_EQ(r.header.min_longitude, 37.60);
        EXPECT_EQ(r.header.max_latitude, 55.76);
        EXPECT_EQ(r.header.width, 1024);
        EXPECT_EQ(r.header.height, 600);
        EXPECT_EQ(r.header.rows, 3);
        EXPECT_EQ(r.header.columns, 4);
        EXPECT_EQ(r.header.frame_width, 256);
        EXPECT_EQ(r.header.transform[2], 37.60);
        // Twelve frames, one for each cell of 3 rows times 4 columns.
        ASSERT_EQ(r.frames.size(), 12u);
        EXPECT_EQ(r.frames[0].offset, 276 + 96);
        EXPECT_EQ(r.frames[5].size, 0);
        EXPECT_EQ(s.layers[1].xy, (std::vector<double>{10.0, 20.0, 10.5, 20.5}));
    }
}

TEST(QzrFormat, LongPartIsHandedOverInRunsOf1024Doubles) {
    Summary s;
    ASSERT_TRUE(read(load("runs.qzr"), s).ok);
    // Each point is two doubles, so a run of 1024 doubles carries 512 points, and 3000 = 5 × 512 +
    // 440.
    EXPECT_EQ(s.layers[0].points, 3000);
    EXPECT_EQ(s.layers[0].runs, 6);  // five of 512 points and one of 440
}

// Bad counts are refused before anything is made for them; each case patches
// one field of a good file.
TEST(QzrFormat, BadCountsFailTheMap) {
    const std::vector<uint8_t> good = load("minimal.qzr");
    // Copies the good file and writes v little-endian over the four bytes at offset; for example,
    // 0xFFFFFFFE becomes FE FF FF FF.
    auto patch = [&](size_t offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // Values are written as unsigned bytes. Read as signed 32-bit numbers, 0xFFFFFFFF is -1,
    // 0xFFFFFFFE is -2, 0xFFFFFFF0 is -16 and 0x80000000 is the most negative int32, and the
    // negative cases rely on that.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* error;
    } cases[] = {
        {"negative layer count", 7, 0xFFFFFFFFu, "bad layer count"},
        {"layer count past the file", 7, 1000, "bad layer count"},
        {"negative nx", 79, 0xFFFFFFFEu, "bad cell grid"},
        {"nx x ny past i32", 79, 0x10000, "bad cell grid"},
        {"cells past the file", 83, 5, "bad cell count"},
        {"negative part count", 131, 0x80000000u, "bad part count"},
        {"parts past the file", 131, 100, "bad part count"},
        {"negative part values", 139, 0xFFFFFFFFu, "bad part count"},
        {"negative point count", 143, 0xFFFFFFF0u, "bad point count"},
        {"points past the file", 143, 3, "bad point count"},
        {"unknown type", 11, 2001, "unknown layer type"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = patch(c.offset, c.value);
        // This case also writes 0x10000 at offset 83, so two factors of 65536 multiply to
        // 4294967296, above the int32 maximum of 2147483647.
        if (std::strcmp(c.what, "nx x ny past i32") == 0)
            for (int i = 0; i < 4; ++i) b[83 + i] = static_cast<uint8_t>(0x10000u >> (8 * i));
        Summary s;
        ReadStatus st = read(b, s);
        EXPECT_FALSE(st.ok) << c.what;
        EXPECT_EQ(st.error, c.error) << c.what;
    }
}

// Every prefix of a map is refused cleanly, at every layer kind.
TEST(QzrFormat, EveryPrefixFails) {
    for (const char* file : {"cases/points_attributes_v5.qzr", "cases/icons_first_v5.qzr", "cases/raster_v5.qzr",
                             "cases/image_v5.qzr", "minimal.qzr"}) {
        const std::vector<uint8_t> bytes = load(file);
        // n stops one short of the file size, so every strict prefix, the empty one included, must
        // fail.
        for (size_t n = 0; n < bytes.size(); ++n) {
            Summary s;
            // The Reader sees only the first n bytes of the buffer.
            Reader r(bytes.data(), n);
            ASSERT_FALSE(read_map(r, s).ok) << file << " cut at " << n;
        }
    }
}

TEST(QzrReader, FileSourceReadsAcrossItsWindowAndRefusesFolders) {
    Reader dir;
    std::string error;
    // Opening a directory fails and reports its reason through the error pointer; the missing-file
    // call below passes no pointer.
    EXPECT_FALSE(dir.open_file(WR_TEST_SOURCE_DIR, &error));
    EXPECT_EQ(error, "not a regular file");
    Reader missing;
    EXPECT_FALSE(missing.open_file(kFixtures + "no such file.qzr"));

    // The file source gives the same records as memory for a file bigger than its window.
    Reader file(1000);
    // runs.qzr holds 3000 points of two doubles, at least 48000 bytes of coordinates, so this
    // Reader built with 1000 has to go through the file several times over that size.
    ASSERT_TRUE(file.open_file(kFixtures + "runs.qzr"));
    Summary from_file, from_memory;
    ASSERT_TRUE(read_map(file, from_file).ok);
    ASSERT_TRUE(read(load("runs.qzr"), from_memory).ok);
    EXPECT_EQ(from_file.layers[0].points, from_memory.layers[0].points);
    EXPECT_EQ(from_file.layers[0].xy, from_memory.layers[0].xy);
    // A position equal to the size shows the file source consumed the whole file.
    EXPECT_EQ(file.position(), file.size());
}

}  // namespace
