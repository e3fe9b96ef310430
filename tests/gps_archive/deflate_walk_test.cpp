// The deflate block walker against zlib's own reading of the same streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gps/archive/deflate_walk.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Where zlib finds the last block's header and the stream's end: inflating
// block by block, the way the compressor reopened streams before the walker.
bool zlib_end(const Bytes& in, std::uint64_t& header_bit, int& unused, std::uint64_t& inflated) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::vector<unsigned char> out(1 << 16);
    bool whole = false;
    for (;;) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && (z.data_type & 128))) break;
        if (z.data_type & 128) {
            const int bits = z.data_type & 7;
            const std::uint64_t at = static_cast<std::uint64_t>(z.next_in - in.data());
            if (z.data_type & 64) {
                whole = z.avail_in == 0;
                unused = bits;
                break;
            }
            header_bit = at * 8 - static_cast<std::uint64_t>(bits);
        }
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflated = z.total_out;
    inflateEnd(&z);
    return whole;
}

struct Stream {
    Bytes bytes;
    std::uint64_t size = 0;  // inflated
};

// level 0 stores; strategy Z_FIXED gives fixed-code blocks, Z_HUFFMAN_ONLY
// literals only, Z_RLE distance 1 only. flush_every > 0 cuts the input with
// full flushes (empty stored blocks between blocks).
Stream compress(const std::string& input, int level, int strategy, std::size_t flush_every,
                const std::string& dictionary = "") {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    if (!dictionary.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    Stream s;
    // Each flush adds at most an empty stored block and a few bits.
    const std::size_t flushes = flush_every ? input.size() / flush_every + 1 : 0;
    s.bytes.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 64 + flushes * 12);
    z.next_out = s.bytes.data();
    z.avail_out = static_cast<uInt>(s.bytes.size());
    std::size_t at = 0;
    do {
        const std::size_t n = flush_every ? std::min(flush_every, input.size() - at) : input.size() - at;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + at));
        z.avail_in = static_cast<uInt>(n);
        at += n;
        deflate(&z, at == input.size() ? Z_FINISH : Z_FULL_FLUSH);
    } while (at < input.size());
    s.bytes.resize(z.total_out);
    s.size = input.size();
    deflateEnd(&z);
    return s;
}

std::string sample(std::size_t size, int kind) {
    std::string s;
    unsigned seed = 12345u + static_cast<unsigned>(size);
    while (s.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        if (kind == 0)
            s += std::to_string(seed % 360) + "." + std::to_string(seed % 999983) + ",0 ";
        else if (kind == 1)
            s += static_cast<char>(seed >> 24);
        else
            s += std::string(1 + (seed >> 28), static_cast<char>('a' + (seed >> 20) % 3));
    }
    s.resize(size);
    return s;
}

}  // namespace

// Every kind of block (stored, fixed, dynamic, literal-only, long runs), at
// every bit offset the end falls on: the walker finds what zlib finds.
TEST(DeflateWalk, FindsTheEndZlibFinds) {
    struct Case {
        std::size_t size;
        int kind;  // 0 text, 1 random, 2 runs
        int level;
        int strategy;
        std::size_t flush_every;
    };
    const Case cases[] = {
        {0, 0, 6, Z_DEFAULT_STRATEGY, 0},      {1, 0, 6, Z_DEFAULT_STRATEGY, 0},
        {150000, 0, 6, Z_DEFAULT_STRATEGY, 0}, {150000, 0, 9, Z_DEFAULT_STRATEGY, 40000},
        {200000, 1, 6, Z_DEFAULT_STRATEGY, 0}, {70000, 1, 0, Z_DEFAULT_STRATEGY, 0},
        {100000, 0, 0, Z_DEFAULT_STRATEGY, 0}, {100000, 0, 6, Z_FIXED, 0},
        {100000, 0, 6, Z_HUFFMAN_ONLY, 0},     {100000, 2, 6, Z_RLE, 0},
        {100000, 2, 1, Z_DEFAULT_STRATEGY, 0}, {100000, 2, 6, Z_DEFAULT_STRATEGY, 7000},
        {5000, 0, 1, Z_FIXED, 1000},           {3000, 1, 6, Z_DEFAULT_STRATEGY, 1},
    };
    std::size_t k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(k++));
        // Several sizes near each other put the end on different bits.
        for (std::size_t extra = 0; extra < (c.size > 0 ? 4u : 1u); ++extra) {
            const std::size_t size = c.size > 1 ? c.size - extra : c.size;
            const Stream s = compress(sample(size, c.kind), c.level, c.strategy, c.flush_every);
            std::uint64_t header = 0, inflated = 0;
            int unused = 0;
            ASSERT_TRUE(zlib_end(s.bytes, header, unused, inflated));
            ASSERT_EQ(inflated, s.size);
            gps::DeflateEnd end;
            ASSERT_TRUE(gps::find_deflate_end(s.bytes.data(), s.bytes.size(), s.size, end));
            EXPECT_EQ(end.last_header_bit, header);
            EXPECT_EQ(end.unused_bits, unused);
        }
    }
}

// A stream cut short, one with bytes after its end, a wrong length, and one
// that refers to bytes before its start (a preset dictionary) are refused.
TEST(DeflateWalk, RefusesWhatIsNotOneWholeStream) {
    const std::string text = sample(100000, 0);
    const Stream s = compress(text, 6, Z_DEFAULT_STRATEGY, 0);
    gps::DeflateEnd end;
    ASSERT_TRUE(gps::find_deflate_end(s.bytes.data(), s.bytes.size(), s.size, end));
    EXPECT_FALSE(gps::find_deflate_end(s.bytes.data(), s.bytes.size() - 1, s.size, end)) << "cut short";
    Bytes longer = s.bytes;
    longer.push_back(0);
    EXPECT_FALSE(gps::find_deflate_end(longer.data(), longer.size(), s.size, end)) << "trailing byte";
    EXPECT_FALSE(gps::find_deflate_end(s.bytes.data(), s.bytes.size(), s.size - 1, end)) << "longer than said";
    EXPECT_FALSE(gps::find_deflate_end(s.bytes.data(), s.bytes.size(), s.size + 1, end)) << "shorter than said";
    EXPECT_FALSE(gps::find_deflate_end(s.bytes.data(), 0, 0, end)) << "nothing";
    const Stream primed = compress(text.substr(0, 5000), 6, Z_DEFAULT_STRATEGY, 0, text.substr(5000, 20000));
    EXPECT_FALSE(gps::find_deflate_end(primed.bytes.data(), primed.bytes.size(), primed.size, end))
        << "distance before the start";
    const Bytes reserved = {0x07, 0x00};  // a last block of the reserved type 3
    EXPECT_FALSE(gps::find_deflate_end(reserved.data(), reserved.size(), 0, end));
}

// Damaged streams never take the walker out of its bytes (the sanitizers
// watch), and whatever it accepts zlib reads the same way.
TEST(DeflateWalk, DamagedStreamsAgreeWithZlib) {
    const std::vector<Stream> streams = {compress(sample(20000, 0), 6, Z_DEFAULT_STRATEGY, 0),
                                         compress(sample(20000, 2), 6, Z_FIXED, 0),
                                         compress(sample(3000, 1), 6, Z_DEFAULT_STRATEGY, 1000)};
    unsigned seed = 7;
    for (const Stream& s : streams) {
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = s.bytes;
            for (int flips = 0; flips < 1 + round % 3; ++flips) {
                seed = seed * 1664525u + 1013904223u;
                damaged[(seed >> 8) % damaged.size()] ^= static_cast<unsigned char>(1u << (seed >> 29));
            }
            gps::DeflateEnd end;
            if (!gps::find_deflate_end(damaged.data(), damaged.size(), s.size, end)) continue;
            std::uint64_t header = 0, inflated = 0;
            int unused = 0;
            ASSERT_TRUE(zlib_end(damaged, header, unused, inflated)) << "round " << round;
            EXPECT_EQ(inflated, s.size);
            EXPECT_EQ(end.last_header_bit, header);
            EXPECT_EQ(end.unused_bits, unused);
        }
    }
}
