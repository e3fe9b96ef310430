// Crafted maps cost memory and work in proportion to their size: counts that
// ask for more than the file carries take nothing, a load that runs out of
// memory fails cleanly, attribute tables and icon tables do not multiply the
// work of reading and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"
#include "plugins/qzr_format/map_format.h"
#include "tests/qzr/canvas_support.h"
#include "tests/qzr_format/crafted_maps.h"
#include "tests/qzr_format/hostile_loads.h"
#include "tests/support/child_process.h"

namespace {

using qzr::CVMap;
using qzr_test::CanvasOn;

bool read(CVMap& map, const std::vector<uint8_t>& bytes) { return qzr_test::read_map(map, bytes); }

TEST(QzrHostileMap, CountsCostNothingBeforeTheirBytesAreRead) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    qzr_test::expect_counts_cost_nothing_before_their_bytes<CVMap>();
}

// A map whose shapes fill more memory than there is: the read fails and
// the map is empty, no exception leaves the reader.
TEST(QzrHostileMap, RunningOutOfMemoryFailsTheLoad) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    const std::vector<uint8_t> bytes = qzr_test::many_parts_map(400 * 1000);  // 4.8 MB
    qzr_test::expect_running_out_of_memory_fails_the_load<CVMap>(bytes);
    // With room the same map loads.
    CVMap map;
    ASSERT_TRUE(read(map, bytes));
    EXPECT_EQ(map.layers[0]->line_cells[0].parts.size(), 400u * 1000u);
}

// Values of attribute types that carry no bytes are neither walked nor kept:
// the reader's steps stay below the file's size, and the values that are
// there arrive.
TEST(QzrHostileMap, AttributeStepsStayInProportionToTheFile) {
    const std::vector<uint8_t> bytes = qzr_test::attribute_heavy_map(2000, 2000);
    const uint64_t before = qzr::format::work_counters().attribute_steps;
    CVMap map;
    ASSERT_TRUE(read(map, bytes));
    const uint64_t steps = qzr::format::work_counters().attribute_steps - before;
    EXPECT_LE(steps, bytes.size() / 4) << bytes.size() << " bytes";
    const qzr::CVLayer& l = *map.layers[0];
    ASSERT_EQ(l.point_cells[0].point_count(), 2000);
    EXPECT_EQ(l.point_cells[0].values.size(), 2000u * 4u) << "4 bytes a point: only the integer is kept";
    std::wstring text;
    ASSERT_TRUE(l.point_cells[0].value_text(l.attributes, 1999, 0, text));
    EXPECT_EQ(text, L"5997");
    EXPECT_FALSE(l.point_cells[0].value_text(l.attributes, 1999, 1, text));
}

// The icon of a point layer is found once, after the whole map is read: a
// paint looks nothing up, however large the icon table.
TEST(QzrHostileMap, APaintLooksUpNoIcons) {
    const std::vector<uint8_t> bytes = qzr_test::icon_heavy_map(5000, 400);
    CVMap map;
    uint64_t before = qzr::format::work_counters().icon_steps;
    ASSERT_TRUE(read(map, bytes));
    EXPECT_LE(qzr::format::work_counters().icon_steps - before, bytes.size() / 12) << "the load's look-ups";
    CanvasOn c(240, 320);
    map.SetView(240, 320);
    map.SetPosition(qzr_test::MapBytes::kLon, qzr_test::MapBytes::kLat, 0);
    map.SetScale(2);
    c->clear(0x00FFFFFF);
    before = qzr::format::work_counters().icon_steps;
    map.Paint(*c);
    map.PaintLabels(*c);
    EXPECT_EQ(qzr::format::work_counters().icon_steps - before, 0u);
    // The icons are drawn: red pixels, many of them.
    int red = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) red += c->pixel(x, y) == qzr::rgb(248, 0, 0);
    EXPECT_GT(red, 240 * 320 / 4);
}

// The icon table in force is the last one read, also for point layers read
// before it; a later table without the id leaves the layer without an icon
// (its point is then one pixel in the pen colour).
TEST(QzrHostileMap, IconsComeFromTheLastTableRead) {
    constexpr qzr::COLORREF kPen = qzr::rgb(0x10, 0x20, 0x40);  // MapBytes' pen
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint16_t>> tables;  // (id, pixel) of one 16 x 16 icon per table, in file order
        qzr::COLORREF shown;                               // 256 pixels of it, or one of the pen colour
    } cases[] = {
        {"one table after the layer", {{5, 0x001F}}, qzr::rgb(0, 0, 248)},
        {"the second table wins", {{5, 0x001F}, {5, 0x07E0}}, qzr::rgb(0, 252, 0)},
        {"the second table lacks the id", {{5, 0x001F}, {6, 0x07E0}}, kPen},
    };
    for (const Case& c : cases) {
        CVMap map;
        ASSERT_TRUE(read(map, qzr_test::point_layer_then_icon_tables(c.tables))) << c.what;
        CanvasOn canvas(64, 64);
        map.SetView(64, 64);
        map.SetPosition(qzr_test::MapBytes::kLon, qzr_test::MapBytes::kLat, 0);
        map.SetScale(2);
        canvas->clear(0x00FFFFFF);
        map.Paint(*canvas);
        int shown = 0, white = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                shown += canvas->pixel(x, y) == c.shown;
                white += canvas->pixel(x, y) == 0x00FFFFFFu;
            }
        EXPECT_EQ(shown, c.shown == kPen ? 1 : 256) << c.what;
        EXPECT_EQ(white + shown, 64 * 64) << c.what;
    }
}

}  // namespace
