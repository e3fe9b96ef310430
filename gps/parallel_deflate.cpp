#include "gps/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace gps {

namespace {

struct Block {
    const unsigned char* data = nullptr;
    std::size_t n = 0;
    bool last = false;
    std::vector<unsigned char> out;
    bool ok = false;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// Makes a complete raw deflate stream (out) continuable: clears the
// end-of-stream bit of its last deflate block and appends an empty stored
// block, which ends the bytes on a byte edge as zlib's sync flush does.
// Where the last block starts and where it ends to the bit is found by
// inflating it once; false when the stream does not inflate to n bytes.
// inflated: room for the n bytes, so inflate writes each block straight out.
bool reopen_stream(std::vector<unsigned char>& out, std::size_t n, std::vector<unsigned char>& inflated) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = out.data();
    z.avail_in = static_cast<uInt>(out.size());
    if (inflated.size() < n + 1) inflated.resize(n + 1);
    std::size_t header_byte = 0;  // the header of the latest block begun
    int header_bit = 0;
    int end_unused = -1;  // unused bits of the last byte, once the end is found
    for (;;) {
        z.next_out = inflated.data();
        z.avail_out = static_cast<uInt>(inflated.size());
        const int rc = inflate(&z, Z_BLOCK);
        // A call that stops at a block edge having taken and given nothing
        // answers Z_BUF_ERROR; anything else but Z_OK is the end.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && (z.data_type & 128))) break;
        // At a block edge: before the next block's header, or after the last
        // block when the end-of-stream bit was seen.
        if (z.data_type & 128) {
            const int unused = z.data_type & 7;
            const std::size_t at = static_cast<std::size_t>(z.next_in - out.data());
            if (z.data_type & 64) {
                end_unused = z.avail_in == 0 ? unused : -1;
                break;
            }
            header_byte = unused > 0 ? at - 1 : at;
            header_bit = unused > 0 ? 8 - unused : 0;
        }
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    const bool whole = end_unused >= 0 && z.total_out == n;
    inflateEnd(&z);
    if (!whole || out.empty()) return false;
    out[header_byte] &= static_cast<unsigned char>(~(1u << header_bit));
    // The stored block's three header bits fit in the last byte's zero
    // padding, or take one more byte; its lengths start on the byte edge.
    out.back() &= static_cast<unsigned char>((1u << (8 - end_unused)) - 1);
    if (end_unused < 3) out.push_back(0);
    static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    out.insert(out.end(), kEmptyStored, kEmptyStored + 4);
    return true;
}

// zlib's way for a block the above cannot take (it never happens with a
// sound libdeflate): a stream of its own, ended by a sync flush unless last.
bool compress_block_zlib(Block& b, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    b.out.resize(deflateBound(&z, static_cast<uLong>(b.n)) + 16);
    z.next_in = const_cast<Bytef*>(b.data);
    z.avail_in = static_cast<uInt>(b.n);
    z.next_out = b.out.data();
    z.avail_out = static_cast<uInt>(b.out.size());
    const int rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = b.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    b.out.resize(b.out.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// scratch: room for the compressed block (libdeflate_deflate_compress_bound
// of kBlock bytes).
void compress_block(Block& b, libdeflate_compressor* c, unsigned char* scratch, std::size_t room,
                    std::vector<unsigned char>& inflated, int level) {
    if (c) {
        const std::size_t m = libdeflate_deflate_compress(c, b.data, b.n, scratch, room);
        // Room for the stored block's extra byte and its lengths.
        b.out.reserve(m + 8);
        b.out.assign(scratch, scratch + m);
        if (m > 0 && (b.last || reopen_stream(b.out, b.n, inflated))) {
            b.ok = true;
            return;
        }
    }
    b.ok = compress_block_zlib(b, level);
}

}  // namespace

struct ParallelDeflate::Workspace {
    struct Worker {
        Compressor compressor;
        std::vector<unsigned char> scratch;   // room for one compressed block
        std::vector<unsigned char> inflated;  // room for one block inflated again
    };
    std::vector<Worker> workers;
    std::vector<Block> blocks;
};

ParallelDeflate::ParallelDeflate(int level, Sink sink)
    : level_(level < 0 || level > 9 ? 6 : level), sink_(std::move(sink)), workspace_(std::make_unique<Workspace>()) {
    pending_.reserve(kBlock * kBatchBlocks);
}

ParallelDeflate::~ParallelDeflate() = default;

bool ParallelDeflate::write(const void* data, std::size_t n) {
    if (failed_ || finished_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    crc_ = libdeflate_crc32(crc_, p, n);
    size_ += n;
    while (n > 0) {
        // Whole batches of the caller's bytes are compressed where they stand.
        if (pending_.empty() && n >= kBlock * kBatchBlocks) {
            if (!compress_batch(p, kBlock * kBatchBlocks, false)) return false;
            p += kBlock * kBatchBlocks;
            n -= kBlock * kBatchBlocks;
            continue;
        }
        const std::size_t take = std::min(n, kBlock * kBatchBlocks - pending_.size());
        pending_.insert(pending_.end(), p, p + take);
        p += take;
        n -= take;
        // Every block ends on a byte edge unless it is the stream's last, so a
        // full batch goes at once.
        if (pending_.size() == kBlock * kBatchBlocks && !compress_pending(false)) return false;
    }
    return true;
}

bool ParallelDeflate::flush() {
    if (failed_ || finished_) return false;
    return pending_.empty() || compress_pending(false);
}

bool ParallelDeflate::append_piece(const DeflatedPiece& piece) {
    if (!flush()) return false;
    if (!piece.bytes.empty() && !sink_(piece.bytes.data(), piece.bytes.size())) {
        failed_ = true;
        return false;
    }
    crc_ = static_cast<std::uint32_t>(crc32_combine64(crc_, piece.crc, static_cast<z_off64_t>(piece.size)));
    size_ += piece.size;
    return true;
}

bool ParallelDeflate::finish() {
    if (failed_ || finished_) return false;
    finished_ = true;
    return compress_pending(true);
}

bool ParallelDeflate::compress_pending(bool last) {
    if (!compress_batch(pending_.data(), pending_.size(), last)) return false;
    pending_.clear();
    return true;
}

bool ParallelDeflate::compress_batch(const unsigned char* data, std::size_t n, bool last) {
    // The last batch has at least one block, so an empty stream still ends.
    const std::size_t count = std::max<std::size_t>(last ? 1 : 0, (n + kBlock - 1) / kBlock);
    std::vector<Block>& blocks = workspace_->blocks;
    if (blocks.size() < count) blocks.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Block& b = blocks[i];
        b.data = data + i * kBlock;
        b.n = std::min(kBlock, n - std::min(n, i * kBlock));
        b.last = last && i + 1 == count;
        b.ok = false;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(std::min(cores, 8u), count);
    while (workspace_->workers.size() < workers) {
        Workspace::Worker w;
        w.compressor.reset(libdeflate_alloc_compressor(level_));
        if (w.compressor) w.scratch.resize(libdeflate_deflate_compress_bound(w.compressor.get(), kBlock));
        workspace_->workers.push_back(std::move(w));
    }
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t worker) {
        Workspace::Worker& w = workspace_->workers[worker];
        for (std::size_t i = next++; i < count; i = next++)
            compress_block(blocks[i], w.compressor.get(), w.scratch.data(), w.scratch.size(), w.inflated, level_);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work, t);
    if (count > 0) work(0);
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < count; ++i) {
        const Block& b = blocks[i];
        if (!b.ok || !sink_(b.out.data(), b.out.size())) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace gps
