// Crafted maps cost the Smartphone build memory and work in proportion to
// their size: counts that ask for more than the file carries take nothing, a
// load that runs out of memory fails cleanly, and a paint looks no icon up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugins/qzr_format/map_format.h"
#include "plugins/qzr_sm/map.h"
#include "plugins/qzr_sm/painter.h"
#include "tests/qzr_format/crafted_maps.h"
#include "tests/qzr_format/hostile_loads.h"
#include "tests/support/child_process.h"

namespace {

using namespace qzr_sm;
namespace fmt = qzr::format;

bool read(CVMap& map, const std::vector<uint8_t>& bytes) { return qzr_test::read_map(map, bytes); }

// Counts the icons drawn, by their first pixel, and the points without one.
class IconCounter : public CVPainter {
public:
    void point_marker(int32_t, int32_t, double, Rgb) override { ++markers; }
    void icon(const uint16_t* pixels, int32_t, int32_t, int32_t w, int32_t h) override {
        if (w > 0 && h > 0) ++icons[pixels[0]];
    }
    void text(const wchar_t*, int32_t, int32_t, int32_t, int, int) override {}
    void polygon(const plat::Point*, int32_t, Rgb) override {}
    void polyline(const plat::Point*, int32_t, Rgb) override {}

    std::map<uint16_t, int> icons;
    int markers = 0;
};

// The view around the crafted maps' centre at 2 m a pixel.
CVMapProjection view_of_centre() {
    CVMapProjection p;
    p.set_view(240, 320, 0.01);
    const double centre[2] = {qzr_test::MapBytes::kLon, qzr_test::MapBytes::kLat};
    p.set_center(centre, 0);
    p.set_scale(0.01 / 2);
    return p;
}

IconCounter paint(const CVMap& map) {
    const CVMapProjection p = view_of_centre();
    const ViewRect view{0, 0, 240, 320};
    IconCounter counter;
    for (const auto& l : map.layers) l->Paint(p, view, counter);
    for (const auto& l : map.layers) l->PaintLabels(p, view, counter);
    return counter;
}

TEST(QzrSmHostileMap, CountsCostNothingBeforeTheirBytesAreRead) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    qzr_test::expect_counts_cost_nothing_before_their_bytes<CVMap>();
}

TEST(QzrSmHostileMap, RunningOutOfMemoryFailsTheLoadAndKeepsNothing) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    qzr_test::expect_running_out_of_memory_fails_the_load<CVMap>(qzr_test::many_parts_map(400 * 1000));
}

TEST(QzrSmHostileMap, AttributeValuesOfTypesWithoutBytesAreNotWalked) {
    const std::vector<uint8_t> bytes = qzr_test::attribute_heavy_map(2000, 2000);
    const uint64_t before = fmt::work_counters().attribute_steps;
    CVMap map;
    ASSERT_TRUE(read(map, bytes));
    EXPECT_LE(fmt::work_counters().attribute_steps - before, bytes.size() / 4);
    const CVLayer& l = *map.layers[0];
    std::u16string text;
    ASSERT_TRUE(fmt::value_label(l.attributes, l.point_cells[0].values, 1999, 0, text));
    EXPECT_EQ(text, u"5997");
}

TEST(QzrSmHostileMap, APaintLooksUpNoIcons) {
    const std::vector<uint8_t> bytes = qzr_test::icon_heavy_map(5000, 400);
    CVMap map;
    ASSERT_TRUE(read(map, bytes));
    const uint64_t before = fmt::work_counters().icon_steps;
    const IconCounter drawn = paint(map);
    EXPECT_EQ(fmt::work_counters().icon_steps - before, 0u);
    EXPECT_EQ(drawn.icons.at(qzr_test::kHeavyIconPixel), 400);
    EXPECT_EQ(drawn.markers, 0);
}

// The icon table in force is the last one read, for layers before it too;
// a later table without the id leaves the layer without an icon.
TEST(QzrSmHostileMap, IconsComeFromTheLastTableRead) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint16_t>> tables;  // (id, pixel) of one 16 x 16 icon per table
        int shown;                                         // the pixel of the icon drawn, -1 for a marker
    } cases[] = {
        {"one table after the layer", {{5, 0x001F}}, 0x001F},
        {"the second table wins", {{5, 0x001F}, {5, 0x07E0}}, 0x07E0},
        {"the second table lacks the id", {{5, 0x001F}, {6, 0x07E0}}, -1},
    };
    for (const Case& c : cases) {
        CVMap map;
        ASSERT_TRUE(read(map, qzr_test::point_layer_then_icon_tables(c.tables))) << c.what;
        const IconCounter drawn = paint(map);
        if (c.shown < 0) {
            EXPECT_TRUE(drawn.icons.empty()) << c.what;
            EXPECT_EQ(drawn.markers, 1) << c.what;
        } else {
            EXPECT_EQ(drawn.icons, (std::map<uint16_t, int>{{static_cast<uint16_t>(c.shown), 1}})) << c.what;
        }
    }
}

}  // namespace
