#include "gps/archive/deflate_walk.h"

#include <cstring>

namespace gps {

namespace {

// Bits are taken from the lowest bit of each byte first. Past the end the
// reader supplies zero bits and counts them, so a walk that ran off the end
// is known by its position.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : start_(data), p_(data), end_(data + size) {}

    // At least 56 bits in the buffer afterwards. Where eight bytes remain
    // they are loaded at once; the bits above count_ then already hold the
    // next bytes, which later loads put in the same places again.
    void refill() {
        if (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            buf_ |= word << count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            if (p_ < end_)
                buf_ |= static_cast<std::uint64_t>(*p_++) << count_;
            else
                past_ += 8;
            count_ += 8;
        }
    }
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1)); }
    void drop(unsigned n) {
        buf_ >>= n;
        count_ -= n;
    }
    // n <= 32 bits.
    std::uint32_t take(unsigned n) {
        if (count_ < n) refill();
        const std::uint32_t v = peek(n);
        drop(n);
        return v;
    }
    unsigned count() const { return count_; }
    std::uint64_t bit(unsigned i) const { return (buf_ >> i) & 1; }
    // Bits taken so far.
    std::uint64_t position() const { return static_cast<std::uint64_t>(p_ - start_) * 8 + past_ - count_; }
    // Continues at byte offset at (at most the end).
    void jump_to_byte(std::uint64_t at) {
        p_ = start_ + at;
        buf_ = 0;
        count_ = 0;
        past_ = 0;
    }

private:
    const unsigned char* start_;
    const unsigned char* p_;
    const unsigned char* end_;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
    std::uint64_t past_ = 0;
};

constexpr unsigned kMaxBits = 15;
constexpr std::uint32_t kRun = 1u << 31;

// A canonical Huffman code: codes of up to kFastBits bits are looked up in
// one step, longer ones are decoded bit by bit. In the literal/length code
// one look-up also passes over every literal whose code lies wholly within
// the kFastBits bits looked at.
template <unsigned kFastBits>
class Huffman {
public:
    static constexpr unsigned kBits = kFastBits;

    // lengths[0..n) of symbols 0..n-1. Like zlib, a code must be complete
    // unless it is a single one-bit code (or, where allowed, no code at all).
    bool build(const unsigned char* lengths, unsigned n, bool allow_empty, bool runs) {
        std::memset(count_, 0, sizeof count_);
        for (unsigned s = 0; s < n; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        unsigned used = 0, longest = 0;
        int left = 1;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - count_[len];
            if (left < 0) return false;  // over-subscribed
            used += count_[len];
            if (count_[len]) longest = len;
        }
        std::memset(fast_, 0, sizeof fast_);
        if (used == 0) return allow_empty;
        if (left > 0 && longest != 1) return false;  // incomplete
        std::uint16_t offsets[kMaxBits + 2];
        offsets[1] = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + count_[len];
        for (unsigned s = 0; s < n; ++s)
            if (lengths[s]) symbols_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        unsigned code = 0, k = 0;
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned i = 0; i < count_[len]; ++i, ++k, ++code) {
                unsigned reversed = 0;
                for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
                const std::uint32_t entry = static_cast<std::uint32_t>(symbols_[k]) << 8 | len;
                for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len) fast_[at] = entry;
            }
            code <<= 1;
        }
        if (runs) join_literals();
        return true;
    }

    std::uint32_t entry(std::uint32_t bits) const { return fast_[bits]; }

    // The next symbol, or -1 when the bits are no code; in holds at least
    // kMaxBits bits.
    int decode(BitReader& in) const {
        const std::uint32_t e = fast_[in.peek(kFastBits)];
        if (e && !(e & kRun)) {
            in.drop(e & 0xFF);
            return static_cast<int>(e >> 8);
        }
        return decode_slowly(in);
    }

    // Decodes bit by bit (the literal of a run entry too).
    int decode_slowly(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(in.bit(len - 1));
            const int c = count_[len];
            if (code - c < first) {
                in.drop(len);
                return symbols_[index + (code - first)];
            }
            index += c;
            first = (first + c) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    // Turns each literal's entry into a run of the literals that follow it
    // within the same bits. Entries are taken from the last down: the ones
    // looked at for the literals that follow (at >> bits) are lower and still
    // single symbols.
    void join_literals() {
        for (std::uint32_t at = (1u << kFastBits); at-- > 0;) {
            const std::uint32_t e = fast_[at];
            if (!e || (e >> 8) >= 256) continue;
            unsigned bits = e & 0xFF, literals = 1;
            for (;;) {
                // The bits past the first ones are zero here, so a code is
                // known only when it fits in the bits that remain.
                const std::uint32_t next = fast_[at >> bits];
                if (!next || (next & kRun) || (next >> 8) >= 256 || bits + (next & 0xFF) > kFastBits) break;
                bits += next & 0xFF;
                ++literals;
            }
            fast_[at] = kRun | literals << 8 | bits;
        }
    }

    std::uint32_t fast_[1u << kFastBits];  // symbol << 8 | length, a run, or 0: decode bit by bit
    std::uint16_t count_[kMaxBits + 1];
    std::uint16_t symbols_[288];
};

const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The table sizes fit how long the codes mostly are: a small table is
// quicker to build for each block.
struct Codes {
    Huffman<12> literals;
    Huffman<10> distances;
};

bool read_dynamic_codes(BitReader& in, Codes& codes) {
    static const unsigned char kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const unsigned nlit = in.take(5) + 257, ndist = in.take(5) + 1, ncode = in.take(4) + 4;
    if (nlit > 286 || ndist > 30) return false;
    unsigned char lengths[286 + 30] = {};
    for (unsigned i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<unsigned char>(in.take(3));
    Huffman<7> code_lengths;
    if (!code_lengths.build(lengths, 19, false, false)) return false;
    std::memset(lengths, 0, sizeof lengths);
    for (unsigned i = 0; i < nlit + ndist;) {
        if (in.count() < 32) in.refill();
        const int sym = code_lengths.decode(in);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<unsigned char>(sym);
            continue;
        }
        unsigned char value = 0;
        unsigned repeat = 0;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (sym == 17) {
            repeat = 3 + in.take(3);
        } else {
            repeat = 11 + in.take(7);
        }
        if (i + repeat > nlit + ndist) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0) return false;  // no end-of-block code
    return codes.literals.build(lengths, nlit, false, true) &&
           codes.distances.build(lengths + nlit, ndist, true, false);
}

const Codes& fixed_codes() {
    static const Codes codes = [] {
        Codes c;
        // Distance codes 30 and 31 exist but are never valid.
        unsigned char lengths[288 + 32];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 32);
        c.literals.build(lengths, 288, false, true);
        c.distances.build(lengths + 288, 32, false, false);
        return c;
    }();
    return codes;
}

// Walks one block's symbols; out counts the bytes inflated so far.
bool walk_symbols(BitReader& reader, const Codes& codes, std::uint64_t& out, std::uint64_t limit) {
    BitReader in = reader;  // kept in registers
    std::uint64_t n = out;
    bool ok = false;
    for (;;) {
        // Enough for a length and a distance with their extra bits.
        if (in.count() < 48) in.refill();
        const std::uint32_t e = codes.literals.entry(in.peek(decltype(codes.literals)::kBits));
        if (e & kRun) {
            in.drop(e & 0xFF);
            n += (e >> 8) & 0xFF;
            if (n > limit) break;
            continue;
        }
        int sym;
        if (e) {
            in.drop(e & 0xFF);
            sym = static_cast<int>(e >> 8);
        } else {
            sym = codes.literals.decode_slowly(in);
        }
        if (sym < 256) {
            if (sym < 0 || ++n > limit) break;
            continue;
        }
        if (sym == 256) {
            ok = true;
            break;
        }
        sym -= 257;
        if (sym >= 29) break;
        const std::uint32_t length = kLengthBase[sym] + in.take(kLengthExtra[sym]);
        const int d = codes.distances.decode(in);
        if (d < 0 || d >= 30) break;
        const std::uint32_t distance = kDistanceBase[d] + in.take(kDistanceExtra[d]);
        if (distance > n) break;
        n += length;
        if (n > limit) break;
    }
    reader = in;
    out = n;
    return ok;
}

}  // namespace

bool find_deflate_end(const unsigned char* data, std::size_t size, std::uint64_t inflated, DeflateEnd& end) {
    if (size == 0) return false;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    BitReader in(data, size);
    std::uint64_t out = 0;
    Codes dynamic;
    for (;;) {
        const std::uint64_t header = in.position();
        if (header >= bits) return false;
        const bool last = in.take(1) != 0;
        const unsigned type = in.take(2);
        if (type == 0) {
            // Stored: from the next byte edge, a length, its complement, the bytes.
            const std::uint64_t at = (in.position() + 7) / 8;
            if (at + 4 > size) return false;
            const unsigned length = data[at] | data[at + 1] << 8;
            const unsigned check = data[at + 2] | data[at + 3] << 8;
            if ((length ^ 0xFFFFu) != check || at + 4 + length > size) return false;
            out += length;
            if (out > inflated) return false;
            in.jump_to_byte(at + 4 + length);
        } else if (type == 1) {
            if (!walk_symbols(in, fixed_codes(), out, inflated)) return false;
        } else if (type == 2) {
            if (!read_dynamic_codes(in, dynamic) || !walk_symbols(in, dynamic, out, inflated)) return false;
        } else {
            return false;
        }
        if (!last) continue;
        const std::uint64_t stop = in.position();
        if (stop > bits || bits - stop >= 8 || out != inflated) return false;
        end.last_header_bit = header;
        end.unused_bits = static_cast<int>(bits - stop);
        return true;
    }
}

}  // namespace gps
