#pragma once
// Deflate on several cores, as pigz does: the input is cut into 128 KiB
// blocks, each compressed on its own with the 32 KiB before it as its
// dictionary and ended by a sync flush (the last one by the stream's end), so
// the blocks joined in order are one raw deflate stream that any inflater
// reads. Blocks are compressed a batch at a time, which bounds the memory,
// and the output does not depend on the number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gps {

class ParallelDeflate {
public:
    // Compressed bytes go to sink in stream order; a false answer stops the
    // compression (write and finish then answer false).
    using Sink = std::function<bool(const unsigned char*, std::size_t)>;
    // level: zlib's compression level (Z_DEFAULT_COMPRESSION: -1).
    ParallelDeflate(int level, Sink sink);

    bool write(const void* data, std::size_t n);
    // Ends the stream; nothing may be written afterwards.
    bool finish();

    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

    static constexpr std::size_t kBlock = 128 * 1024;
    static constexpr std::size_t kBatchBlocks = 32;
    static constexpr std::size_t kWindow = 32 * 1024;

private:
    // Compresses pending_ (whole blocks unless last) and hands the result on.
    bool compress_batch(bool last);

    int level_;
    Sink sink_;
    std::vector<unsigned char> pending_;
    std::vector<unsigned char> window_;  // the input's last 32 KiB before pending_
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace gps
