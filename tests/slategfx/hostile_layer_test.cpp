// Hostile layer files: every prefix of a valid file, and a table of corrupt
// headers and frame tables. Nothing crashes, reads outside the file or takes
// memory a count in the file asks for; in the default build a child process
// runs them all and reports its largest allocation and peak memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "slategfx/bitmap_list.h"
#include "slategfx/read_layer.h"
#include "slategfx_test_util.h"
#include "tests/support/child_process.h"

#if !defined(__SANITIZE_ADDRESS__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // every form below allocates with malloc
#endif
// The largest single request to operator new while tracking is on (the
// library allocates bodies, images and frames with new).
namespace {
// Stays off until the forked child sets it around the hostile work, so set-up and framework
// allocations are not counted in the largest request.
std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};
// Keeps a running maximum without a lock: if another thread raised g_largest meanwhile,
// compare_exchange_weak reloads seen and the loop stops once seen is at least n.
void note(size_t n) {
    if (!g_tracking.load(std::memory_order_relaxed)) return;
    size_t seen = g_largest.load();
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {}
}
// malloc(0) may return null, which the throwing forms would turn into bad_alloc for a zero-byte
// request; asking for one byte gives the non-null pointer new must return.
void* allocate(size_t n) { return std::malloc(n ? n : 1); }
}  // namespace
// The throwing forms turn a failed malloc into bad_alloc, so under the child's address-space limit
// a huge request fails as an exception instead of swapping.
void* operator new(size_t n) {
    note(n);
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    note(n);
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
// The nothrow forms are recorded the same way and return null on failure.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    note(n);
    return allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    note(n);
    return allocate(n);
}
// Every form of new above gets its memory from malloc, so every delete frees with std::free; the
// sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

using namespace sgtest;
using sg::ce_paint;
using sg::layer;
using sg::read_layer;

// Loads a layer file and uses all of it: every body, the lookups, a view of
// the whole layer drawn on a painter.
struct Outcome {
    // loaded is load()'s result and valid is is_valid() after it; a file can load yet not be
    // valid.
    bool loaded = false;
    bool valid = false;
    int frames = 0;
    std::vector<bool> body;  // per frame: fix(true) gave a body
    bool view = false;       // the view's tiles were all made
};

// Touches every reading path a hostile file can reach: each frame's body, the [x][y] lookups, and
// drawing a tile view before and after an update.
Outcome use_layer(const std::string& path) {
    Outcome o;
    read_layer l;
    o.loaded = l.load(path);
    o.valid = l.is_valid();
    o.frames = l.get_frames().size();
    for (int i = 0; i < o.frames; ++i) {
        layer::frame* f = l.get_frames().at(i);
        o.body.push_back(f->fix(true) != nullptr);
        f->fix(false);
    }
    // Coordinates at zero, inside the grid and far outside it, up to 0xFFFFFFFF; each lookup is
    // dereferenced, so it must yield a readable value for any pair.
    for (unsigned x : {0u, 31u, 1000u, 0xFFFFFFFFu})
        for (unsigned y : {0u, 23u, 70000u}) (void)*l[x][y];
    // A 160 x 100 bitmap in a memory DC is the painter's target; both are freed only after the
    // painter's block has closed.
    plat::Bitmap* picture = plat::create_bitmap(160, 100);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::select_bitmap(dc, picture);
    {
        ce_paint p(dc, plat::Rect{0, 0, 160, 100}, sg::paint::fill_background);
        ce_paint::bitmap_list tiles;
        const plat::Point pos{0, 0};
        // view records whether create made all the tiles; the update then shifts the origin by
        // (-10, 5) and the scale to 1.5, and the layer is drawn again.
        o.view = tiles.create(&l, plat::Point{0, 0}, &pos, plat::Size{160, 100}, 1.0);
        p.draw(&tiles);
        const plat::Point moved{-10, 5};
        double k = 1.5;
        tiles.update(&l, &moved, &pos, nullptr, &k);
        p.draw(&tiles);
    }
    plat::delete_dc(dc);
    plat::delete_object(picture);
    return o;
}

// 4 x 3 frames of 32 x 24: about 5 KB.
class HostileLayers : public ::testing::Test {
protected:
    // Built once for the suite: a 4 x 3 grid gives the 12 frames and 12 table entries that the
    // sweep and the corruptions count on.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        valid_ = mklayer(*dir_, "small.layer", "--grid 4x3 --frame 32x24 --quality 40");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test fails at once if mklayer produced no file.
    void SetUp() override { ASSERT_FALSE(valid_.empty()); }
    static TempDir* dir_;
    static std::string valid_;
};

TempDir* HostileLayers::dir_ = nullptr;
std::string HostileLayers::valid_;

// Where frame i's body ends in the file.
long long body_end(const std::vector<uint8_t>& bytes, int i) {
    return get_i32(bytes, kTable + 8 * i) + static_cast<long long>(get_i32(bytes, kTable + 8 * i + 4));
}

// Shrinks one copy of the file a byte at a time with resize_file, from its full length down to 0,
// so the file is written only once.
void prefix_sweep(const std::string& valid, const std::string& scratch, int view_every) {
    const std::vector<uint8_t> bytes = read_bytes(valid);
    // 276 header bytes plus 12 entries of 8 give 372; a shorter prefix must not load and must give
    // no frames.
    const long long table_end = 276 + 12 * 8;
    write_bytes(scratch, bytes);
    for (long long length = static_cast<long long>(bytes.size()); length >= 0; --length) {
        std::filesystem::resize_file(scratch, static_cast<uintmax_t>(length));
        const bool full = length == static_cast<long long>(bytes.size());
        // Most lengths past the table take the cheap pass; with view_every 64, lengths 384 and 448
        // get the full use_layer check while 385 gets only load and bodies.
        if (length >= table_end && !full && length % view_every != 0) {
            // Cheap pass: load and bodies only.
            read_layer l;
            ASSERT_TRUE(l.load(scratch)) << length;
            for (int i = 0; i < 12; ++i)
                ASSERT_EQ(l.get_frames().at(i)->fix(true) != nullptr, body_end(bytes, i) <= length)
                    << length << " frame " << i;
            continue;
        }
        const Outcome o = use_layer(scratch);
        if (length < table_end) {
            ASSERT_FALSE(o.loaded) << length;
            ASSERT_EQ(o.frames, 0) << length;
            continue;
        }
        ASSERT_TRUE(o.loaded) << length;
        ASSERT_EQ(o.frames, 12) << length;
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(o.body[static_cast<size_t>(i)], body_end(bytes, i) <= length) << length << " frame " << i;
        // Only the complete file may yield a full tile view; any cut body must stop tile creation.
        ASSERT_EQ(o.view, full) << length;
    }
}

TEST_F(HostileLayers, EveryPrefixOfAValidFile) { prefix_sweep(valid_, dir_->file("prefix.layer"), 64); }

// A corrupt variant of the valid file.
struct Corruption {
    // name labels failures; change edits a copy of the valid bytes; the rest are the expected load
    // result, frame count and bodies.
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool loads;
    int frames;
    int bodies;  // frames that give a body
};

// CorruptHeadersAndTables picks entries by position, so new cases go at the end or its indexes
// must move.
std::vector<Corruption> corruptions() {
    return {
        {"negative counts and sizes",
         [](std::vector<uint8_t>& b) {
             // Negative counts still load, but with no frames at all.
             put_i32(b, kRows, -3);
             put_i32(b, kColumns, -4);
             put_i32(b, kFrameHeight, -24);
             put_i32(b, kFrameWidth, -32);
         },
         true, 0, 0},
        {"a table larger than the file",
         [](std::vector<uint8_t>& b) { put_i32(b, kRows, 1000), put_i32(b, kColumns, 1000); }, false, 0, 0},
        {"counts whose product overflows 32 bits",
         [](std::vector<uint8_t>& b) { put_i32(b, kRows, 65536), put_i32(b, kColumns, 65536); }, false, 0, 0},
        {"the largest counts",
         [](std::vector<uint8_t>& b) { put_i32(b, kRows, INT_MAX), put_i32(b, kColumns, INT_MAX); }, false, 0, 0},
        {"an offset past the end", [](std::vector<uint8_t>& b) { put_i32(b, kTable, 1 << 30); }, true, 12, 11},
        {"an offset inside the header", [](std::vector<uint8_t>& b) { put_i32(b, kTable, 100); }, true, 12, 11},
        {"a negative offset", [](std::vector<uint8_t>& b) { put_i32(b, kTable + 8, -5000); }, true, 12, 11},
        {"size -1", [](std::vector<uint8_t>& b) { put_i32(b, kTable + 4, -1); }, true, 12, 11},
        {"size 0x7FFFFFFF", [](std::vector<uint8_t>& b) { put_i32(b, kTable + 4, 0x7FFFFFFF); }, true, 12, 11},
        {"an offset and size that wrap",
         [](std::vector<uint8_t>& b) { put_i32(b, kTable, 0x7FFFFFF0), put_i32(b, kTable + 4, 0x7FFFFFF0); }, true, 12,
         11},
        {"frame width 0 and picture width 0",
         [](std::vector<uint8_t>& b) { put_i32(b, kFrameWidth, 0), put_i32(b, kWidth, 0); }, true, 12, 12},
        {"frame height 0", [](std::vector<uint8_t>& b) { put_i32(b, kFrameHeight, 0); }, true, 12, 12},
        {"a 65535 x 65535 frame whose JPEG says 65000 x 65000",
         [](std::vector<uint8_t>& b) {
             // Body bytes are untouched, so all 12 frames still give bodies; the header alone must
             // make the layer invalid.
             put_i32(b, kRows, 3), put_i32(b, kColumns, 4);
             put_i32(b, kFrameHeight, 65535), put_i32(b, kFrameWidth, 65535);
             put_i32(b, kWidth, 4 * 65535), put_i32(b, kHeight, 3 * 65535);
             for (int f = 0; f < 12; ++f) claim_jpeg_size(b, f, 65000, 65000);
         },
         true, 12, 12},
        {"a frame whose JPEG claims 9000 x 9000, within the decoder's limit",
         [](std::vector<uint8_t>& b) { claim_jpeg_size(b, 4, 9000, 9000); }, true, 12, 12},
        {"frames whose JPEG is not the frame size",
         [](std::vector<uint8_t>& b) { put_i32(b, kFrameWidth, 64), put_i32(b, kWidth, 256); }, true, 12, 12},
        {"layer type 7", [](std::vector<uint8_t>& b) { put_i32(b, kType, 7); }, true, 12, 12},
        {"NaN and huge bounds and transforms",
         [](std::vector<uint8_t>& b) {
             put_f64(b, kMinLat, std::nan(""));
             put_f64(b, kMaxLon, 1e300);
             for (int i = 0; i < 12; ++i) put_f64(b, kTransform + 8 * i, i % 2 ? 1e308 : std::nan(""));
         },
         true, 12, 12},
        {"the header cut at 100 bytes", [](std::vector<uint8_t>& b) { b.resize(100); }, false, 0, 0},
        {"every body garbled",
         [](std::vector<uint8_t>& b) {
             // Starts 20 bytes past the 276-byte header and 96-byte table and rewrites every third
             // byte as b*31+7 mod 256; every body is still present, only its contents are garbled.
             for (size_t i = 276 + 96 + 20; i < b.size(); i += 3) b[i] = static_cast<uint8_t>(b[i] * 31 + 7);
         },
         true, 12, 12},
    };
}

// Each variant starts from a fresh copy of the valid bytes and goes to the same scratch path.
void corrupt_all(const std::string& valid, const std::string& scratch) {
    const std::vector<uint8_t> bytes = read_bytes(valid);
    for (const Corruption& c : corruptions()) {
        std::vector<uint8_t> b = bytes;
        c.change(b);
        write_bytes(scratch, b);
        const Outcome o = use_layer(scratch);
        EXPECT_EQ(o.loaded, c.loads) << c.name;
        // A layer with any frame lacking its body must not be both valid and fully viewable.
        EXPECT_FALSE(o.valid && o.view && c.bodies < 12) << c.name;
        EXPECT_EQ(o.frames, c.frames) << c.name;
        int bodies = 0;
        for (bool got : o.body) bodies += got;
        EXPECT_EQ(bodies, c.bodies) << c.name;
    }
}

TEST_F(HostileLayers, CorruptHeadersAndTables) {
    corrupt_all(valid_, dir_->file("corrupt.layer"));
    // Which of them make a layer that is not valid, and why.
    const std::vector<uint8_t> bytes = read_bytes(valid_);
    // Indexes into corruptions(): 0 negative counts, 10 zero widths, 11 zero height, 12 the 65535
    // frames, 15 type 7, 16 NaN bounds; each of these loads, so invalid_reason can be checked.
    struct {
        size_t index;
        const char* reason;
    } reasons[] = {
        {0, "the frame table does not match the frame counts"},
        {10, "picture width not positive"},
        {11, "frame size not positive"},
        {12, "frames larger than 10000 x 10000"},
        {15, "layer type is not 2001"},
        {16, "a bound lies outside [-180, 180]"},
    };
    const std::vector<Corruption> all = corruptions();
    for (const auto& r : reasons) {
        std::vector<uint8_t> b = bytes;
        all[r.index].change(b);
        write_bytes(dir_->file("reason.layer"), b);
        read_layer l;
        ASSERT_TRUE(l.load(dir_->file("reason.layer"))) << all[r.index].name;
        ASSERT_NE(l.invalid_reason(), nullptr) << all[r.index].name;
        EXPECT_STREQ(l.invalid_reason(), r.reason) << all[r.index].name;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(HostileLayers, NoHugeAllocationAndLittlePeakMemory) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The child runs the whole workload under the counting operator new and a 3 GiB address-space
    // limit, and sends back two long longs over the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        // Should anything still ask for gigabytes, let it fail rather than swap.
        rlimit limit{static_cast<rlim_t>(3) << 30, static_cast<rlim_t>(3) << 30};
        setrlimit(RLIMIT_AS, &limit);
        g_tracking = true;
        corrupt_all(valid_, dir_->file("peak.layer"));
        prefix_sweep(valid_, dir_->file("peak_prefix.layer"), 256);
        // A plain decode of frame 0 claiming 65000 x 65000 under default limits, outside any
        // layer.
        sg::jpg_image huge;
        std::vector<uint8_t> b = read_bytes(valid_);
        claim_jpeg_size(b, 0, 65000, 65000);
        huge.decode(b.data() + get_i32(b, kTable), static_cast<unsigned long>(get_i32(b, kTable + 4)));
        g_tracking = false;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss is in KiB, so the second number is the peak resident growth in KiB.
        const long long numbers[2] = {static_cast<long long>(g_largest.load()), after.ru_maxrss - before.ru_maxrss};
        if (write(report[1], numbers, sizeof numbers) != sizeof numbers) _exit(3);
        // Failures inside the child are invisible to the parent, so they come back as exit status
        // 1; a short write on the pipe gives 3.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // With the write end closed here, a child that dies before writing gives a short read instead
    // of a hang.
    close(report[1]);
    long long numbers[2] = {-1, -1};
    const ssize_t got = read(report[0], numbers, sizeof numbers);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, such as a crash, fails here before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof numbers));
    std::printf("largest allocation %lld bytes, peak resident size grew %lld KiB\n", numbers[0], numbers[1]);
    // Limits: no single request of 1 MiB or more, and peak growth under 64 MiB (64 << 10 KiB).
    EXPECT_LT(numbers[0], 1LL << 20) << "largest single allocation in bytes";
    EXPECT_LT(numbers[1], 64LL << 10) << "growth of the peak resident size in KiB";
}

// A layer of a few kilobytes whose frames claim pictures their bytes cannot
// fill: every frame is refused before its pixels take memory, by the tile
// list as by a plain decode, in a child whose address space may grow by
// 256 MiB.
TEST_F(HostileLayers, FramesTheirBytesCannotFillAreRefusedBeforeTheirMemoryIsTaken) {
    if (wrtest::kUnderSanitizers) GTEST_SKIP() << wrtest::kSanitizerMemorySkip;
    // 10000 is the largest frame side a valid layer allows, so both sizes keep the layer valid
    // while the bytes cannot fill the claimed pixels.
    for (const int side : {6000, 10000}) {
        std::vector<uint8_t> b = read_bytes(valid_);
        put_i32(b, kFrameWidth, side), put_i32(b, kFrameHeight, side);
        put_i32(b, kWidth, 4 * side), put_i32(b, kHeight, 3 * side);
        for (int f = 0; f < 12; ++f) claim_jpeg_size(b, f, side, side);
        const std::string path = dir_->file("claims.layer");
        write_bytes(path, b);
        const wrtest::LimitedResult r = wrtest::run_with_address_limit(
            [&] {
                const Outcome o = use_layer(path);
                // Each failing step returns its own code, 1 to 4, so the reported status shows
                // which one broke.
                if (!o.loaded || !o.valid || o.view) return 1;  // the layer loads; no tile is made
                read_layer l;
                if (!l.load(path)) return 2;
                layer::frame* f = l.get_frames().at(0);
                unsigned char* body = f->fix(true);
                sg::jpg_image img;
                sg::jpg_image::decode_limits limits;
                // Limits equal to the claimed size mean the decoder cannot refuse on size; it must
                // refuse because the bytes cannot fill the picture.
                limits.width = limits.height = side;
                img.set_decode_limits(limits);
                if (!body || img.decode(body, static_cast<unsigned long>(f->size()))) return 3;
                return std::string(sg::jpg_image::last_failure()).find("cannot fill") == std::string::npos ? 4 : 0;
            },
            256u << 20);
        EXPECT_TRUE(r.exited) << side << ": ended by signal " << r.status;
        EXPECT_EQ(r.status, 0) << side << " (" << b.size() << " bytes)";
        // The address space may grow by 256 MiB, yet peak growth must stay under 16 MiB for each
        // size.
        EXPECT_LT(r.peak_growth, 16u << 20) << side;
    }
}
#endif

}  // namespace
