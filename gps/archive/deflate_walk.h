#pragma once
// Walks a raw deflate stream block by block without writing what it
// inflates to: it decodes every block's symbols only to find where each
// block starts and where the stream ends, to the bit, and counts the bytes
// the stream stands for. ParallelDeflate uses it to reopen a stream that a
// whole-buffer compressor ended, far cheaper than inflating it again.
#include <cstddef>
#include <cstdint>

namespace gps {

struct DeflateEnd {
    // Bit offset (from the first byte's lowest bit) of the last block's
    // header, whose lowest bit marks the end of the stream.
    std::uint64_t last_header_bit = 0;
    // Unused high bits of the stream's last byte after the end of its last
    // block (0..7).
    int unused_bits = 0;
};

// True when data[0..size) is one complete raw deflate stream that inflates to
// exactly inflated bytes, ends in its last byte, and refers to no byte before
// its own start; end then tells where its last block starts and ends. False
// for anything else (damaged, truncated, a longer or shorter stream).
bool find_deflate_end(const unsigned char* data, std::size_t size, std::uint64_t inflated, DeflateEnd& end);

}  // namespace gps
