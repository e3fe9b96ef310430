#pragma once
// Deflate on several cores: the input is cut into 128 KiB blocks, each
// compressed on its own by libdeflate at zlib's default level on a pool of
// threads kept for the life of the program. Every block but the stream's last
// is reopened (its last deflate block no longer marks the end) and closed with
// an empty stored block, as zlib's sync flush does, so the blocks joined in
// order are one raw deflate stream that any inflater reads. The writer goes
// on filling the next block while the pool compresses the ones before it; at
// most kWindowBlocks are in flight, which bounds the memory, and the output
// does not depend on the number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <vector>

namespace gps {

// A run of deflate blocks that ends on a byte edge and not with the stream's
// end, with the CRC-32 and length of the bytes it holds: a piece that
// ParallelDeflate::append_piece splices into another stream (a
// ParallelDeflate whose sink kept its bytes, after flush).
struct DeflatedPiece {
    std::vector<unsigned char> bytes;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// One block's input and its compressed bytes (parallel_deflate.cpp).
struct DeflateBlock;
// The deflate library's functions (deflate_library.h).
struct Libdeflate;

class ParallelDeflate {
public:
    // Compressed bytes go to sink in stream order; a false answer stops the
    // compression (write and finish then answer false).
    using Sink = std::function<bool(const unsigned char*, std::size_t)>;
    // level: zlib's compression level (-1: its default, 6). The deflate
    // library is opened here at the first stream; when it cannot be, the
    // storage log says so and the stream fails (every call answers false).
    ParallelDeflate(int level, Sink sink);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    bool write(const void* data, std::size_t n);
    // Makes the bytes of one block on a worker: writes at most kBlock bytes
    // to out and sets n; false fails the stream (write_made, flush or finish
    // then answer false).
    using Maker = std::function<bool(unsigned char* out, std::size_t& n)>;
    // Appends the bytes make writes, as a block of their own: the work of
    // making them (formatting, reading a file) is spread over the workers
    // with the compression.
    bool write_made(Maker make);
    // Compresses what was written so far into blocks that end on a byte edge
    // without ending the stream; more may follow.
    bool flush();
    // Flushes, then passes a piece made by another ParallelDeflate into the
    // stream as if its bytes had been written.
    bool append_piece(const DeflatedPiece& piece);
    // Ends the stream; nothing may be written afterwards.
    bool finish();

    // The CRC-32 and count of the bytes written, once flushed or finished.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

    // Frees the blocks the pool keeps for the next streams (a few MiB): for
    // a caller about to need its memory more than the next stream's speed.
    static void release_spare_blocks();

    static constexpr std::size_t kBlock = 128 * 1024;
    static constexpr std::size_t kWindowBlocks = 16;

private:
    // Hands the filling block to the pool (last: it ends the stream) and
    // passes on what the window no longer has room for.
    bool submit(bool last);
    // Waits for the oldest block in flight and passes its bytes to the sink.
    bool emit_oldest();
    // emit_oldest until nothing is in flight.
    bool emit_all();

    int level_;
    Sink sink_;
    const Libdeflate* lib_;
    std::unique_ptr<DeflateBlock> filling_;
    std::deque<std::unique_ptr<DeflateBlock>> in_flight_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace gps
