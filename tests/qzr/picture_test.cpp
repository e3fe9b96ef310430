// Picture layers: decoding through the platform's codecs, a picture that
// cannot be decoded, where the picture lands in the view, conversions of a
// picture map in degrees, and vector layers over the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/shell/msgbox.h"
#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"
#include "tests/qzr/canvas_support.h"

namespace {

using qzr::CVMap;
using qzr_test::CanvasOn;

const std::string kMaps = std::string(WR_QZR_TEST_MAPS) + "/";
const std::string kFixtures = std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/";

// The generated picture: pixel (x, y) is red x, green y, blue 77, and pixel
// (0, 0) lies at this point, 1e-4 degree per pixel east and south.
constexpr double kLon0 = 37.605, kLat0 = 55.755, kStep = 1e-4;

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool read_file(CVMap& map, const std::string& path) {
    qzr::format::Reader r;
    return r.open_file(path) && map.Read(r);
}

bool read_bytes(CVMap& map, const std::vector<uint8_t>& bytes) {
    qzr::format::Reader r(bytes.data(), bytes.size());
    return map.Read(r);
}

void set_view(CVMap& map, double lon, double lat, double mpp, int w, int h) {
    map.SetView(w, h);
    map.SetPosition(lon, lat, 0);
    map.SetScale(mpp);
}

TEST(PictureLayer, EveryFormatDecodesAndSetsTheView) {
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"picture_bmp.qzr", 200, 150}, {"picture_gif.qzr", 128, 96}, {"picture_jpeg.qzr", 200, 150}};
    for (const auto& c : cases) {
        CVMap map;
        ASSERT_TRUE(read_file(map, kMaps + c.file)) << c.file;
        const qzr::CVImageShape* image = map.layers[0]->image.get();
        ASSERT_NE(image, nullptr) << c.file;
        ASSERT_NE(image->bitmap, nullptr) << c.file;
        EXPECT_EQ(image->bitmap->width(), c.width) << c.file;
        EXPECT_EQ(image->bitmap->height(), c.height) << c.file;
        EXPECT_TRUE(map.has_raster_or_image);
        EXPECT_FALSE(map.has_raster);
        EXPECT_EQ(map.projection, &map.layers[0]->image->georeference);
        // The scale is read back as set, and steps through the plain steps.
        set_view(map, kLon0 + 0.005, kLat0 - 0.005, 40.0, 240, 320);
        EXPECT_NEAR(map.GetScale(), 40.0, 1e-9) << c.file;
        EXPECT_EQ(map.GetScaleStep(40.0, +1), 50.0) << c.file;
    }
}

TEST(PictureLayer, APictureThatCannotBeDecodedLoadsAndDrawsNothing) {
    plat::set_message_box_auto(true);
    std::vector<uint8_t> bytes = bytes_of(kMaps + "picture_bmp.qzr");
    // The picture's bytes start after the header, the type, the name, the 22
    // values and width, height and size.
    const size_t data = 11 + 4 + 20 + 22 * 8 + 12;
    ASSERT_EQ(bytes[data], 'B');
    std::memset(&bytes[data], 0xA5, 64);
    plat::clear_message_box_log();
    CVMap map;
    ASSERT_TRUE(read_bytes(map, bytes));
    ASSERT_EQ(plat::message_box_log().size(), 1u);  // once for the load
    EXPECT_EQ(plat::message_box_log()[0].text, L"Decompressing image error");
    EXPECT_EQ(map.layers[0]->image->bitmap, nullptr);
    CanvasOn canvas(240, 320);
    set_view(map, kLon0 + 0.01, kLat0 - 0.004, 10, 240, 320);
    map.Paint(*canvas);
    int white = 0, line = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            white += canvas->pixel(x, y) == 0x00FFFFFF;
            line += canvas->pixel(x, y) == qzr::rgb(255, 0, 255);
        }
    EXPECT_GT(line, 100);  // the rest of the map draws
    EXPECT_EQ(white + line, 240 * 320);
    EXPECT_EQ(plat::message_box_log().size(), 1u);  // painting shows nothing more

    // A picture of size 0 fails the whole map.
    std::vector<uint8_t> zero = bytes_of(kFixtures + "cases/image_v5.qzr");
    std::memset(&zero[11 + 4 + 20 + 22 * 8 + 8], 0, 4);
    CVMap refused;
    EXPECT_FALSE(read_bytes(refused, zero));
}

// The picture pixel under the view's geographic centre is drawn at the
// view's centre, at every centre: the picture moves with the view.
TEST(PictureLayer, TheCentresPixelLandsAtTheViewsCentre) {
    CVMap map;
    ASSERT_TRUE(read_file(map, kMaps + "picture_bmp.qzr"));
    struct Case {
        double px, py;  // picture pixel (fractions included) under the centre
        int w, h;
    } cases[] = {{100.5, 75.5, 240, 320}, {10.25, 140.75, 240, 320}, {190.9, 3.1, 241, 319}, {0.5, 0.5, 100, 100}};
    for (const auto& c : cases) {
        CanvasOn canvas(c.w, c.h);
        const double lon = kLon0 + c.px * kStep, lat = kLat0 - c.py * kStep;
        set_view(map, lon, lat, 10, c.w, c.h);
        for (int paint = 0; paint < 2; ++paint) {  // a second paint moves nothing
            canvas->clear(0x00FFFFFF);
            map.Paint(*canvas);
            const qzr::COLORREF at = canvas->pixel(c.w / 2, c.h / 2);
            const int x = static_cast<int>(at & 0xFF), y = static_cast<int>((at >> 8) & 0xFF);
            EXPECT_EQ((at >> 16) & 0xFF, 77u) << c.px << "," << c.py;
            EXPECT_NEAR(x, c.px, 1.0) << c.px << "," << c.py << " paint " << paint;
            EXPECT_NEAR(y, c.py, 1.0) << c.px << "," << c.py << " paint " << paint;
        }
        // The conversions agree with the picture, in degrees.
        double sx = 0, sy = 0, back_lon = 0, back_lat = 0;
        ASSERT_TRUE(map.ToScreen(lon, lat, &sx, &sy));
        EXPECT_EQ(sx, c.w / 2);
        EXPECT_EQ(sy, c.h / 2);
        ASSERT_TRUE(map.FromScreen(c.w / 2, c.h / 2, &back_lon, &back_lat));
        EXPECT_NEAR(back_lon, lon, kStep);
        EXPECT_NEAR(back_lat, lat, kStep);
        for (const qzr::PixelPoint q : {qzr::PixelPoint{0, 0}, qzr::PixelPoint{c.w - 1, 7}}) {
            ASSERT_TRUE(map.FromScreen(q.x, q.y, &back_lon, &back_lat));
            ASSERT_TRUE(map.ToScreen(back_lon, back_lat, &sx, &sy));
            EXPECT_NEAR(sx, q.x, 1.0);
            EXPECT_NEAR(sy, q.y, 1.0);
        }
    }
}

// The line over the picture's rows 40 to 41 is drawn there: vector layers
// follow the picture's georeference.
TEST(PictureLayer, VectorLayersLandOnThePicture) {
    CVMap map;
    ASSERT_TRUE(read_file(map, kMaps + "picture_bmp.qzr"));
    CanvasOn canvas(240, 320);
    set_view(map, kLon0 + 100.5 * kStep, kLat0 - 75.5 * kStep, 10, 240, 320);
    map.Paint(*canvas);
    const int row = 160 - 75 + 40;  // the view's centre row shows picture row 75
    int on_row = 0, elsewhere = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (canvas->pixel(x, y) == qzr::rgb(255, 0, 255)) (y == row || y == row + 1 ? on_row : elsewhere)++;
    EXPECT_GE(on_row, 199);
    EXPECT_EQ(elsewhere, 0);
}

TEST(PictureLayer, DecodingAtAPercentage) {
    CVMap map;
    ASSERT_TRUE(read_file(map, kMaps + "picture_bmp.qzr"));
    qzr::CVImageShape& image = *map.layers[0]->image;
    ASSERT_TRUE(image.rescale(2.0));  // half size
    EXPECT_EQ(image.bitmap->width(), 100);
    EXPECT_EQ(image.bitmap->height(), 75);
    plat::set_message_box_auto(true);
    EXPECT_FALSE(image.rescale(0.0));
    EXPECT_FALSE(image.decode(0.001));      // nothing left of the picture
    EXPECT_FALSE(image.decode(100000));     // beyond the largest picture
    EXPECT_EQ(image.bitmap->width(), 100);  // a failed decode keeps the last picture
}

}  // namespace
