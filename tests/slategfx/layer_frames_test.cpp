// Frames of a layer: lookup of the frame under a pixel, the iterator's moves,
// bodies read on demand and dropped again, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slategfx/file.h"
#include "slategfx/read_layer.h"
#include "slategfx/write_layer.h"
#include "slategfx_test_util.h"

namespace {

using namespace sgtest;
using sg::layer;
using sg::read_layer;
using sg::write_layer;

// The example grid, 4 x 3 frames of 256 x 200, frame i's body holding i.
void fill_example(write_layer& l, int frames = 12) {
    // The header describes 4 columns by 3 rows of 256 x 200 frames over a 1024 x 600 image. Pixel
    // lookups divide by these sizes, so changing one moves every expected index below.
    layer::header* h = l.get_header();
    h->set_count_latitude_frames(4);
    h->set_count_longitude_frames(3);
    h->set_size_latitude_frame(256);
    h->set_size_longitude_frame(200);
    h->set_width_layer_image(1024);
    h->set_height_layer_image(600);
    for (int i = 0; i < frames; ++i) {
        // Only the first byte varies, so a test that reads body[0] learns which frame it got; the
        // other three bytes fill the body out to 4.
        const unsigned char body[4] = {static_cast<unsigned char>(i), 0xAB, 0xCD, 0xEF};
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed put leaves the
        // layer with fewer frames and the caller carries on.
        ASSERT_TRUE(l.put_frame(body, 4));
    }
}

// The example grid in a file of its own.
std::string example_file(const TempDir& dir) {
    write_layer l;
    fill_example(l);
    const std::string path = dir.file("example.layer");
    // The helper returns a value, so it uses EXPECT rather than ASSERT; on failure the path is
    // still returned and the caller's load then fails.
    EXPECT_TRUE(l.save(path));
    return path;
}

TEST(LayerFrames, LookupOfThePixelsFrame) {
    write_layer l;
    fill_example(l);
    struct {
        unsigned x, y;
        int index;
    } cases[] = {
        {300, 450, 9},
        {1023, 599, 11},
        {0, 0, 0},
        {255, 199, 0},
        {256, 200, 5},
        {1024, 0, -1},  // column 4 lies outside the grid
        {0, 600, -1},   // index 12
        {static_cast<unsigned>(-1), 0, -1},
        {0, static_cast<unsigned>(-1), -1},
    };
    for (const auto& c : cases) {
        // The first subscript takes x, the second y. For (300, 450): column 300/256 = 1, row
        // 450/200 = 2, index 2 * 4 + 1 = 9. (256, 200) lands on column 1, row 1, index 5.
        const layer::frame_iterator it = l[c.x][c.y];
        EXPECT_EQ(it.index(), c.index) << c.x << "," << c.y;
        // An index of -1 and equality with end() must go together, also for unsigned -1
        // coordinates, which lie far outside the grid.
        EXPECT_EQ(it == l.end(), c.index == -1) << c.x << "," << c.y;
        if (c.index >= 0) {
            // The body's first byte, set by fill_example, confirms that the iterator points at the
            // frame with that index and does not merely report it.
            EXPECT_EQ((*it)->get_body()[0], c.index);
        }
    }
}

TEST(LayerFrames, LookupWithoutFramesOrFrameSizeGivesTheEnd) {
    write_layer empty;
    fill_example(empty, 0);
    EXPECT_EQ(empty[300][450], empty.end());
    EXPECT_EQ(empty[0][0], empty.end());

    write_layer zero_sizes;
    fill_example(zero_sizes);
    // With one frame size at 0 the lookup gives end(). The size is put back before the other one
    // is zeroed, so each case is tested alone.
    zero_sizes.get_header()->set_size_latitude_frame(0);
    EXPECT_EQ(zero_sizes[300][450], zero_sizes.end());
    zero_sizes.get_header()->set_size_latitude_frame(256);
    zero_sizes.get_header()->set_size_longitude_frame(0);
    EXPECT_EQ(zero_sizes[300][450], zero_sizes.end());
}

TEST(LayerFrames, IteratorMoves) {
    write_layer l;
    fill_example(l);
    using it_t = layer::frame_iterator;
    struct {
        const char* name;
        int from;
        // Each move returns the iterator it changed; the loop checks both the returned reference
        // and the iterator itself.
        it_t& (*move)(it_t&);
        int to;
    } cases[] = {
        {"++ from the last frame", 11, [](it_t& i) -> it_t& { return ++i; }, -1},
        {"++ from the end", -1, [](it_t& i) -> it_t& { return ++i; }, 0},
        {"postfix ++ moves too", 3, [](it_t& i) -> it_t& { return i++; }, 4},
        {"right passes to the next row", 3, [](it_t& i) -> it_t& { return i.right(); }, 4},
        {"-- from frame 0", 0, [](it_t& i) -> it_t& { return --i; }, 11},
        {"-- from the end", -1, [](it_t& i) -> it_t& { return --i; }, 11},
        {"left", 5, [](it_t& i) -> it_t& { return i.left(); }, 4},
        {"top from the first row", 1, [](it_t& i) -> it_t& { return i.top(); }, 0},
        {"top", 9, [](it_t& i) -> it_t& { return i.top(); }, 5},
        {"bottom", 1, [](it_t& i) -> it_t& { return i.bottom(); }, 5},
        {"bottom from the last row", 9, [](it_t& i) -> it_t& { return i.bottom(); }, -1},
        {"-= past the start", 2, [](it_t& i) -> it_t& { return i -= 5; }, 0},
        {"+= past the end", 10, [](it_t& i) -> it_t& { return i += 5; }, -1},
        {"+= within", 2, [](it_t& i) -> it_t& { return i += 5; }, 7},
        {"-= negative k", 2, [](it_t& i) -> it_t& { return i -= -3; }, 5},
    };
    for (const auto& c : cases) {
        // Casting -1 to unsigned builds the end iterator. The table shows that ++ from the end
        // wraps to frame 0 and -- from frame 0 wraps to 11. It also shows that += and bottom past
        // the last frame give the end, while -= past the start stops at 0.
        it_t it(static_cast<unsigned>(c.from), &l);
        EXPECT_EQ(c.move(it).index(), c.to) << c.name;
        // Postfix ++ is declared here as returning it_t&, so the table expects it to hand back the
        // moved iterator at 4, not a copy at 3.
        EXPECT_EQ(it.index(), c.to) << c.name;
        // Dereferencing gives the frame pointer, which is null exactly when the iterator is at the
        // end.
        EXPECT_EQ(*it == nullptr, c.to == -1) << c.name;
    }

    write_layer empty;
    fill_example(empty, 0);
    // With no frames begin() already equals end(), and every move below keeps it there with index
    // -1.
    it_t e = empty.begin();
    EXPECT_EQ(e, empty.end());
    EXPECT_EQ((++e).index(), -1);
    EXPECT_EQ((--e).index(), -1);
    EXPECT_EQ((e -= 1).index(), -1);
    EXPECT_EQ(*e, nullptr);
    // A default-constructed iterator has no layer and also dereferences to null.
    EXPECT_EQ(*it_t(), nullptr);
}

TEST(LayerFrames, BodiesComeAndGo) {
    TempDir dir;
    read_layer r;
    ASSERT_TRUE(r.load(example_file(dir)));
    layer::frame* f = r.get_frames().at(7);
    EXPECT_EQ(f->get_body(), nullptr);  // no body is read by the load
    // fix(true) reads the body from the file on demand; its first byte, 7, matches what
    // fill_example wrote for that frame.
    unsigned char* body = f->fix(true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body[0], 7);
    EXPECT_EQ(f->fix(true), body);  // kept while in use
    // fix(false) releases the body. For a read layer get_body() is null afterwards, so the next
    // fix(true) must read the file again.
    EXPECT_EQ(f->fix(false), nullptr);
    EXPECT_EQ(f->get_body(), nullptr);  // a read layer drops it

    write_layer w;
    fill_example(w);
    layer::frame* wf = w.get_frames().at(7);
    // The writer keeps its bodies after fix(false).
    EXPECT_EQ(wf->fix(false), nullptr);
    ASSERT_NE(wf->get_body(), nullptr);  // a writer's bodies exist nowhere else
    EXPECT_EQ(wf->get_body()[0], 7);
}

TEST(LayerFrames, ReadLayerDoesNotSave) {
    TempDir dir;
    read_layer r;
    ASSERT_TRUE(r.load(example_file(dir)));
    sg::mem_file out;
    // Both save overloads are refused on a read layer, and neither the memory file nor the path
    // receives any bytes.
    EXPECT_FALSE(r.save(&out));
    EXPECT_EQ(out.get_length(), 0);
    EXPECT_FALSE(r.save(dir.file("copy.layer")));
    // read_bytes gives an empty vector both for an empty file and for one that was never created.
    EXPECT_TRUE(read_bytes(dir.file("copy.layer")).empty());
}

TEST(LayerFrames, CloseOnlyWithAFileOfItsOwn) {
    TempDir dir;
    const std::string path = example_file(dir);
    sg::file f;
    ASSERT_TRUE(f.open(path, sg::file::mode_read));
    read_layer r;
    // Loading from the caller's open file at offset 0 leaves that file owned by the caller.
    ASSERT_TRUE(r.load(&f, 0));
    // close() fails while the layer has no file of its own, and the frame list stays loaded.
    EXPECT_FALSE(r.close());  // the caller's file is not the layer's
    EXPECT_EQ(r.get_frames().size(), 12);
    // Reading a body now makes the layer open its own handle, which close() can then release.
    ASSERT_NE(r.get_frames().at(0)->fix(true), nullptr);  // opens its own handle
    EXPECT_TRUE(r.close());
    // A successful close empties the frame list, so iteration yields nothing.
    EXPECT_EQ(r.get_frames().size(), 0);
    EXPECT_EQ(r.begin(), r.end());
}

TEST(LayerFrames, AnUnreadableBodyFailsOnlyItsFrame) {
    TempDir dir;
    std::vector<uint8_t> bytes = read_bytes(example_file(dir));
    // Each table entry is 8 bytes, offset then size, starting at kTable. Frame 3's size at kTable
    // + 28 becomes 1 MiB, far more than the small file holds.
    put_i32(bytes, kTable + 8 * 3 + 4, 1 << 20);  // frame 3 runs far past the end
    // Offset 10 lies inside the 276-byte header.
    put_i32(bytes, kTable + 8 * 4, 10);           // frame 4 starts inside the header
    put_i32(bytes, kTable + 8 * 5 + 4, -1);       // frame 5 has a negative size
    // 0x7FFFFFFF is the largest int32, so frame 6's offset plus this size cannot fit in the file.
    put_i32(bytes, kTable + 8 * 6 + 4, 0x7FFFFFFF);
    write_bytes(dir.file("bad.layer"), bytes);
    read_layer r;
    // The load still succeeds: the damaged entries only show up when a body is read.
    ASSERT_TRUE(r.load(dir.file("bad.layer")));
    for (int i = 0; i < 12; ++i) {
        layer::frame* f = r.get_frames().at(i);
        const bool bad = i >= 3 && i <= 6;
        // Two attempts show that a failed read does not turn into success later and that a good
        // body reads the same way each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            unsigned char* body = f->fix(true);
            EXPECT_EQ(body == nullptr, bad) << "frame " << i;
            EXPECT_EQ(f->get_body() == nullptr, bad) << "frame " << i;  // nothing partial is kept
            if (body) {
                EXPECT_EQ(body[0], i);
            }
        }
        // body_problem gives a non-null description for the four damaged frames only.
        EXPECT_EQ(r.body_problem(*f) != nullptr, bad) << "frame " << i;
    }
}

TEST(LayerFrames, RunTimeClasses) {
    read_layer r;
    write_layer w;
    EXPECT_STREQ(r.get_runtime_class()->name, "read_layer");
    EXPECT_STREQ(w.get_runtime_class()->name, "write_layer");
    EXPECT_TRUE(r.is_kind_of(&layer::classlayer));
    EXPECT_TRUE(w.is_kind_of(&layer::classlayer));
    // write_layer is a sibling of read_layer, not a base, and a null class matches nothing.
    EXPECT_FALSE(r.is_kind_of(&write_layer::classwrite_layer));
    EXPECT_FALSE(r.is_kind_of(nullptr));
    EXPECT_STREQ(layer::classlayer.name, "layer");
}

}  // namespace
