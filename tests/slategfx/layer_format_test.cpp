// The layer block: its bytes as the writer lays them out, reading from a file
// position (also inside a larger file), the validity rule and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "slategfx/file.h"
#include "slategfx/read_layer.h"
#include "slategfx/write_layer.h"
#include "slategfx_test_util.h"
#include "tests/support/disk_faults.h"

namespace {

using namespace sgtest;
using sg::layer;
using sg::read_layer;
using sg::write_layer;

// A writer holding the layer format's sample grid (4 x 3 of 256 x 200) and n frames.
void set_grid(layer& l, int columns = 4, int rows = 3, int frame_w = 256, int frame_h = 200) {
    // The picture size is set to columns times frame size, 1024 x 600 by default, which the
    // validity rule checks.
    layer::header* h = l.get_header();
    h->set_count_latitude_frames(columns);
    h->set_count_longitude_frames(rows);
    h->set_size_latitude_frame(frame_w);
    h->set_size_longitude_frame(frame_h);
    h->set_width_layer_image(columns * frame_w);
    h->set_height_layer_image(rows * frame_h);
    h->set_min_latitude(55.74);
    h->set_max_latitude(55.76);
    h->set_min_longitude(37.60);
    h->set_max_longitude(37.63);
}

void put_frames(write_layer& l, int n) {
    const unsigned char body[3] = {1, 2, 3};
    // Each frame gets the same 3-byte body; an ASSERT here only ends this helper, not the calling
    // test.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(l.put_frame(body, sizeof body));
}

TEST(LayerFormat, WriterOffsetsAndBytesFollowTheFormat) {
    write_layer l;
    std::vector<uint8_t> a(100, 0xA1), b(50, 0xB2), c(70, 0xC3);
    ASSERT_TRUE(l.put_frame(a.data(), 100));
    ASSERT_TRUE(l.put_frame(b.data(), 50));
    ASSERT_TRUE(l.put_frame(c.data(), 70));
    const layer::frame_list& frames = l.get_frames();
    // A 276-byte header plus three 8-byte table entries puts the first body at 300, then 300 + 100
    // = 400 and 400 + 50 = 450.
    EXPECT_EQ(frames.at(0)->get_entry()->get_data_offset(), 300);
    EXPECT_EQ(frames.at(1)->get_entry()->get_data_offset(), 400);
    EXPECT_EQ(frames.at(2)->get_entry()->get_data_offset(), 450);

    layer::header* h = l.get_header();
    h->set_count_latitude_frames(3);
    h->set_count_longitude_frames(1);
    h->set_size_latitude_frame(256);
    h->set_size_longitude_frame(200);
    h->set_width_layer_image(768);
    h->set_height_layer_image(200);
    // Only these two bounds are set, and the others stay 0, matching the spec below.
    h->set_min_latitude(-1.5);
    h->set_max_longitude(2.25);
    for (int i = 0; i < 12; ++i) l.get_transform()[i] = i + 0.5;

    sg::mem_file out;
    ASSERT_TRUE(l.save(&out));
    // 300 bytes of header and table plus 220 of bodies.
    ASSERT_EQ(out.get_length(), 520);
    const std::vector<uint8_t> bytes(out.data(), out.data() + out.get_length());
    // The same header written field by field from the format's table.
    BlockSpec spec;
    spec.min_lat = -1.5;
    spec.max_lat = 0;
    spec.min_lon = 0;
    spec.max_lon = 2.25;
    for (int i = 0; i < 12; ++i) spec.transform[i] = i + 0.5;
    spec.width = 768;
    spec.height = 200;
    spec.rows = 1;
    spec.columns = 3;
    spec.entries = {{300, 100}, {400, 50}, {450, 70}};
    std::vector<uint8_t> expected = build_block(spec);
    expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    // The writer's bytes must equal the independently built header and table followed by the three
    // bodies in order.
    EXPECT_EQ(bytes, expected);
}

TEST(LayerFormat, FrameWithoutBodyKeepsItsEntryAndWritesNoBytes) {
    write_layer l;
    const std::vector<uint8_t> body(10, 7);
    ASSERT_TRUE(l.put_frame(body.data(), 10));
    ASSERT_TRUE(l.put_frame(nullptr, 0));
    ASSERT_TRUE(l.put_frame(body.data(), 10));
    sg::mem_file out;
    ASSERT_TRUE(l.save(&out));
    const std::vector<uint8_t> bytes(out.data(), out.data() + out.get_length());
    // Header, three 8-byte entries and two 10-byte bodies.
    ASSERT_EQ(bytes.size(), 276u + 24 + 20);
    // Each entry is an offset followed by a size, and offsets count from the block start: 300 + 10
    // = 310.
    EXPECT_EQ(get_i32(bytes, kTable + 8), 310);  // the empty frame sits where the next body starts
    EXPECT_EQ(get_i32(bytes, kTable + 12), 0);
    EXPECT_EQ(get_i32(bytes, kTable + 16), 310);
}

TEST(LayerFormat, ReadingInsideALargerFileStopsAfterTheTable) {
    TempDir dir;
    BlockSpec spec;
    // Offsets count from the block's start, not from the file's.
    for (int i = 0; i < 12; ++i) spec.entries.push_back({400 + 10 * i, 10});
    std::vector<uint8_t> file_bytes(5000, 0xEE);
    const std::vector<uint8_t> block = build_block(spec);
    file_bytes.insert(file_bytes.end(), block.begin(), block.end());
    // The 372-byte block ends before 5400; the gap up to the bodies is zero-filled.
    file_bytes.resize(5000 + 400 + 120, 0);
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 10; ++k) file_bytes[5400 + 10 * i + k] = static_cast<uint8_t>(i * 16 + k);
    write_bytes(dir.file("map.bin"), file_bytes);

    sg::file f;
    ASSERT_TRUE(f.open(dir.file("map.bin"), sg::file::mode_read));
    read_layer l;
    ASSERT_TRUE(l.load(&f, 5000));
    // Loading reads only the header and the 12 entries of 8 bytes, not the bodies.
    EXPECT_EQ(f.get_position(), 5000 + 276 + 96);
    EXPECT_EQ(l.get_start(), 5000);
    EXPECT_TRUE(l.is_valid());
    // Bodies are read later through the layer's own handle on the path.
    unsigned char* body = l.get_frames().at(0)->fix(true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body[0], 0);
    EXPECT_EQ(body[9], 9);
    body = l.get_frames().at(11)->fix(true);
    ASSERT_NE(body, nullptr);
    // Body 11, byte 3, is 11 * 16 + 3 = 179.
    EXPECT_EQ(body[3], 11 * 16 + 3);
    EXPECT_EQ(f.get_position(), 5000 + 276 + 96);  // the caller's file did not move

    // Offset 0 reads from the file's current position.
    ASSERT_EQ(f.seek(5000, sg::file::begin), 5000);
    read_layer again;
    // An offset of 0 takes the file's current position, here 5000, as the block's start.
    ASSERT_TRUE(again.load(&f, 0));
    EXPECT_EQ(again.get_start(), 5000);
    EXPECT_EQ(again.get_frames().size(), 12);
}

TEST(LayerFormat, SaveAndLoadRoundTrip) {
    TempDir dir;
    write_layer w;
    set_grid(w, 2, 1, 16, 8);
    for (int i = 0; i < 12; ++i) w.get_transform()[i] = -i * 0.125;
    const std::vector<uint8_t> a(33, 0x11), b(7, 0x22);
    ASSERT_TRUE(w.put_frame(a.data(), 33));
    ASSERT_TRUE(w.put_frame(b.data(), 7));
    ASSERT_TRUE(w.save(dir.file("rt.layer")));
    // Two 8-byte entries and 33 + 7 body bytes.
    EXPECT_EQ(read_bytes(dir.file("rt.layer")).size(), 276u + 16 + 40);
    // Saving again over the same path replaces the file whole.
    ASSERT_TRUE(w.save(dir.file("rt.layer")));

    read_layer r;
    ASSERT_TRUE(r.load(dir.file("rt.layer")));
    EXPECT_TRUE(r.is_valid()) << r.invalid_reason();
    const layer::header* h = r.get_header();
    EXPECT_EQ(h->get_width_layer_image(), 32);
    EXPECT_EQ(h->get_height_layer_image(), 8);
    EXPECT_EQ(h->get_count_latitude_frames(), 2);
    EXPECT_EQ(h->get_count_longitude_frames(), 1);
    EXPECT_DOUBLE_EQ(h->get_min_latitude(), 55.74);
    EXPECT_DOUBLE_EQ(h->get_max_longitude(), 37.63);
    // Multiples of 0.125 are exact in binary, so the round trip must give the same doubles.
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(r.get_transform()[i], -i * 0.125);
    ASSERT_EQ(r.get_frames().size(), 2);
    const unsigned char* body = r.get_frames().at(1)->fix(true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(body, body + 7), b);
}

TEST(LayerFormat, SaveOnAFullDiskLeavesTheOldFile) {
    TempDir dir;
    const std::vector<uint8_t> old_bytes = {'o', 'l', 'd', 0, 'l', 'a', 'y', 'e', 'r'};
    write_bytes(dir.file("full.layer"), old_bytes);
    write_layer w;
    set_grid(w, 2, 1, 16, 8);
    const std::vector<uint8_t> a(33, 0x11), b(7, 0x22);
    ASSERT_TRUE(w.put_frame(a.data(), 33));
    ASSERT_TRUE(w.put_frame(b.data(), 7));
    {
        wrtest::FullDisk full;
        EXPECT_FALSE(w.save(dir.file("full.layer")));
    }
    EXPECT_EQ(read_bytes(dir.file("full.layer")), old_bytes);
    std::string listing;
    run("ls -A '" + dir.path + "'", &listing);
    // The failed save leaves no temporary file behind.
    EXPECT_EQ(listing, "full.layer\n");  // no temporary file left
    // Once the fault scope has ended, the same writer saves normally.
    ASSERT_TRUE(w.save(dir.file("full.layer")));
    EXPECT_EQ(read_bytes(dir.file("full.layer")).size(), 276u + 16 + 40);
}

// Each case changes the header after set_grid, puts the given number of frames and states whether
// the layer must count as valid.
struct ValidityCase {
    const char* name;
    void (*change)(layer::header&);
    int frames;
    bool valid;
};

TEST(LayerFormat, ValidityRule) {
    // The cases together show the rule: bounds within -180 to 180 inclusive and not NaN, in either
    // order; width and height equal to counts times frame sizes; the frame count equal to columns
    // times rows; counts and sizes positive; and a limit on frame size.
    const ValidityCase cases[] = {
        {"the example grid", [](layer::header&) {}, 12, true},
        {"layer type 2000", [](layer::header& h) { h.set_layer_type(2000); }, 12, false},
        {"min longitude -180.5", [](layer::header& h) { h.set_min_longitude(-180.5); }, 12, false},
        {"max latitude exactly 180", [](layer::header& h) { h.set_max_latitude(180.0); }, 12, true},
        {"bounds in either order", [](layer::header& h) { h.set_min_latitude(60.0); }, 12, true},
        {"width 1000 with 4 columns of 256", [](layer::header& h) { h.set_width_layer_image(1000); }, 12, false},
        {"a frame missing", [](layer::header&) {}, 11, false},
        {"no frames at all", [](layer::header& h) { h.set_count_latitude_frames(0); }, 0, false},
        {"NaN bound", [](layer::header& h) { h.set_max_longitude(std::nan("")); }, 12, false},
        {"negative counts and sizes whose products match",
         [](layer::header& h) {
             // (-4) x (-3) = 12 frames and (-4) x (-256) = 1024 wide, so only the signs differ
             // from the valid grid.
             h.set_count_latitude_frames(-4);
             h.set_count_longitude_frames(-3);
             h.set_size_latitude_frame(-256);
             h.set_size_longitude_frame(-200);
         },
         12, false},
        {"a 65535 x 65535 frame",
         [](layer::header& h) {
             h.set_count_latitude_frames(1);
             h.set_count_longitude_frames(1);
             h.set_size_latitude_frame(65535);
             h.set_size_longitude_frame(65535);
             h.set_width_layer_image(65535);
             h.set_height_layer_image(65535);
         },
         1, false},
        {"a picture larger than frames may be",
         [](layer::header& h) {
             // 50 columns of 256 make 12800 wide, and this still counts as valid.
             h.set_count_latitude_frames(50);
             h.set_count_longitude_frames(1);
             h.set_width_layer_image(50 * 256);
             h.set_height_layer_image(200);
         },
         50, true},
    };
    for (const ValidityCase& c : cases) {
        write_layer l;
        set_grid(l);
        c.change(*l.get_header());
        put_frames(l, c.frames);
        EXPECT_EQ(l.is_valid(), c.valid) << c.name;
        // invalid_reason is null exactly when the layer is valid.
        EXPECT_EQ(l.invalid_reason() == nullptr, c.valid) << c.name;
    }
}

struct TransformCase {
    double a, b;
    int x, y;
};

TEST(LayerFormat, TransformsTruncateTowardZero) {
    write_layer l;
    // The cases below fit x = 0.25a - 5 and y = 0.5b - 5 before truncation, and a forward map of a
    // = 4x + 20 and b = 2y + 10.
    const double t[12] = {0, 2, 10, 4, 0, 20, 0, 0.25, -5, 0.5, 0, -5};
    for (int i = 0; i < 12; ++i) l.get_transform()[i] = t[i];

    double a = 0, b = 0;
    const plat::Point pixel{5, 7};
    // (5, 7) gives 4 * 5 + 20 = 40 and 2 * 7 + 10 = 24.
    l.direct(&pixel, a, b);
    EXPECT_DOUBLE_EQ(a, 40);
    EXPECT_DOUBLE_EQ(b, 24);
    plat::Point in_place{5, 7};
    l.direct(&in_place);
    EXPECT_EQ(in_place, (plat::Point{40, 24}));

    const TransformCase inverse_cases[] = {
        {40, 24, 5, 7},
        {40.9, 24, 5, 7},  // 5.225
        {16, 24, -1, 7},   // -1.0
        {17, 24, 0, 7},    // -0.75 toward zero
        {40, 25.9, 5, 7},  // 7.95
        {1e300, -1e300, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
        {std::nan(""), 24, 0, 0},  // NaN reaches both results
    };
    for (const TransformCase& c : inverse_cases) {
        plat::Point p{99, 99};
        l.inverse(c.a, c.b, &p);
        EXPECT_EQ(p, (plat::Point{c.x, c.y})) << c.a << " " << c.b;
    }
    plat::Point held{40, 24};
    l.inverse(&held);
    EXPECT_EQ(held, (plat::Point{5, 7}));
    // A null point changes nothing and does not crash.
    l.direct(nullptr);
    l.inverse(nullptr);
    l.direct(nullptr, a, b);
    l.inverse(a, b, nullptr);
}

TEST(LayerFormat, PutFrameRefusesOffsetsBeyondTheFormat) {
    write_layer l;
    const unsigned char byte = 0;
    // A size that would push the running offset past 2^31 - 1.
    EXPECT_FALSE(l.put_frame(&byte, 0x7FFFFF00u));
    // A refused frame adds no entry, and a small frame is still accepted afterwards.
    EXPECT_EQ(l.get_frames().size(), 0);
    EXPECT_TRUE(l.put_frame(&byte, 1));
}

}  // namespace
