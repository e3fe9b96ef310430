// Raster layers: the view of one layer (zoom steps, shift, conversions),
// what reading a layer keeps, the raster cache across layers and maps, and
// the kept frames.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "plugins/qzr/debug_log.h"
#include "plugins/qzr/map.h"
#include "plugins/qzr/raster.h"
#include "slategfx/ce_paint.h"

namespace {

using qzr::CVMap;
using qzr::CVRasterTransformation;
using qzr::GeoPoint;
using qzr::PixelPoint;

const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";

std::vector<uint8_t> load(const std::string& name) {
    std::ifstream f(kFixtures + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The transform of the hand-built raster case: 1024 x 600 pixels over
// longitude 37.60 .. 37.63 and latitude 55.76 down to 55.74.
const double kT[12] = {0.03 / 1024,          0.0,   37.60,       0.0,
                       -0.02 / 600,          55.76, 1024 / 0.03, 0.0,
                       -37.60 * 1024 / 0.03, 0.0,   -600 / 0.02, 55.76 * 600 / 0.02};

CVRasterTransformation conversion(double perfect, int w, int h) {
    CVRasterTransformation c;
    c.Init(kT, perfect);
    c.set_view(w, h);
    return c;
}

TEST(RasterView, ScaleSnapsToTheZoomSteps) {
    struct Case {
        double scale;  // asked, with a perfect scale of 2 metres per picture pixel
        double zoom;
    } cases[] = {
        {4.0, 0.5},
        {3.0, 0.66},
        {1.0, 2.0},
        // zoom asked: 0.8 rises to 1.0; 0.68 and 0.7 fall to 0.66; 0.52 to 0.5;
        // 0.56 rises to 0.66; 1.04 falls to 1.0, 1.06 rises to 1.5; 2.5 and 0.3 clamp.
        {2 / 0.8, 1.0},
        {2 / 0.68, 0.66},
        {2 / 0.7, 0.66},
        {2 / 0.52, 0.5},
        {2 / 0.56, 0.66},
        {2 / 1.04, 1.0},
        {2 / 1.06, 1.5},
        {2 / 2.5, 2.0},
        {2 / 0.3, 0.5},
        // A scale of 0 asks for an endless zoom (the last step), a negative one snaps to the first.
        {0.0, 2.0},
        {-3.0, 0.5},
    };
    for (const auto& c : cases) {
        CVRasterTransformation t = conversion(2.0, 240, 320);
        t.SetScale(c.scale);
        EXPECT_EQ(t.zoom, c.zoom) << c.scale;
        EXPECT_DOUBLE_EQ(t.scale, 2.0 / c.zoom) << c.scale;
    }
    CVRasterTransformation t = conversion(2.0, 240, 320);
    t.SetScale(3.0);
    EXPECT_NEAR(t.scale, 3.0303, 1e-4);
    t.SetScale(NAN);  // not a number: nothing changes
    EXPECT_EQ(t.zoom, 0.66);
}

TEST(RasterView, CentreShiftAndConversionsAgree) {
    const GeoPoint centre{37.615, 55.75};  // picture pixel (512, 300)
    CVRasterTransformation t = conversion(1.78, 240, 320);
    t.position = centre;
    t.SetScale(1.78);  // zoom 1.0
    ASSERT_EQ(t.zoom, 1.0);
    EXPECT_EQ(t.centre, (PixelPoint{512, 300}));
    EXPECT_EQ(t.shift, (PixelPoint{392, 140}));
    EXPECT_EQ(t.to_screen(centre), (PixelPoint{120, 160}));
    const GeoPoint back = t.FromScreen(120, 160);
    EXPECT_NEAR(back.x, centre.x, 0.03 / 1024);  // within the truncation of the centre pixel
    EXPECT_NEAR(back.y, centre.y, 0.02 / 600);
    // At zoom 2 in a view 240 wide the shift is the centre less 60 picture pixels.
    t.SetScale(1.78 / 2);
    ASSERT_EQ(t.zoom, 2.0);
    EXPECT_EQ(t.shift.x, t.centre.x - 60);
    EXPECT_EQ(t.shift.y, t.centre.y - 80);
    // A round trip lands within a picture pixel (one screen pixel at zoom 2 is half of one) at every zoom.
    for (double zoom : {0.5, 0.66, 1.0, 1.5, 2.0}) {
        t.SetScale(1.78 / zoom);
        ASSERT_EQ(t.zoom, zoom);
        for (const PixelPoint q : {PixelPoint{0, 0}, PixelPoint{239, 319}, PixelPoint{17, 250}}) {
            const PixelPoint again = t.project(t.FromScreen(q.x, q.y));
            EXPECT_LE(std::abs(again.x - q.x), 1) << zoom << " " << q.x;
            EXPECT_LE(std::abs(again.y - q.y), 1) << zoom << " " << q.y;
        }
    }
}

TEST(RasterView, NearestScale) {
    CVRasterTransformation t = conversion(2.0, 240, 320);
    struct Case {
        double scale;
        int direction;
        double expect;
    } cases[] = {
        {2 / 1.7, -1, 2 / 2.0},  {2 / 3.0, -1, 2 / 2.0},   // zoom above 1.5: the last step
        {2 / 0.4, +1, 2 / 0.5},  {2 / 0.2, +1, 2 / 0.5},   // zoom below 0.5: the first
        {2 / 1.0, 0, 2 / 1.0},   {2 / 0.66, 0, 2 / 0.66},  // on a step
        {2 / 1.0, +1, 2 / 0.66}, {2 / 1.0, -1, 2 / 1.5},
        {2 / 1.2, 0, 2 / 1.5},  // the distances are taken to the zoom values themselves
        {10.0, 0, 2 / 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(t.NearestScale(c.scale, c.direction), c.expect) << c.scale << " " << c.direction;
}

// Every conversion to the screen leaves one line in the trace.
TEST(RasterView, EveryConversionIsTraced) {
    CVRasterTransformation t = conversion(2.0, 240, 320);
    t.position = {37.615, 55.75};
    t.SetScale(2.0);
    const std::string path = qzr::DebugLog::default_path();
    qzr::debug_log().flush();
    auto lines = [&] {
        qzr::debug_log().flush();
        std::ifstream f(path);
        std::string line;
        int n = 0;
        while (std::getline(f, line)) n += line.rfind("to_screen pt = ", 0) == 0;
        return n;
    };
    const int before = lines();
    for (int i = 0; i < 25; ++i) t.to_screen({37.61 + i * 1e-4, 55.75});
    EXPECT_EQ(lines(), before + 25);
}

bool read(CVMap& map, const std::vector<uint8_t>& bytes) {
    qzr::format::Reader r(bytes.data(), bytes.size());
    return map.Read(r);
}

TEST(RasterLayer, ReadingKeepsTheLayerAndRegistersIt) {
    ASSERT_EQ(qzr::raster_cache, nullptr);
    {
        const std::vector<uint8_t> bytes = load("cases/raster_v5.qzr");
        CVMap map;
        ASSERT_TRUE(read(map, bytes));
        ASSERT_EQ(map.layers.size(), 2u);
        qzr::CVRasterShape* r = map.layers[0]->raster.get();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(map.has_raster);
        EXPECT_EQ(map.projection, &r->georeference);
        EXPECT_EQ(r->cache_id, 42);
        EXPECT_TRUE(r->usable());
        // The record ends where it says: the layer after it reads whole.
        EXPECT_EQ(map.layers[1]->box.min_x, 10.0);
        EXPECT_EQ(map.layers[1]->line_cells[0].parts[0].points.size(), 2u);
        // Without rotation the picture's box runs from (t2, t5) to (t0 W + t2, t4 H + t5).
        EXPECT_DOUBLE_EQ(r->image_box.min_x, 37.60);
        EXPECT_DOUBLE_EQ(r->image_box.max_x, 37.63);
        EXPECT_DOUBLE_EQ(r->image_box.min_y, 55.74);
        EXPECT_DOUBLE_EQ(r->image_box.max_y, 55.76);
        // The cache: made by the first layer, which is its current one.
        ASSERT_NE(qzr::raster_cache, nullptr);
        EXPECT_EQ(qzr::raster_cache->CurrentLayer(), r);
        EXPECT_EQ(qzr::raster_cache->CurrentZoom(), 70.0);
        EXPECT_DOUBLE_EQ(qzr::raster_cache->centre.x, 37.615);
        EXPECT_DOUBLE_EQ(qzr::raster_cache->centre.y, 55.75);
        // Metres per picture pixel: 0.03 degrees of longitude half a picture
        // above the top edge, on the radius of that latitude taken in degrees.
        const double f = 0.01745329251388889, lat = 55.77;
        const double radius = 6378245.0 - lat / 3.141592653589793 * 0.5 * 21382.0;
        const double chord = 2 * radius * std::cos(lat * f) * std::sin(0.015 * f);
        EXPECT_EQ(r->conversion.perfect_scale, std::trunc(chord) / 1024);
        EXPECT_EQ(qzr::chord_distance({37.585, lat}, {37.615, lat}), static_cast<int32_t>(chord));

        // The same layer again, in a second map: its id is taken, the first
        // stays current, and its going takes nothing of the first with it.
        auto second = std::make_unique<CVMap>();
        ASSERT_TRUE(read(*second, bytes));
        EXPECT_EQ(qzr::raster_cache->CurrentLayer(), r);
        EXPECT_EQ(qzr::raster_cache->layers.size(), 1u);
        second.reset();
        ASSERT_NE(qzr::raster_cache, nullptr);
        EXPECT_EQ(qzr::raster_cache->CurrentLayer(), r);
    }
    // The last layer gone, the cache goes; the next layer read makes a new one.
    EXPECT_EQ(qzr::raster_cache, nullptr);
    CVMap again;
    ASSERT_TRUE(read(again, load("cases/all_kinds_v5.qzr")));
    ASSERT_NE(qzr::raster_cache, nullptr);
    EXPECT_EQ(qzr::raster_cache->current_id, 7);
}

// A painter of another kind, or none, draws nothing.
TEST(RasterLayer, OnlyThePaintersOfTheLibraryDraw) {
    CVMap map;
    ASSERT_TRUE(read(map, load("cases/raster_v5.qzr")));
    qzr::CVRasterShape* r = map.layers[0]->raster.get();
    EXPECT_FALSE(r->Paint(nullptr));
    struct Stranger : telka_tech::slategfx::ce_paint {
        Stranger(plat::Dc* dc) : ce_paint(dc, plat::Rect{0, 0, 10, 10}, fill_background) {}
        const telka_tech::slategfx::runtime_class* get_runtime_class() const override {
            return &telka_tech::slategfx::object::classobject;
        }
    };
    plat::Dc* dc = plat::create_compatible_dc();
    {
        Stranger stranger(dc);
        EXPECT_FALSE(r->Paint(&stranger));
    }
    plat::delete_dc(dc);
}

// A layer whose header cannot be walked (frame sizes of 0, a picture of no
// width) loads with its map, never becomes the view's layer and draws nothing.
TEST(RasterLayer, AnUnusableLayerLoadsAndStaysAside) {
    std::vector<uint8_t> bytes = load("cases/raster_v5.qzr");
    // The embedded header starts after the type, the text (4 + 11 bytes), the cache id and the bodies' size.
    const size_t header = 11 + 4 + 4 + 11 + 4 + 4;
    ASSERT_EQ(bytes[header], 0xD1);  // 2001
    for (size_t field : {248, 268, 272}) std::fill_n(bytes.begin() + static_cast<long>(header + field), 4, 0);
    CVMap map;
    ASSERT_TRUE(read(map, bytes));
    const qzr::CVRasterShape* r = map.layers[0]->raster.get();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->usable());
    EXPECT_EQ(r->conversion.perfect_scale, 0.0);
    map.SetView(240, 320);
    map.SetPosition(37.615, 55.75, 0);
    map.SetScale(2);
    EXPECT_EQ(map.current_raster_layer, -1);  // the plain view answers
    EXPECT_EQ(map.GetScale(), 2.0);
    double b[4] = {1, 1, 1, 1};
    map.GetBoundingBox(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(b[0] + b[1] + b[2] + b[3], 0.0);
}

TEST(TileKeeper, HandsBackAndDropsTheLeastRecentlyShown) {
    namespace sg = telka_tech::slategfx;
    qzr::format::Reader file;
    ASSERT_TRUE(file.open_file(std::string(WR_QZR_TEST_MAPS) + "/raster_one.qzr"));
    CVMap map;
    ASSERT_TRUE(map.Read(file));
    sg::read_layer& a = map.layers[0]->raster->layer;
    sg::read_layer b;  // stands for another layer: only its address matters
    // Decoded frames of 256 x 200: 153,600 bytes each.
    auto frame = [&](int index) {
        auto f = std::make_unique<sg::ce_paint::bitmap>(&a, plat::Point{(index % 4) * 256, (index / 4) * 200}, nullptr,
                                                        nullptr, 1.0);
        EXPECT_TRUE(f->is_valid(nullptr)) << index;
        return f;
    };
    const size_t one = 256 * 200 * 3;
    qzr::TileKeeper keeper;
    keeper.keep(&a, 3, frame(3));
    std::unique_ptr<sg::ce_paint::bitmap> other = frame(3);
    const sg::ce_paint::bitmap* other_at = other.get();
    keeper.keep(&b, 3, std::move(other));  // another layer's frame 3
    keeper.keep(&a, 4, frame(4));
    EXPECT_EQ(keeper.count(), 3u);
    EXPECT_EQ(keeper.bytes(), 3 * one);
    EXPECT_EQ(keeper.take(&a, 5), nullptr);
    std::unique_ptr<sg::ce_paint::bitmap> back = keeper.take(&b, 3);
    EXPECT_EQ(back.get(), other_at);
    EXPECT_EQ(keeper.taken(), 1u);
    back.reset();
    keeper.keep(&a, 7, frame(7));
    // Shown last: 7, then 4, then 3. A bound of two frames drops frame 3.
    keeper.trim(2 * one);
    EXPECT_EQ(keeper.count(), 2u);
    EXPECT_EQ(keeper.take(&a, 3), nullptr);
    std::unique_ptr<sg::ce_paint::bitmap> four = keeper.take(&a, 4);
    EXPECT_NE(four, nullptr);
    four.reset();
    keeper.keep(&b, 1, frame(1));
    keeper.forget(&a);  // the layer goes: its frames with it
    EXPECT_EQ(keeper.count(), 1u);
    EXPECT_EQ(keeper.take(&a, 7), nullptr);
    EXPECT_EQ(keeper.bytes(), one);
}

}  // namespace
