// Loaded maps: what reading keeps, what painting shows, and what a broken
// file leaves (nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"
#include "tests/qzr/canvas_support.h"

namespace {

using qzr::CVMap;
using qzr::rgb;
using qzr_test::CanvasOn;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";

std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(kFixtures + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool read(CVMap& map, const std::vector<uint8_t>& bytes, size_t size) {
    qzr::format::Reader r(bytes.data(), size);
    return map.Read(r);
}

bool read(CVMap& map, const std::string& name) {
    std::vector<uint8_t> b = load(name);
    return read(map, b, b.size());
}

void set_view(CVMap& map, double lon, double lat, double mpp, int w, int h, double angle = 0) {
    map.SetView(w, h);
    map.SetPosition(lon, lat, angle);
    map.SetScale(mpp);
}

int count(const qzr::CVCanvas& c, qzr::COLORREF colour) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) n += c.pixel(x, y) == colour;
    return n;
}

// The town's colours (as tools/qzrgen/qzrgen.py writes them).
constexpr qzr::COLORREF kBlock = rgb(222, 210, 198), kBlockPen = rgb(180, 165, 150), kMinor = rgb(150, 150, 150),
                        kLand = rgb(242, 239, 233), kHeightEdge = rgb(80 & 0xF8, 30 & 0xFC, 120 & 0xF8);
constexpr double kLon = 37.615, kLat = 55.75;

TEST(QzrMap, IconTableAndBoxOfTheVectorLayers) {
    CVMap map;
    ASSERT_TRUE(read(map, "cases/icons_first_v5.qzr"));
    ASSERT_NE(map.icon_table, nullptr);
    const qzr::CVIconTable& icons = *map.icon_table;
    EXPECT_EQ(icons.icon_pixels(9), icons.pixels.data() + 256);
    EXPECT_EQ(icons.icon_pixels(7), nullptr);
    EXPECT_EQ(icons.pixel_count(5), 320);
    EXPECT_EQ(icons.pixel_count(0), 0);
    // The icon layer does not count: the first vector layer's box, widened by the second.
    double a, b, c, d;
    map.GetBoundingBox(&a, &b, &c, &d);
    EXPECT_EQ(a, 29.0);
    EXPECT_EQ(b, 50.0);
    EXPECT_EQ(c, 31.0);
    EXPECT_EQ(d, 52.0);

    CVMap empty;
    ASSERT_TRUE(read(empty, "cases/empty_v5.qzr"));
    empty.GetBoundingBox(&a, &b, &c, &d);
    EXPECT_EQ(a + b + c + d, 0.0);
    set_view(empty, 0, 0, 10, 20, 20);
    CanvasOn canvas(20, 20);
    empty.Paint(*canvas);
    EXPECT_EQ(count(*canvas, 0x00FFFFFF), 400);
}

TEST(QzrMap, AttributeValuesAndTheirLabelText) {
    for (int version : {4, 5}) {
        CVMap map;
        ASSERT_TRUE(read(map, "cases/points_attributes_v" + std::to_string(version) + ".qzr"));
        const qzr::CVLayer& layer = *map.layers[0];
        EXPECT_EQ(layer.label_attribute, version >= 5 ? 0 : -1);
        const qzr::CVPointSet& cell = layer.point_cells[0];
        std::wstring text;
        struct Case {
            int point, attribute;
            bool ok;
            const wchar_t* text;
        } cases[] = {{0, 0, true, L"First"}, {1, 0, true, L"A label of exactly fifty UTF-16 units, no ending.."},
                     {0, 1, true, L"1"},     {1, 1, true, L"-2"},
                     {0, 2, false, L""},  // an unknown type holds no value
                     {0, 3, true, L"1.5"},   {1, 3, true, L"-0.25"},
                     {2, 0, false, L""},     {0, 4, false, L""}};
        for (const auto& c : cases) {
            EXPECT_EQ(cell.value_text(layer.attributes, c.point, c.attribute, text), c.ok)
                << c.point << "," << c.attribute;
            EXPECT_EQ(text, c.text);
        }
    }
    // A value set for the point past the last changes nothing.
    CVMap map;
    ASSERT_TRUE(read(map, "cases/points_attributes_v5.qzr"));
    qzr::CVLayer& layer = *map.layers[0];
    qzr::CVPointSet& cell = layer.point_cells[0];
    const std::vector<uint8_t> before = cell.values;
    const int32_t v = 99;
    cell.set_value(layer.attributes, cell.point_count(), 1, 1, &v);
    cell.set_value(layer.attributes, -1, 1, 1, &v);
    EXPECT_EQ(cell.values, before);
    cell.set_value(layer.attributes, 0, 1, 1, &v);
    EXPECT_NE(cell.values, before);
}

TEST(QzrMap, SecondRecordOfAPolygonCellKeepsItsBox) {
    CVMap map;
    ASSERT_TRUE(read(map, "cases/polygon_boxes_v4.qzr"));
    const qzr::CVPolygonSet& cell = map.layers[0]->polygon_cells[0];
    EXPECT_EQ(cell.box.min_x, 29.5);
    EXPECT_EQ(cell.reserved, 3);
    EXPECT_EQ(cell.polygons.size(), 1u);
    EXPECT_EQ(cell.outlines.size(), 1u);
}

TEST(QzrMap, CellVisibility) {
    CVMap map;
    set_view(map, 0, 0, 10, 100, 80);
    auto box_at = [&](int left, int top, int right, int bottom) {
        // The box whose corners land on these pixels (geographic y grows upwards).
        qzr::GeoPoint a = map.projection->PixelToGeo({left, bottom});
        qzr::GeoPoint b = map.projection->PixelToGeo({right, top});
        return qzr::CVBox{a.x, a.y, b.x, b.y};
    };
    struct Case {
        int l, t, r, b;
        bool visible;
    } cases[] = {{-50, 10, -10, 30, false},       {-50, 10, 1, 30, true},    {-50, 10, 0, 30, false},
                 {99, 79, 120, 90, true},         {100, 10, 120, 30, false}, {10, -40, 30, 0, false},
                 {-1000, -1000, 1000, 1000, true}};
    for (const auto& c : cases) {
        qzr::CVBox box = box_at(c.l, c.t, c.r, c.b);
        EXPECT_EQ(box.intersects_view(*map.projection, map.view_rect), c.visible)
            << c.l << "," << c.t << " - " << c.r << "," << c.b;
    }
}

// Polygons read below version 3 draw nothing; version 3 fills them; above 3
// their outlines are drawn over the fill.
TEST(QzrMap, PolygonDrawingFollowsTheVersion) {
    struct Case {
        const char* file;
        bool blocks, outlines;
    } cases[] = {{"town_v2.qzr", false, false},
                 {"town_v3.qzr", true, false},
                 {"town_v4.qzr", true, true},
                 {"town_v5.qzr", true, true}};
    for (const auto& c : cases) {
        CVMap map;
        ASSERT_TRUE(read(map, c.file));
        set_view(map, kLon, kLat, 10, 240, 320);
        CanvasOn canvas(240, 320);
        map.Paint(*canvas);
        EXPECT_EQ(count(*canvas, kBlock) > 1000, c.blocks) << c.file;
        EXPECT_EQ(count(*canvas, kBlockPen) > 100, c.outlines) << c.file;
        EXPECT_GT(count(*canvas, kMinor), 1000) << c.file;  // the streets in every version
    }
}

// The heights layer's 8 x 8 icon is drawn at its own size, and its label is
// the height as decimal text.
TEST(QzrMap, IconsAtTheirStoredSizeAndNumberLabels) {
    CVMap map;
    ASSERT_TRUE(read(map, "town_v5.qzr"));
    // Centre the view on the first height mark (1300 m east, 800 m south).
    const qzr::CVLayer& heights = *map.layers.back();
    ASSERT_EQ(heights.icon_id, 9);
    const qzr::FixedPoint mark = heights.point_cells[0].points[0].at;
    set_view(map, mark.x / 1048576.0, mark.y / 1048576.0, 10, 240, 320);
    CanvasOn canvas(240, 320);
    map.Paint(*canvas);
    const qzr::PixelPoint c = map.projection->FixedToPixel(mark.x, mark.y);
    // Edge ring of the 8 x 8 icon: columns c.x - 4 .. c.x + 3.
    EXPECT_EQ(canvas->pixel(c.x - 4, c.y - 4), kHeightEdge);
    EXPECT_EQ(canvas->pixel(c.x + 3, c.y + 3), kHeightEdge);
    EXPECT_NE(canvas->pixel(c.x + 4, c.y), kHeightEdge);
    EXPECT_NE(canvas->pixel(c.x - 5, c.y), kHeightEdge);
    map.PaintLabels(*canvas);
    // "152.5" in black, 8 pixels right of and below the point.
    int black = 0;
    for (int y = c.y + 8; y < c.y + 20; ++y)
        for (int x = c.x + 8; x < c.x + 8 + 5 * 6; ++x) black += canvas->pixel(x, y) == 0;
    EXPECT_GT(black, 20);
}

TEST(QzrMap, PointsWithoutTheirIconAreSinglePenPixels) {
    CVMap map;
    ASSERT_TRUE(read(map, "town_v5.qzr"));
    // The first street-name spot: 60 m east of the westernmost street, 4 m north of a cross street.
    const double lon = kLon + (-1500 + 60) / (111320.0 * std::cos(kLat * M_PI / 180)),
                 lat = kLat + (-1000 + 200 + 4) / 111320.0;
    set_view(map, lon, lat, 5, 240, 320);
    CanvasOn canvas(240, 320);
    map.Paint(*canvas);
    const qzr::PixelPoint c = map.projection->GeoToPixel({lon, lat});
    EXPECT_EQ(canvas->pixel(c.x, c.y), kMinor);
    // North of it lies land (the cross street runs a pixel south of the point).
    EXPECT_EQ(canvas->pixel(c.x - 1, c.y - 1), kLand);
    EXPECT_EQ(canvas->pixel(c.x, c.y - 1), kLand);
    EXPECT_EQ(canvas->pixel(c.x + 1, c.y - 1), kLand);
    map.PaintLabels(*canvas);  // "Garden St" at +3, +3
    int black = 0;
    for (int y = c.y + 3; y < c.y + 15; ++y)
        for (int x = c.x + 3; x < c.x + 3 + 9 * 6; ++x) black += canvas->pixel(x, y) == 0;
    EXPECT_GT(black, 40);
    EXPECT_NE(canvas->pixel(c.x + 1, c.y + 1), 0u);
}

// The town moved to other hemispheres and beside 180 degrees draws the same
// picture (only rounding moves a pixel here and there).
TEST(QzrMap, TheSameTownAnywhereLooksTheSame) {
    struct Place {
        const char* file;
        double lon, lat;
    } places[] = {{"town_v5.qzr", 37.615, 55.75},       {"town_tokyo.qzr", 139.7, 35.68},
                  {"town_sydney.qzr", 151.2, -33.87},   {"town_buenos_aires.qzr", -58.4, -34.6},
                  {"town_east180.qzr", 179.965, -16.8}, {"town_west180.qzr", -179.965, 51.8}};
    std::vector<int> reference;
    for (const auto& p : places) {
        CVMap map;
        ASSERT_TRUE(read(map, p.file));
        // The towns were laid out in metres: compare blocks, land and streets
        // by their counts. (310 rows: no street runs along the view's edge.)
        set_view(map, p.lon, p.lat, 5, 240, 310);
        CanvasOn canvas(240, 310);
        map.Paint(*canvas);
        std::vector<int> counts = {count(*canvas, kBlock), count(*canvas, kLand), count(*canvas, kMinor)};
        EXPECT_GT(counts[0], 5000) << p.file;
        if (reference.empty()) {
            reference = counts;
            continue;
        }
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_NEAR(counts[i], reference[i], reference[i] * 0.03) << p.file << " colour " << i;
    }
}

// A cut file, or one with a coordinate that is not a number, is no map.
TEST(QzrMap, EveryPrefixIsNoMap) {
    for (const char* file : {"cases/all_kinds_v4.qzr", "cases/all_kinds_v5.qzr"}) {
        const std::vector<uint8_t> bytes = load(file);
        for (size_t n = 0; n < bytes.size(); ++n) {
            CVMap map;
            ASSERT_FALSE(read(map, bytes, n)) << file << " cut at " << n;
        }
        CVMap whole;
        EXPECT_TRUE(read(whole, bytes, bytes.size()));
    }
    // Found by the fuzzer: a cell grid far bigger than the file.
    std::ifstream f(std::string(WR_TEST_SOURCE_DIR) + "/fixtures/fuzz_cells_past_the_end.qzr", std::ios::binary);
    const std::vector<uint8_t> hostile{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(hostile.empty());
    CVMap refused;
    EXPECT_FALSE(read(refused, hostile, hostile.size()));

    std::vector<uint8_t> nan = load("minimal.qzr");
    const double not_a_number = std::nan("");
    std::memcpy(&nan[151], &not_a_number, 8);  // point 0 x
    CVMap map;
    EXPECT_FALSE(read(map, nan, nan.size()));
}

}  // namespace
