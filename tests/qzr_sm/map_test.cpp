// Reading maps into the Smartphone build's model: the generated edge-case
// maps, and every prefix of small maps of every layer kind, which must keep
// the layers read whole before the cut and never read outside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_format/reader.h"
#include "plugins/qzr_sm/map.h"
#include "util/whole_file.h"

namespace {

using namespace qzr_sm;
namespace fmt = qzr::format;

const std::string kCases = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/cases/";

std::vector<uint8_t> bytes_of(const std::string& name) {
    std::string text;
    EXPECT_TRUE(util::read_whole_file(kCases + name, text)) << name;
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool read(CVMap& map, const std::vector<uint8_t>& bytes, size_t size) {
    fmt::Reader reader(bytes.data(), size);
    return map.Read(reader);
}

// Everything a layer holds, as text: two layers read alike give one text.
std::string summary(const CVLayer& l) {
    std::string s = std::to_string(l.type) + " " + std::to_string(l.nx) + "x" + std::to_string(l.ny) + " label " +
                    std::to_string(l.label_attribute) + " icon " + std::to_string(l.icon_id) + " flag " +
                    std::to_string(l.flag) + " pen " + std::to_string(l.pen.red) + "," + std::to_string(l.pen.green) +
                    "," + std::to_string(l.pen.blue) + " box " + std::to_string(l.box.min_x) + " " +
                    std::to_string(l.box.max_y) + "\n";
    auto points = [&s](const std::vector<GeoPoint>& pts) {
        for (const GeoPoint& p : pts) s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        s += "\n";
    };
    for (const auto& c : l.polyline_cells)
        for (const auto& p : c.parts) points(p.points);
    for (const auto& c : l.polygon_cells) {
        for (const auto& p : c.polygons) points(p.points);
        for (const auto& p : c.outlines) points(p.points);
        s += std::to_string(c.box.min_x) + " " + std::to_string(c.reserved) + "\n";
    }
    for (const auto& c : l.point_cells) {
        for (const auto& p : c.points) s += std::to_string(p.id) + " ";
        s += std::to_string(c.values.size()) + " " + std::string(c.values.begin(), c.values.end()) + "\n";
    }
    if (l.icons)
        s +=
            std::to_string(l.icons->entries.size()) + " icons, " + std::to_string(l.icons->pixels.size()) + " pixels\n";
    return s;
}

std::u16string label(const CVLayer& layer, size_t cell, int32_t point, int32_t attribute) {
    std::u16string out;
    if (!fmt::value_label(layer.attributes, layer.point_cells.at(cell).values, point, attribute, out)) return u"<none>";
    return out;
}

TEST(QzrSmMap, EdgeCaseMaps) {
    {
        CVMap map;
        ASSERT_TRUE(read(map, bytes_of("empty_v5.qzr"), bytes_of("empty_v5.qzr").size()));
        EXPECT_TRUE(map.layers.empty());
        EXPECT_EQ(map.box.min_x, 0.0);
        EXPECT_EQ(map.box.max_y, 0.0);
        EXPECT_EQ(map.version, 5);
    }
    {
        // A point layer without attributes ends right after its cells.
        const auto b = bytes_of("points_no_attributes_v3.qzr");
        CVMap map;
        ASSERT_TRUE(read(map, b, b.size()));
        ASSERT_EQ(map.layers.size(), 2u);
        EXPECT_EQ(map.layers[0]->label_attribute, -1);
        EXPECT_EQ(map.layers[1]->type, fmt::SFT_POLYLINE);
        EXPECT_EQ(map.layers[1]->pen, (Rgb{1, 2, 3}));
    }
    {
        // Text, int, a type that carries no value, double; the label is the
        // text of 50 units with no zero after them.
        const auto b = bytes_of("points_attributes_v5.qzr");
        CVMap map;
        ASSERT_TRUE(read(map, b, b.size()));
        const CVLayer& l = *map.layers[0];
        EXPECT_EQ(l.label_attribute, 0);
        EXPECT_EQ(label(l, 0, 0, 0), u"First");
        EXPECT_EQ(label(l, 0, 1, 0), u"A label of exactly fifty UTF-16 units, no ending..");
        EXPECT_EQ(label(l, 0, 1, 1), u"-2");
        EXPECT_EQ(label(l, 0, 1, 2), u"<none>");
        EXPECT_EQ(label(l, 0, 1, 3), u"-0.25");
        EXPECT_EQ(label(l, 0, 2, 0), u"<none>") << "no third point";
        EXPECT_EQ(map.layers[1]->type, fmt::SFT_POLYLINE);
    }
    {
        const auto b = bytes_of("icons_zero_v5.qzr");
        CVMap map;
        ASSERT_TRUE(read(map, b, b.size()));
        ASSERT_NE(map.icon_table, nullptr);
        EXPECT_TRUE(map.icon_table->entries.empty());
        EXPECT_EQ(map.layers[1]->type, fmt::SFT_POLYLINE);
        // The icon layer does not join the map's box.
        EXPECT_EQ(map.box.min_x, 10.0);
    }
    {
        // A layer type the format does not know fails the map and keeps no grid.
        const auto b = bytes_of("type7_v5.qzr");
        CVMap map;
        EXPECT_FALSE(read(map, b, b.size()));
        ASSERT_EQ(map.layers.size(), 1u);
        EXPECT_EQ(map.layers[0]->type, 7);
        EXPECT_EQ(map.layers[0]->nx, 0);
        EXPECT_EQ(map.layers[0]->ny, 0);
    }
    {
        // Version 4 polygon cells: the outline record's box is the one kept.
        const auto b = bytes_of("polygon_boxes_v4.qzr");
        CVMap map;
        ASSERT_TRUE(read(map, b, b.size()));
        const CVPolygonSet& cell = map.layers[0]->polygon_cells.at(0);
        EXPECT_EQ(cell.box.min_x, 29.5);
        EXPECT_EQ(cell.reserved, 3);
        EXPECT_EQ(cell.polygons.size(), 1u);
        EXPECT_EQ(cell.outlines.size(), 1u);
        EXPECT_EQ(cell.polygon_points, 3);
        EXPECT_EQ(cell.outline_points, 3);
    }
}

// Picture and raster layers are walked past: what follows them reads as it
// would without them.
TEST(QzrSmMap, PictureAndRasterLayersAreWalkedPast) {
    for (const char* name : {"image_v5.qzr", "raster_v5.qzr", "all_kinds_v4.qzr", "all_kinds_v5.qzr"}) {
        const auto b = bytes_of(name);
        CVMap map;
        ASSERT_TRUE(read(map, b, b.size())) << name;
        const CVLayer& last = *map.layers.back();
        EXPECT_TRUE(last.type == fmt::SFT_POLYLINE || last.type == fmt::SFT_POINT) << name;
        for (const auto& layer : map.layers) {
            if (layer->type != fmt::SFT_IMAGE && layer->type != fmt::SFT_RRE) continue;
            EXPECT_TRUE(layer->polyline_cells.empty() && layer->point_cells.empty()) << name;
        }
    }
}

// Every prefix of a map fails, and keeps the layers before the cut as the
// whole file has them, no layers after the one it fell in, and the box of the whole
// layers only. Under the sanitizers this also shows that no cut reads
// outside the bytes given.
TEST(QzrSmMap, EveryPrefixKeepsTheLayersReadWhole) {
    for (const char* name : {"all_kinds_v4.qzr", "all_kinds_v5.qzr", "points_attributes_v5.qzr", "polygon_boxes_v4.qzr",
                             "icons_first_v5.qzr"}) {
        const auto b = bytes_of(name);
        CVMap whole;
        ASSERT_TRUE(read(whole, b, b.size())) << name;
        std::vector<std::string> full;
        for (const auto& l : whole.layers) full.push_back(summary(*l));
        size_t last_whole = 0;
        for (size_t cut = 0; cut < b.size(); ++cut) {
            CVMap map;
            ASSERT_FALSE(read(map, b, cut)) << name << " cut at " << cut;
            if (map.layers.empty()) continue;  // the cut is in the file's header
            ASSERT_LE(map.layers.size(), full.size()) << name << " cut at " << cut;
            size_t n = 0;
            while (n < map.layers.size() && summary(*map.layers[n]) == full[n]) ++n;
            // The layers read whole never shrink as the cut moves on.
            EXPECT_GE(n, last_whole) << name << " cut at " << cut;
            last_whole = std::max(last_whole, n);
            // Layers are made as their records begin: after those read whole
            // only the one the cut fell in, none for the layers declared after it.
            EXPECT_LE(map.layers.size(), n + 1) << name << " cut at " << cut;
            GeoBox box;
            bool any = false;
            for (size_t i = 0; i < n && i < map.layers.size(); ++i) {
                const CVLayer& l = *map.layers[i];
                if (l.type >= fmt::SFT_ICONS) continue;
                if (!any) {
                    box = l.box;
                    any = true;
                    continue;
                }
                box.min_x = std::min(box.min_x, l.box.min_x);
                box.min_y = std::min(box.min_y, l.box.min_y);
                box.max_x = std::max(box.max_x, l.box.max_x);
                box.max_y = std::max(box.max_y, l.box.max_y);
            }
            EXPECT_EQ(map.box.min_x, box.min_x) << name << " cut at " << cut;
            EXPECT_EQ(map.box.max_y, box.max_y) << name << " cut at " << cut;
        }
        EXPECT_GE(last_whole + 1, full.size()) << name;
    }
}

}  // namespace
