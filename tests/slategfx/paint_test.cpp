// The painting model: the painter's back buffer (layout, fills, the copy to
// the target), and the owning list of paint objects.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/ce_paint.h"
#include "slategfx_test_util.h"

namespace {

using namespace sgtest;
using sg::ce_paint;
using sg::paint;

// A 32-bit target picture with a device context on it.
struct Target {
    // The bitmap is selected into the DC, so whatever is painted on the DC lands in its pixels.
    Target(int w, int h) : bitmap(plat::create_bitmap(w, h)), dc(plat::create_compatible_dc()) {
        plat::select_bitmap(dc, bitmap);
    }
    ~Target() {
        plat::delete_dc(dc);
        plat::delete_object(bitmap);
    }
    // The top byte is masked off, so comparisons use only the three colour bytes.
    uint32_t at(int x, int y) const { return bitmap->pixels().row(y)[x] & 0xFFFFFFu; }
    // The pattern makes neighbouring pixels differ, so a copy that shifts or drops pixels changes
    // what at() returns.
    void pattern() {
        const plat::PixelBuffer p = bitmap->pixels();
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) p.row(y)[x] = plat::rgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    plat::Bitmap* bitmap;
    plat::Dc* dc;
};

// Writes one pixel of a painter's surface, (x, y) from the rectangle's top-left.
void put(paint& p, int x, int y, uint32_t rgb) {
    // The surface stores rows bottom-up at 3 bytes per pixel, so picture row y is memory row h - 1
    // - y; with h = 320, row 0 sits at 319 * stride.
    const int h = p.get_rect()->height();
    unsigned char* px = p.get_surface() + static_cast<size_t>(h - 1 - y) * p.get_stride() + 3 * x;
    // The packed value goes in low byte first: 0xAABBCC writes 0xCC, 0xBB, 0xAA.
    px[0] = static_cast<unsigned char>(rgb);
    px[1] = static_cast<unsigned char>(rgb >> 8);
    px[2] = static_cast<unsigned char>(rgb >> 16);
}

TEST(Paint, BackgroundFillAndOneCopyAtTheEnd) {
    Target t(240, 320);
    plat::set_bk_color(t.dc, plat::rgb(10, 20, 30));
    {
        // fill_background fills the buffer with the DC's background colour set just above.
        ce_paint p(t.dc, plat::Rect{0, 0, 240, 320}, paint::fill_background);
        ASSERT_NE(p.get_surface(), nullptr);
        // 240 pixels x 3 bytes = 720, already a multiple of 4, so the rows have no padding.
        EXPECT_EQ(p.get_stride(), 720);
        // The first row in memory is the bottom screen row; all of it the background.
        for (int i = 0; i < 720 * 320; i += 3) {
            // rgb(10, 20, 30) appears with 30 in each pixel's first byte and 10 in its third.
            ASSERT_EQ(p.get_surface()[i], 30);
            ASSERT_EQ(p.get_surface()[i + 2], 10);
        }
        put(p, 5, 0, 0xAABBCC);
        put(p, 239, 319, 0x010203);
        // The buffer reaches the target only when the painter ends, so the target pixel still
        // reads 0.
        EXPECT_EQ(t.at(5, 0), 0u);  // nothing reaches the target before the end
    }
    EXPECT_EQ(t.at(5, 0), 0xAABBCCu);
    EXPECT_EQ(t.at(239, 319), 0x010203u);
    EXPECT_EQ(t.at(100, 100), plat::rgb(10, 20, 30));
}

TEST(Paint, CopyOfTheTargetComesBackUnchanged) {
    Target t(200, 100);
    t.pattern();
    std::vector<uint32_t> before;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) before.push_back(t.at(x, y));
    {
        // fill_copy_target starts the buffer as a copy of the target's rectangle, here 100 x 50 at
        // (10, 20).
        ce_paint p(t.dc, plat::Rect{10, 20, 110, 70}, paint::fill_copy_target);
        ASSERT_NE(p.get_surface(), nullptr);
        // Buffer (0, 0) holds target (10, 20): the top row is the last in memory.
        const unsigned char* top_left = p.get_surface() + 49 * p.get_stride();
        // The bytes are read in reverse order to rebuild the packed colour for the comparison.
        EXPECT_EQ(plat::rgb(top_left[2], top_left[1], top_left[0]), t.at(10, 20));
    }
    size_t i = 0;
    // The copy back at the end writes the same pixels, so the whole target matches what it held
    // before.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(t.at(x, y), before[i++]) << x << "," << y;
}

TEST(Paint, PixelsLandWhereTheLayoutSays) {
    Target t(50, 40);
    {
        ce_paint p(t.dc, plat::Rect{7, 9, 10, 19}, paint::fill_background);  // 3 pixels wide
        // 3 pixels x 3 bytes = 9, rounded up to 12, the next multiple of 4.
        EXPECT_EQ(p.get_stride(), 12);
        put(p, 0, 0, 0x112233);
        // Buffer (2, 9) maps to target (7 + 2, 9 + 9) = (9, 18), the rectangle's bottom-right
        // pixel.
        put(p, 2, 9, 0x445566);
    }
    EXPECT_EQ(t.at(7, 9), 0x112233u);
    EXPECT_EQ(t.at(9, 18), 0x445566u);
    // The rectangle's right edge, 10, is exclusive.
    EXPECT_EQ(t.at(10, 18), 0u);  // outside the rectangle nothing changed
}

TEST(Paint, FlushCopiesOnce) {
    Target t(20, 20);
    {
        ce_paint p(t.dc, plat::Rect{0, 0, 20, 20}, paint::fill_background);
        put(p, 3, 3, 0x123456);
        // flush copies to the target at once and releases the buffer; a second flush has nothing
        // left to copy.
        EXPECT_TRUE(p.flush());
        EXPECT_EQ(t.at(3, 3), 0x123456u);
        EXPECT_EQ(p.get_surface(), nullptr);
        EXPECT_FALSE(p.flush());
        // Changing the target after the flush checks that the destructor does not copy a second
        // time.
        plat::set_pixel(t.dc, 3, 3, plat::rgb(9, 9, 9));
    }
    EXPECT_EQ(t.at(3, 3), plat::rgb(9, 9, 9));  // the destructor copied nothing more
}

TEST(Paint, WithoutTargetOrSizeThereIsNoBuffer) {
    ce_paint none(nullptr, plat::Rect{0, 0, 10, 10}, paint::fill_background);
    EXPECT_EQ(none.get_surface(), nullptr);
    EXPECT_FALSE(none.flush());
    Target t(10, 10);
    // Left equal to right gives a zero-width rectangle, so again there is no buffer.
    ce_paint empty(t.dc, plat::Rect{5, 5, 5, 9}, paint::fill_background);
    EXPECT_EQ(empty.get_surface(), nullptr);
    EXPECT_FALSE(empty.flush());
}

// A paint object that records what happens to it.
class Probe : public paint::paint_object {
public:
    Probe(bool result, bool valid, int* draws, int* destroyed)
        : result_(result), valid_(valid), draws_(draws), destroyed_(destroyed) {}
    // Counting destructions through the pointer lets a test see how many times the list deleted
    // its objects.
    ~Probe() override { ++*destroyed_; }
    bool draw(paint*) const override {
        ++*draws_;
        return result_;
    }
    // A list accepts the object only when this returns true.
    bool is_valid(paint*) const override { return valid_; }

private:
    bool result_, valid_;
    int* draws_;
    int* destroyed_;
};

TEST(Paint, ListDrawsEveryObjectAndReportsAll) {
    Target t(10, 10);
    ce_paint p(t.dc, plat::Rect{0, 0, 10, 10}, paint::fill_background);
    int draws = 0, destroyed = 0;
    {
        paint::paint_object_list list(plat::Rect{0, 0, 10, 10});
        // An empty list draws nothing and reports false.
        EXPECT_FALSE(list.draw(&p));  // empty
        EXPECT_FALSE(list.is_valid(nullptr));
        ASSERT_TRUE(list.push_back(new Probe(true, true, &draws, &destroyed)));
        ASSERT_TRUE(list.push_back(new Probe(false, true, &draws, &destroyed)));
        ASSERT_TRUE(list.push_back(new Probe(true, true, &draws, &destroyed)));
        // One probe returns false, so the whole draw reports false. draws reaching 3 shows the
        // list still drew the object after the failing one.
        EXPECT_FALSE(p.draw(&list));
        EXPECT_EQ(draws, 3);
        // A null painter fails whichever way round the call is made.
        EXPECT_FALSE(list.draw(nullptr));
        EXPECT_FALSE(p.draw(nullptr));
    }
    // Leaving the scope destroys the list, which deletes the three probes it owns.
    EXPECT_EQ(destroyed, 3);
}

TEST(Paint, ListOwnership) {
    int draws = 0, destroyed = 0;
    paint::paint_object_list list;
    Probe invalid(true, false, &draws, &destroyed);
    // An invalid object is refused, so the list never owns or deletes this stack probe.
    EXPECT_FALSE(list.push_back(&invalid));
    EXPECT_FALSE(list.push_back(nullptr));
    EXPECT_TRUE(list.empty());

    auto* a = new Probe(true, true, &draws, &destroyed);
    auto* b = new Probe(true, true, &draws, &destroyed);
    // insert takes an index, an object and a repeat count.
    ASSERT_TRUE(list.insert(0, a, 1));
    ASSERT_TRUE(list.insert(1, b, 1));  // index == size appends
    EXPECT_EQ(list.at(1), b);
    // Index 3 is past the size of 2, so the insert fails; out of range, operator[] returns null
    // instead.
    EXPECT_FALSE(list.insert(3, a, 1));
    EXPECT_EQ(list[5], nullptr);

    // remove hands the object back without destroying it.
    ASSERT_TRUE(list.remove(0, 1));
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(list.size(), 1u);
    // Once one entry remains, index 1 is out of range.
    EXPECT_FALSE(list.remove(1, 1));
    delete a;
    EXPECT_EQ(destroyed, 1);

    // An object held at three places is destroyed once.
    ASSERT_TRUE(list.insert(1, b, 2));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.clear());
    // clear deletes b only once although it held three entries, so destroyed goes from 1 to 2.
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(list.clear());
    // A list made without a rectangle reports an empty one.
    EXPECT_EQ(list.get_rect(), plat::Rect{});
}

TEST(Paint, RunTimeClasses) {
    Target t(4, 4);
    ce_paint p(t.dc, plat::Rect{0, 0, 4, 4}, paint::fill_background);
    EXPECT_TRUE(p.is_kind_of(&paint::classpaint));
    EXPECT_STREQ(paint::classpaint.name, "paint");
    EXPECT_STREQ(p.get_runtime_class()->name, "ce_paint");
    ce_paint::bitmap_list tiles;
    EXPECT_STREQ(tiles.get_runtime_class()->name, "ce_paint::bitmap_list");
    // bitmap_list is both a paint_object_list and a paint_object, but not a painter.
    EXPECT_TRUE(tiles.is_kind_of(&paint::paint_object_list::classpaint_object_list));
    EXPECT_TRUE(tiles.is_kind_of(&paint::paint_object::classpaint_object));
    EXPECT_FALSE(tiles.is_kind_of(&paint::classpaint));
    EXPECT_STREQ(paint::paint_object_list::classpaint_object_list.name, "paint::paint_object_list");
    EXPECT_STREQ(ce_paint::bitmap::classbitmap.name, "ce_paint::bitmap");
}

}  // namespace
