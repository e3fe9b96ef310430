// Painting the Smartphone build's map: which parts and cells reach the
// painter and where (a recording painter), and how the device-context
// painter sets an icon's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_sm/map.h"
#include "plugins/qzr_sm/painter.h"
#include "skinner/core/canvas.h"

namespace {

using namespace qzr_sm;
namespace fmt = qzr::format;

// Every call as text.
class Recorder : public CVPainter {
public:
    // Markers and icons record only their position, and an icon its size, so a case compares where
    // each lands, not its colour or pixels.
    void point_marker(int32_t x, int32_t y, double, Rgb) override { add("marker", x, y); }
    void icon(const uint16_t*, int32_t x, int32_t y, int32_t w, int32_t h) override {
        add("icon " + std::to_string(w) + "x" + std::to_string(h), x, y);
    }
    // The text is cut to the length passed, and the font and alignment go into the record, so a
    // change to either shows as a different string.
    void text(const wchar_t* t, int32_t length, int32_t x, int32_t y, int font, int alignment) override {
        add("text '" + std::string(t, t + length) + "' font " + std::to_string(font) + " align " +
                std::to_string(alignment),
            x, y);
    }
    // Both shapes record their colour and every projected point; in these tests a polygon shows
    // the layer's brush and a polyline its pen.
    void polygon(const plat::Point* p, int32_t n, Rgb c) override { shape("polygon", p, n, c); }
    void polyline(const plat::Point* p, int32_t n, Rgb c) override { shape("polyline", p, n, c); }

    // Calls in the order the painter received them; the tests compare the whole sequence.
    std::vector<std::string> calls;

private:
    void add(const std::string& what, int32_t x, int32_t y) {
        calls.push_back(what + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    // For example, a pen of 1,2,3 and two points gives "polyline 1,2,3: 120,160 131,160".
    void shape(const std::string& what, const plat::Point* p, int32_t n, Rgb c) {
        std::string s =
            what + " " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ":";
        for (int32_t i = 0; i < n; ++i) s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
        calls.push_back(s);
    }
};

// The host's view: centre (0, 0), 10 m/px, 240 x 320; 0.001 degrees is
// 11.13 pixels.
CVMapProjection view(double angle = 0) {
    CVMapProjection p;
    p.set_view(240, 320, 0.01);
    const double centre[2] = {0, 0};
    p.set_center(centre, angle);
    // Dividing the 0.01 given to set_view by 10 gives 10 m a pixel. The point (0.001, 0.001) then
    // lands at 131,148, right of and above the centre pixel 120,160, since screen y grows
    // downward.
    p.set_scale(0.01 / 10);
    return p;
}

// The whole bitmap, so only the cell tests decide what is skipped.
constexpr ViewRect kView{0, 0, 240, 320};

// Every part starts at point 0. part_count sets how many parts the shape claims, so a case can
// give none, one or two over the same points.
CVPolylineShape part(std::vector<GeoPoint> points, size_t part_count = 1) {
    CVPolylineShape s;
    s.part_starts.assign(part_count, 0);
    s.points = std::move(points);
    return s;
}

// All layers paint their shapes before any paints labels, so labels always come after the shapes
// in the calls.
std::vector<std::string> paint(const CVMap& map, double angle = 0) {
    const CVMapProjection p = view(angle);
    Recorder r;
    for (const auto& l : map.layers) l->Paint(p, kView, r);
    for (const auto& l : map.layers) l->PaintLabels(p, kView, r);
    return r.calls;
}

// The layer is held by a unique_ptr, so the returned reference stays valid as more layers are
// pushed. The back pointer lets the layer reach the map's icon table.
CVLayer& add_layer(CVMap& map, int32_t type) {
    map.layers.push_back(std::make_unique<CVLayer>());
    CVLayer& l = *map.layers.back();
    l.type = type;
    l.map = &map;
    return l;
}

TEST(QzrSmPaint, PartsAreDrawnOnlyWithOnePartAndTwoPoints) {
    struct Case {
        const char* what;
        CVPolylineShape shape;
        std::vector<std::string> calls;
    } cases[] = {
        {"a line", part({{0, 0}, {0.001, 0.001}}), {"polyline 0,0,128: 120,160 131,148"}},
        {"two parts", part({{0, 0}, {0.001, 0.001}}, 2), {}},
        {"one point", part({{0, 0}}), {}},
        {"no part count", part({{0, 0}, {0.001, 0.001}}, 0), {}},
    };
    // Each cell's box of ±0.01 degrees holds the view's centre, so every case passes the cell test
    // and only the shape decides. The pen, left at its default, records as 0,0,128.
    for (const auto& c : cases) {
        CVMap map;
        CVLayer& l = add_layer(map, fmt::SFT_POLYLINE);
        CVPolylineSet& cell = l.polyline_cells.emplace_back();
        cell.box = GeoBox{-0.01, -0.01, 0.01, 0.01};
        cell.parts.push_back(c.shape);
        EXPECT_EQ(paint(map), c.calls) << c.what;
    }
}

TEST(QzrSmPaint, PolygonCellsDrawRingsThenOutlinesAndNothingWithoutRings) {
    CVMap map;
    CVLayer& l = add_layer(map, fmt::SFT_POLYGON);
    l.pen = Rgb{1, 2, 3};
    l.brush = Rgb{4, 5, 6};
    // The first cell has a ring and an outline; the second has only an outline.
    l.polygon_cells.resize(2);
    CVPolygonSet& with_rings = l.polygon_cells[0];
    with_rings.box = GeoBox{-0.01, -0.01, 0.01, 0.01};
    with_rings.outlines.push_back(part({{0, 0}, {0.001, 0}}));
    CVPolygonShape ring;
    ring.part_starts = {0};
    ring.points = {{0, 0}, {0.001, 0}, {0, 0.001}};
    with_rings.polygons.push_back(ring);
    // Maps before version 3 hold outlines only: nothing is drawn.
    CVPolygonSet& outlines_only = l.polygon_cells[1];
    outlines_only.box = with_rings.box;
    outlines_only.outlines.push_back(part({{0, 0}, {0, 0.001}}));
    // Only the first cell draws: its ring filled with the brush, then its outline in the pen.
    EXPECT_EQ(paint(map),
              (std::vector<std::string>{"polygon 4,5,6: 120,160 131,160 120,148", "polyline 1,2,3: 120,160 131,160"}));
}

// Only the (min, min) and (max, max) corners of a cell's box are tested: at
// 45 degrees this cell holds the view's centre, yet both corners fall below
// the view.
TEST(QzrSmPaint, CellsAreTestedByTwoCornersOfTheirBox) {
    struct Case {
        double angle;
        size_t calls;
    } cases[] = {{0, 1}, {M_PI / 4, 0}, {M_PI / 2, 1}};
    for (const auto& c : cases) {
        CVMap map;
        CVLayer& l = add_layer(map, fmt::SFT_POLYLINE);
        CVPolylineSet& cell = l.polyline_cells.emplace_back();
        // The corners tested are (0, -0.04) and (0.04, 0). The part lies a few pixels from the
        // centre at every angle, so only those corners decide whether it is drawn.
        cell.box = GeoBox{0, -0.04, 0.04, 0};
        cell.parts.push_back(part({{0.0001, -0.0001}, {0.001, -0.001}}));
        EXPECT_EQ(paint(map, c.angle).size(), c.calls) << c.angle;
    }
}

// Icons centred on the point, labels centred at (X + 8, Y + 8) beside an
// icon and at (X + 3, Y + 3) without one; no label for an attribute the
// layer does not have.
TEST(QzrSmPaint, PointsAndLabels) {
    struct Case {
        const char* what;
        int32_t icon_id, label_attribute;
        std::vector<std::string> calls;
    } cases[] = {
        {"with icon", 5, 0, {"icon 16x16 at 131,148", "text 'Mill' font 0 align 0 at 139,156"}},
        {"without icon", 6, 0, {"marker at 131,148", "text 'Mill' font 0 align 0 at 134,151"}},
        {"no label", 5, -1, {"icon 16x16 at 131,148"}},
        {"label beyond the attributes", 5, 1, {"icon 16x16 at 131,148"}},
    };
    for (const auto& c : cases) {
        CVMap map;
        // The table is a local whose address the map keeps; it lives past the paint at the end of
        // each pass.
        CVIconTable icons;
        icons.entries.push_back(fmt::IconEntry{5, 16, 16});
        icons.pixels.assign(256, 0xFFFF);
        map.icon_table = &icons;
        CVLayer& l = add_layer(map, fmt::SFT_POINT);
        l.icon_id = c.icon_id;
        l.label_attribute = c.label_attribute;
        l.attributes.set({fmt::ATTR_TEXT});
        CVPointSet& cell = l.point_cells.emplace_back();
        cell.box = GeoBox{-0.01, -0.01, 0.01, 0.01};
        cell.points.push_back(CVPointSet::Point{1, 0.001, 0.001});
        // Room for one point's values under one text attribute, zeroed so the text past "Mill"
        // stays zero.
        cell.values.assign(l.attributes.bytes_for(1), 0);
        const char16_t name[] = u"Mill";
        std::vector<char16_t> text(fmt::kTextUnits, 0);
        std::copy(name, name + 4, text.begin());
        fmt::store_value(l.attributes, cell.values, 0, 0, fmt::ATTR_TEXT, text.data());
        // Resolved after icon_id and the table are set. Id 6 finds no entry, so that case draws a
        // marker instead.
        map.resolve_icons();
        // The icon at 131,148 is centred on the point. Its label moves 8 px right and down, or 3
        // px without an icon. Attribute 1 does not exist, so that case draws no text.
        EXPECT_EQ(paint(map), c.calls) << c.what;
    }
}

// The device-context painter: RGB565 to the device's colours, 0xFFFF left
// out, the icon's top-left pixel at (X - 8, Y - 8) for 16 x 16.
TEST(QzrSmPaint, IconPixelsOnTheDeviceContext) {
    plat::Bitmap* bitmap = plat::create_bitmap(40, 40);
    plat::Dc* dc = plat::create_compatible_dc(nullptr);
    plat::select_bitmap(dc, bitmap);
    plat::fill_rect(dc, plat::make_rect(0, 0, 40, 40), plat::rgb(10, 20, 30));
    {
        // The painter and canvas live only in this block, which ends before the pixels are read.
        skinner::CanvasImpl impl(dc, skinner::Point{0, 0}, skinner::Point{40, 40});
        CVGdiPainter painter(skinner::Canvas(&impl), PixelPoint{0, 0}, PixelPoint{40, 40});
        // All 0xFFFF, so every pixel but the three set below is left as the fill colour.
        std::vector<uint16_t> icon(256, 0xFFFF);
        icon[0] = 0xF800;             // top-left
        icon[1] = 0x001F;             // beside it
        icon[15 * 16 + 15] = 0x07E0;  // bottom-right
        painter.icon(icon.data(), 20, 20, 16, 16);
    }
    // Drawn at (20, 20) at 16 x 16, the icon covers 12..27 on both axes. 0xF800 keeps red's 5 bits
    // as 248, 0x07E0 keeps green's 6 bits as 252, and 0x001F gives blue 248. (11, 11) and (28, 28)
    // lie just outside.
    struct Case {
        int x, y;
        plat::Color colour;
    } cases[] = {{12, 12, plat::rgb(248, 0, 0)},  {13, 12, plat::rgb(0, 0, 248)},
                 {27, 27, plat::rgb(0, 252, 0)},  {14, 12, plat::rgb(10, 20, 30)},  // transparent
                 {11, 11, plat::rgb(10, 20, 30)}, {28, 28, plat::rgb(10, 20, 30)}};
    for (const auto& c : cases) EXPECT_EQ(plat::get_pixel(dc, c.x, c.y), c.colour) << c.x << "," << c.y;
    // The DC is deleted before the bitmap selected into it.
    plat::delete_dc(dc);
    plat::delete_object(bitmap);
}

}  // namespace
