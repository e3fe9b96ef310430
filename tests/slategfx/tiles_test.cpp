// Layer bitmaps and tile selection: which frames cover a view, where each is
// placed, which decoded frames a move keeps, and what the view shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/read_layer.h"
#include "slategfx_test_util.h"

namespace {

using namespace sgtest;
using sg::ce_paint;
using sg::read_layer;
using bitmap = ce_paint::bitmap;
using bitmap_list = ce_paint::bitmap_list;

// The example layer (4 x 3 frames of 256 x 200) and its source picture,
// made once by mklayer; a grey copy; a copy with a damaged frame 5.
class Tiles : public ::testing::Test {
protected:
    // The layers are built once for the suite with the external mklayer tool and shared through
    // static members; the tests only read them.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // --write-source also saves the picture the layer was built from, which the rendering
        // tests compare against.
        colour_ = mklayer(*dir_, "colour.layer",
                          "--grid 4x3 --frame 256x200 --quality 95 --write-source '" + dir_->file("colour.png") + "'");
        grey_ = mklayer(*dir_, "grey.layer", "--grid 4x3 --frame 256x200 --quality 95 --grey");
        // Frame 5 garbled after its first third; frame 6's JPEG says 255 x 200
        // where the layer's frames are 256 wide.
        std::vector<uint8_t> bytes = read_bytes(colour_);
        // Entry 5's offset and size are read from the table to find frame 5's bytes in the file.
        const int32_t offset = get_i32(bytes, kTable + 8 * 5), size = get_i32(bytes, kTable + 8 * 5 + 4);
        // XOR with 0x3C garbles each byte from a third of the way in up to the last three, leaving
        // the start of the frame intact.
        for (int32_t i = size / 3; i < size - 2; ++i) bytes[static_cast<size_t>(offset + i)] ^= 0x3C;
        damaged_ = dir_->file("damaged.layer");
        write_bytes(damaged_, bytes);
        std::vector<uint8_t> narrow = read_bytes(colour_);
        // Only the size fields of frame 6's SOF0 marker change, so the table still points at a
        // JPEG, just one of the wrong width.
        claim_jpeg_size(narrow, 6, 255, 200);
        narrow_ = dir_->file("narrow.layer");
        write_bytes(narrow_, narrow);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // mklayer returns an empty path on failure, so these checks stop every test when the suite
        // setup could not build the files.
        ASSERT_FALSE(colour_.empty());
        ASSERT_FALSE(grey_.empty());
        ASSERT_TRUE(layer_.load(colour_));
        ASSERT_TRUE(layer_.is_valid());
    }

    static TempDir* dir_;
    static std::string colour_, grey_, damaged_, narrow_;
    read_layer layer_;
};

TempDir* Tiles::dir_ = nullptr;
std::string Tiles::colour_, Tiles::grey_, Tiles::damaged_, Tiles::narrow_;

// The frame index comes from the bitmap's source rectangle: left 512, top 200 gives 512/256 +
// (200/200) * 4 = 6.
int frame_of(const bitmap* b) { return b->get_source_rect().left / 256 + (b->get_source_rect().top / 200) * 4; }

// The list stores paint objects. These tests fill it only through create and update, and read its
// entries as bitmaps.
const bitmap* at(const bitmap_list& list, unsigned i) { return static_cast<const bitmap*>(list.at(i)); }

std::vector<int> frames_of(const bitmap_list& list) {
    std::vector<int> out;
    for (unsigned i = 0; i < list.size(); ++i) out.push_back(frame_of(at(list, i)));
    return out;
}

// Object addresses identify bitmaps, so comparing the sets taken before and after a move shows
// which bitmaps were kept.
std::set<const void*> objects_of(const bitmap_list& list) {
    std::set<const void*> out;
    for (unsigned i = 0; i < list.size(); ++i) out.insert(list.at(i));
    return out;
}

// Counts the list's bitmaps that were not there before; the tests take these as the newly decoded
// frames.
size_t count_new(const std::set<const void*>& before, const bitmap_list& after) {
    size_t n = 0;
    for (const void* p : objects_of(after)) n += before.count(p) == 0;
    return n;
}

// kPos puts the view at the painter's top-left; kView is the view size most tests use.
const plat::Point kPos{0, 0};
const plat::Size kView{240, 320};

TEST_F(Tiles, TheExampleView) {
    bitmap_list list;
    // The view covers source x 300 to 539 and y 100 to 419. That is columns 300/256 = 1 to 539/256
    // = 2 and rows 0 to 2, hence frames 1, 2, 5, 6, 9 and 10.
    ASSERT_TRUE(list.create(&layer_, plat::Point{300, 100}, &kPos, kView, 1.0));
    EXPECT_EQ(frames_of(list), (std::vector<int>{1, 2, 5, 6, 9, 10}));
    // The covered rectangle is in source pixels: columns 1 and 2 span 256 to 768, and all three
    // rows span 0 to 600.
    EXPECT_EQ(list.get_covered(), (plat::Rect{256, 0, 768, 600}));
    EXPECT_EQ(list.get_rect(), (plat::Rect{0, 0, 240, 320}));
    // Frame 1 spans x 256 to 512, so from origin 300 it shows 512 - 300 = 212 columns and 200 -
    // 100 = 100 rows.
    EXPECT_EQ(at(list, 0)->get_rect(), (plat::Rect{0, 0, 212, 100}));
    // The offset is where the view starts inside the frame: (300 - 256, 100 - 0).
    EXPECT_EQ(at(list, 0)->get_offset(), (plat::Point{44, 100}));
    // Frame 2 starts at screen x 212, right after frame 1, and keeps its full 256 width, running
    // past the 240-wide view. Its limit (240, 320) is the view's size.
    EXPECT_EQ(at(list, 1)->get_rect(), (plat::Rect{212, 0, 468, 100}));
    EXPECT_EQ(at(list, 1)->get_offset(), (plat::Point{0, 100}));
    EXPECT_EQ(at(list, 1)->get_limit(), (plat::Point{240, 320}));
    EXPECT_EQ(at(list, 2)->get_rect().left, 0);
    EXPECT_EQ(at(list, 2)->get_rect().top, 100);
    EXPECT_EQ(at(list, 2)->get_offset(), (plat::Point{44, 0}));
    // The third row starts on screen at 100 + 200 = 300.
    EXPECT_EQ(at(list, 4)->get_rect().top, 300);
    EXPECT_EQ(list.get_origin(), (plat::Point{300, 100}));
}

TEST_F(Tiles, APanKeepsTheSharedColumnsAndDecodesOnlyTheNewOne) {
    bitmap_list list;
    ASSERT_TRUE(list.create(&layer_, plat::Point{300, 100}, &kPos, kView, 1.0));
    const bitmap* frame2 = at(list, 1);
    const bitmap* frame6 = at(list, 3);
    const bitmap* frame10 = at(list, 5);
    const std::set<const void*> before = objects_of(list);
    // Origin 556 covers x 556 to 795, which is columns 2 and 3, so column 1 leaves and column 3
    // comes in.
    const plat::Point origin{556, 100};
    // The position, size and last argument are null; the cast gives the null position its pointer
    // type.
    ASSERT_TRUE(list.update(&layer_, &origin, static_cast<const plat::Point*>(nullptr), nullptr, nullptr));
    EXPECT_EQ(frames_of(list), (std::vector<int>{2, 3, 6, 7, 10, 11}));
    EXPECT_EQ(list.get_covered(), (plat::Rect{512, 0, 1024, 600}));
    EXPECT_EQ(at(list, 0), frame2);
    EXPECT_EQ(at(list, 2), frame6);
    EXPECT_EQ(at(list, 4), frame10);
    // Frames 2, 6 and 10 are the same objects as before; only 3, 7 and 11 are new.
    EXPECT_EQ(count_new(before, list), 3u);
    EXPECT_EQ(at(list, 0)->get_rect().left, 0);  // moved, not decoded again
    // The kept frame 2 has been placed again for the new origin: it starts at screen x 0 with
    // offset 556 - 512 = 44.
    EXPECT_EQ(at(list, 0)->get_offset(), (plat::Point{44, 100}));
}

TEST_F(Tiles, ScriptedPanDecodesOnlyWhatComesIntoView) {
    // Each step gives an origin and the numbers of new, destroyed and held bitmaps expected after
    // updating to it.
    struct Step {
        plat::Point origin;
        size_t decoded;  // new bitmaps
        size_t dropped;  // bitmaps destroyed
        size_t held;
    } steps[] = {
        {{0, 0}, 2, 0, 2},      // one column, two rows
        {{10, 0}, 0, 0, 2},     // within the frames shown
        {{16, 0}, 0, 0, 2},     // the view's right edge reaches x = 256 exactly
        {{17, 0}, 2, 0, 4},     // one pixel more: the next column
        {{17, 150}, 2, 0, 6},   // a third row comes in
        {{17, 210}, 0, 2, 4},   // the first row leaves
        {{300, 210}, 2, 2, 4},  // the first column leaves, the third comes
        {{768, 400}, 1, 4, 1},  // a jump: nothing shared, all dropped
        {{0, 0}, 2, 1, 2},
    };
    bitmap_list list;
    ASSERT_TRUE(list.create(&layer_, steps[0].origin, &kPos, kView, 1.0));
    // Step 0 is the create call, so the updates start at 1. At (17, 0) the 240 x 320 view reaches
    // x 256, column 1's first pixel, while at (16, 0) it stops at 255.
    for (size_t i = 1; i < sizeof steps / sizeof steps[0]; ++i) {
        const std::set<const void*> before = objects_of(list);
        ASSERT_TRUE(list.update(&layer_, &steps[i].origin, &kPos, &kView, nullptr)) << i;
        const std::set<const void*> after = objects_of(list);
        size_t dropped = 0;
        // Bitmaps present before the update but gone after it count as dropped.
        for (const void* p : before) dropped += after.count(p) == 0;
        EXPECT_EQ(count_new(before, list), steps[i].decoded) << "step " << i;
        EXPECT_EQ(dropped, steps[i].dropped) << "step " << i;
        EXPECT_EQ(list.size(), steps[i].held) << "step " << i;
    }
}

// A keeper receives the frames that leave the view and gives them back when
// they return: a pan away and back decodes nothing the second time.
TEST_F(Tiles, AKeeperGetsTheFramesThatLeaveAndGivesThemBack) {
    struct Store : bitmap_list::keeper {
        std::map<int, std::unique_ptr<bitmap>> held;
        std::vector<int> kept, taken;
        sg::layer* seen = nullptr;
        // take returns null for frames it does not hold, and the list then decodes those frames.
        std::unique_ptr<bitmap> take(sg::layer* l, int index) override {
            seen = l;
            auto it = held.find(index);
            if (it == held.end()) return nullptr;
            std::unique_ptr<bitmap> b = std::move(it->second);
            held.erase(it);
            taken.push_back(index);
            return b;
        }
        void keep(sg::layer* l, int index, std::unique_ptr<bitmap> b) override {
            seen = l;
            // These checks confirm that each bitmap matches the index it is filed under and that
            // no frame is kept twice.
            EXPECT_EQ(frame_of(b.get()), index);
            EXPECT_EQ(held.count(index), 0u);
            held[index] = std::move(b);
            kept.push_back(index);
        }
    } store;
    bitmap_list list;
    list.set_keeper(&store);
    ASSERT_TRUE(list.create(&layer_, plat::Point{300, 100}, &kPos, kView, 1.0));
    const std::set<const void*> first = objects_of(list);
    const plat::Point east{556, 100}, back{300, 100};
    ASSERT_TRUE(list.update(&layer_, &east, &kPos, &kView, nullptr));
    // Sorted so the check does not depend on the order in which the list hands frames over.
    std::sort(store.kept.begin(), store.kept.end());
    // Panning east from 300 to 556 drops column 1, which is frames 1, 5 and 9.
    EXPECT_EQ(store.kept, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(store.seen, &layer_);
    EXPECT_TRUE(store.taken.empty());  // 3, 7 and 11 were never kept: decoded

    ASSERT_TRUE(list.update(&layer_, &back, &kPos, &kView, nullptr));
    EXPECT_EQ(frames_of(list), (std::vector<int>{1, 2, 5, 6, 9, 10}));
    // All six bitmaps are the first view's objects: 2, 6 and 10 stayed in the list, and 1, 5 and 9
    // came back from the keeper.
    EXPECT_EQ(objects_of(list), first);  // the very bitmaps of the first view: nothing decoded
    EXPECT_EQ(store.taken, (std::vector<int>{1, 5, 9}));
    // On the way back column 3 leaves, so the keeper now holds 3, 7 and 11.
    EXPECT_EQ(store.held.size(), 3u);                                  // 3, 7 and 11 now wait in the keeper
    // A bitmap handed back is placed for the current origin exactly like a freshly decoded one.
    EXPECT_EQ(at(list, 0)->get_rect(), (plat::Rect{0, 0, 212, 100}));  // placed as if decoded
    EXPECT_EQ(at(list, 0)->get_offset(), (plat::Point{44, 100}));
}

TEST_F(Tiles, OriginsAtAndBeyondTheEdges) {
    struct {
        plat::Point origin;
        double scale;
        bool ok;
        plat::Rect rect;
        unsigned bitmaps;
    } cases[] = {
        {{-100, 0}, 1.0, true, {100, 0, 240, 320}, 2},  // one column, two rows
        {{-300, 0}, 1.0, false, {}, 0},
        {{0, -400}, 1.0, false, {}, 0},
        {{1025, 0}, 1.0, false, {}, 0},
        {{1024, 0}, 1.0, true, {0, 0, 0, 320}, 0},
        {{0, 0}, 0.5, true, {0, 0, 240, 300}, 6},  // the height is clamped to 600 x 0.5
        {{900, 500}, 1.0, true, {0, 0, 124, 100}, 1},
    };
    // At (-100, 0) the view covers source x -100 to 139, so the layer starts at screen x 100 with
    // one column. At (1024, 0) the view only touches the right edge: create succeeds with a
    // zero-width rectangle and no bitmaps, while 1025 fails. At scale 0.5 the view spans 480
    // source columns (frames 0 and 1), and the 600 source rows fit in 300 screen rows.
    for (const auto& c : cases) {
        bitmap_list list;
        const bool ok = list.create(&layer_, c.origin, &kPos, kView, c.scale);
        EXPECT_EQ(ok, c.ok) << c.origin.x << "," << c.origin.y;
        EXPECT_EQ(list.size(), c.bitmaps) << c.origin.x << "," << c.origin.y;
        if (ok) {
            EXPECT_EQ(list.get_rect(), c.rect) << c.origin.x << "," << c.origin.y;
        } else {
            // A failed create leaves nothing covered.
            EXPECT_TRUE(list.get_covered().empty());
        }
    }
    bitmap_list half;
    ASSERT_TRUE(half.create(&layer_, plat::Point{0, 0}, &kPos, kView, 0.5));
    // At half scale a 256 x 200 frame takes 128 x 100 screen pixels, while the covered rectangle
    // stays in source pixels.
    EXPECT_EQ(at(half, 0)->get_rect(), (plat::Rect{0, 0, 128, 100}));
    EXPECT_EQ(half.get_covered(), (plat::Rect{0, 0, 512, 600}));

    // A scale of 0 or below, or not a number, keeps the stored one (1.0 at first).
    for (double bad : {0.0, -2.0, std::nan("")}) {
        bitmap_list list;
        // create still succeeds, using the stored 1.0, so frame 0 keeps its full 256-pixel width.
        ASSERT_TRUE(list.create(&layer_, plat::Point{0, 0}, &kPos, kView, bad));
        EXPECT_EQ(at(list, 0)->get_rect().width(), 256);
        EXPECT_EQ(list.get_scale(), 1.0);
    }
    bitmap_list none;
    EXPECT_FALSE(none.create(nullptr, plat::Point{0, 0}, &kPos, kView, 1.0));
}

TEST_F(Tiles, ABadFrameEmptiesTheListUntilTheViewLeavesIt) {
    for (const std::string* path : {&damaged_, &narrow_}) {
        read_layer bad;
        ASSERT_TRUE(bad.load(*path));
        // damaged_ spoils frame 5 and narrow_ spoils frame 6. From (0, 0) the view shows only
        // frames 0 and 4, so the first create succeeds.
        const int frame = path == &damaged_ ? 5 : 6;
        bitmap_list list;
        ASSERT_TRUE(list.create(&bad, plat::Point{0, 0}, &kPos, kView, 1.0));
        EXPECT_EQ(list.size(), 2u);
        // A view over the bad frame fails whole.
        const plat::Point over{frame == 5 ? 300 : 600, 250};
        EXPECT_FALSE(list.update(&bad, &over, &kPos, &kView, nullptr)) << *path;
        // After the failure no bitmap is kept, not even the view's good frames.
        EXPECT_EQ(list.size(), 0u);
        EXPECT_TRUE(list.get_covered().empty());
        const plat::Point away{0, 0};
        // Moving back off the bad frame brings back the two bitmaps.
        EXPECT_TRUE(list.update(&bad, &away, &kPos, &kView, nullptr));
        EXPECT_EQ(list.size(), 2u);
    }
    // A bitmap of the bad frame has no picture and draws nothing.
    read_layer bad;
    ASSERT_TRUE(bad.load(damaged_));
    // (300, 250) lies in column 1, row 1, which is frame 5.
    bitmap b(&bad, plat::Point{300, 250}, &kPos, nullptr, 1.0);
    EXPECT_FALSE(b.is_valid(nullptr));
}

// What a view of the layer shows: the tiles drawn onto a white 32-bit picture.
struct Render {
    // The painter is local to the constructor, so its buffer is copied to the picture when it goes
    // out of scope at the end; pixels() read later show the drawing.
    Render(read_layer& l, plat::Point origin, plat::Size size, double scale)
        : picture(plat::create_bitmap(size.cx, size.cy)), dc(plat::create_compatible_dc()) {
        plat::select_bitmap(dc, picture);
        // The buffer starts out white, so any part the tiles do not cover stays white.
        plat::set_bk_color(dc, plat::rgb(255, 255, 255));
        ce_paint p(dc, plat::Rect{0, 0, size.cx, size.cy}, sg::paint::fill_background);
        const plat::Point pos{0, 0};
        // drawn is true only if the tiles were built and the draw of the whole list succeeded.
        drawn = tiles.create(&l, origin, &pos, size, scale) && p.draw(&tiles);
    }
    ~Render() {
        plat::delete_dc(dc);
        plat::delete_object(picture);
    }
    plat::PixelBuffer pixels() const { return picture->pixels(); }
    plat::Bitmap* picture;
    plat::Dc* dc;
    bitmap_list tiles;
    bool drawn = false;
};

TEST_F(Tiles, TheViewShowsTheSourcePictureInPlace) {
    // delete_object is the deleter because the picture is a platform object.
    std::unique_ptr<plat::Bitmap, bool (*)(plat::GdiObject*)> source(load_png(dir_->file("colour.png")),
                                                                     plat::delete_object);
    ASSERT_TRUE(source);
    const plat::PixelBuffer src = source->pixels();
    const plat::Point origins[] = {{300, 100}, {0, 0}, {510, 390}, {-100, -50}, {900, 400}};
    for (const plat::Point& o : origins) {
        Render r(layer_, o, kView, 1.0);
        ASSERT_TRUE(r.drawn) << o.x << "," << o.y;
        const plat::PixelBuffer px = r.pixels();
        // The part of the view over the layer shows the layer; the rest stays white.
        const int x0 = std::max(0, -o.x), y0 = std::max(0, -o.y);
        const int w = std::min(240, 1024 - o.x) - x0, h = std::min(320, 600 - o.y) - y0;
        // The view's region is compared with the same region of the source; the 30 dB bar leaves
        // room for JPEG loss at quality 95.
        const double match = psnr(px, x0, y0, src, o.x + x0, o.y + y0, w, h);
        EXPECT_GT(match, 30) << o.x << "," << o.y;
        // One pixel off is far worse: the comparison sees placement.
        const double shifted = psnr(px, x0, y0, src, o.x + x0 + 1, o.y + y0, w - 1, h);
        EXPECT_LT(shifted, match - 5) << o.x << "," << o.y;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 240; ++x) {
                // Pixels inside the overlap are skipped; everything else must stay white.
                if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) continue;
                ASSERT_EQ(px.row(y)[x] & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
            }
        }
    }
}

TEST_F(Tiles, ScaledViewsSampleTheSource) {
    std::unique_ptr<plat::Bitmap, bool (*)(plat::GdiObject*)> source(load_png(dir_->file("colour.png")),
                                                                     plat::delete_object);
    ASSERT_TRUE(source);
    const plat::PixelBuffer src = source->pixels();
    for (double k : {2.0, 0.5}) {
        const plat::Point o{200, 150};
        Render r(layer_, o, kView, k);
        ASSERT_TRUE(r.drawn) << k;
        const plat::PixelBuffer px = r.pixels();
        // Nearest source pixel of each view pixel.
        plat::Bitmap* expected = plat::create_bitmap(240, 320);
        const plat::PixelBuffer e = expected->pixels();
        int w = 0, h = 0;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 240; ++x) {
                // View pixel x shows source o.x + x / k, truncated. At k = 2 each source pixel
                // covers 2 x 2 view pixels; at k = 0.5 every other source pixel is shown.
                const int sx = o.x + static_cast<int>(x / k), sy = o.y + static_cast<int>(y / k);
                // Only view pixels whose source lies inside the layer are compared, and w and h
                // track that extent. At k = 0.5, sy < 600 means y < 225, so h = 225.
                if (sx < 1024 && sy < 600) {
                    e.row(y)[x] = src.row(sy)[sx];
                    w = std::max(w, x + 1);
                    h = std::max(h, y + 1);
                }
            }
        }
        // The 26 dB bar is lower than the unscaled 30 dB, because sampling error adds to the JPEG
        // loss.
        EXPECT_GT(psnr(px, 0, 0, e, 0, 0, w, h), 26) << k;
        plat::delete_object(expected);
    }
}

TEST_F(Tiles, GreyFramesKeepTheirShades) {
    std::unique_ptr<plat::Bitmap, bool (*)(plat::GdiObject*)> source(load_png(dir_->file("colour.png")),
                                                                     plat::delete_object);
    ASSERT_TRUE(source);
    read_layer grey;
    ASSERT_TRUE(grey.load(grey_));
    const plat::Point o{300, 100};
    Render r(grey, o, kView, 1.0);
    ASSERT_TRUE(r.drawn);
    // The expected shades: the source's luminance.
    plat::Bitmap* expected = plat::create_bitmap(240, 320);
    const plat::PixelBuffer e = expected->pixels(), src = source->pixels(), px = r.pixels();
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            const uint32_t c = src.row(o.y + y)[o.x + x];
            // Integer weights of 30, 59 and 11 per hundred give the luminance; the division
            // truncates.
            const unsigned v = (30 * plat::red_of(c) + 59 * plat::green_of(c) + 11 * plat::blue_of(c)) / 100;
            e.row(y)[x] = plat::rgb(v, v, v);
            const uint32_t p = px.row(y)[x];
            // All three channels of each rendered pixel must be equal, so grey frames come out
            // grey.
            ASSERT_EQ(plat::red_of(p), plat::blue_of(p)) << x << "," << y;
            ASSERT_EQ(plat::green_of(p), plat::blue_of(p)) << x << "," << y;
        }
    }
    EXPECT_GT(psnr(px, 0, 0, e, 0, 0, 240, 320), 32);
    plat::delete_object(expected);
}

TEST_F(Tiles, ABitmapAtALayerPixel) {
    bitmap b(&layer_, plat::Point{300, 450}, &kPos, nullptr, 1.0);
    ASSERT_TRUE(b.is_valid(nullptr));
    // (300, 450) is column 1, row 2, which is frame 9.
    EXPECT_EQ(frame_of(&b), 9);
    // The offset is (300 - 256, 450 - 400), and the rect runs to the frame's far corner: 512 - 300
    // = 212 wide and 600 - 450 = 150 high.
    EXPECT_EQ(b.get_offset(), (plat::Point{44, 50}));
    EXPECT_EQ(b.get_rect(), (plat::Rect{0, 0, 212, 150}));
    const plat::Point moved{-20, 10};
    // The update puts the frame's own top-left at screen (-20, 10) at scale 2.
    ASSERT_TRUE(b.update(&moved, nullptr, nullptr, 2.0));
    EXPECT_EQ(b.get_offset(), (plat::Point{10, 0}));  // the 20 screen pixels off the left edge
    // At scale 2 the frame is 512 x 400 and the offset's 10 source pixels hide 20 screen pixels,
    // so the rect is 512 - 20 = 492 wide and runs from 10 to 410 in height.
    EXPECT_EQ(b.get_rect(), (plat::Rect{0, 10, 492, 410}));

    bitmap outside(&layer_, plat::Point{1024, 0}, &kPos, nullptr, 1.0);
    // (1024, 0) is just past the layer's right edge, so no frame is found and update fails as
    // well.
    EXPECT_FALSE(outside.is_valid(nullptr));
    EXPECT_FALSE(outside.update(&kPos, nullptr, nullptr, 1.0));
    bitmap none(nullptr, plat::Point{0, 0}, &kPos, nullptr, 1.0);
    // Without a layer the bitmap is invalid.
    EXPECT_FALSE(none.is_valid(nullptr));
}

}  // namespace
