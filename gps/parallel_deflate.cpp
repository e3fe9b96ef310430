#include "gps/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace gps {

namespace {

struct Block {
    const unsigned char* data = nullptr;
    std::size_t n = 0;
    const unsigned char* dictionary = nullptr;
    std::size_t dictionary_n = 0;
    bool last = false;
    std::vector<unsigned char> out;
    bool ok = false;
};

void compress_block(Block& b, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    bool ok = true;
    if (b.dictionary_n > 0) ok = deflateSetDictionary(&z, b.dictionary, static_cast<uInt>(b.dictionary_n)) == Z_OK;
    // Room for the block, the sync marker and the stream's end.
    b.out.resize(deflateBound(&z, static_cast<uLong>(b.n)) + 16);
    z.next_in = const_cast<Bytef*>(b.data);
    z.avail_in = static_cast<uInt>(b.n);
    z.next_out = b.out.data();
    z.avail_out = static_cast<uInt>(b.out.size());
    if (ok) {
        const int rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = b.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    }
    b.out.resize(b.out.size() - z.avail_out);
    deflateEnd(&z);
    b.ok = ok;
}

}  // namespace

ParallelDeflate::ParallelDeflate(int level, Sink sink) : level_(level), sink_(std::move(sink)) {
    pending_.reserve(kBlock * kBatchBlocks);
}

bool ParallelDeflate::write(const void* data, std::size_t n) {
    if (failed_ || finished_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, p, n));
    size_ += n;
    while (n > 0) {
        // A full batch is compressed once more input shows it is not the last.
        if (pending_.size() == kBlock * kBatchBlocks && !compress_batch(false)) return false;
        const std::size_t take = std::min(n, kBlock * kBatchBlocks - pending_.size());
        pending_.insert(pending_.end(), p, p + take);
        p += take;
        n -= take;
    }
    return true;
}

bool ParallelDeflate::finish() {
    if (failed_ || finished_) return false;
    finished_ = true;
    return compress_batch(true);
}

bool ParallelDeflate::compress_batch(bool last) {
    const std::size_t count = std::max<std::size_t>(1, (pending_.size() + kBlock - 1) / kBlock);
    std::vector<Block> blocks(count);
    for (std::size_t i = 0; i < count; ++i) {
        Block& b = blocks[i];
        b.data = pending_.data() + i * kBlock;
        b.n = std::min(kBlock, pending_.size() - std::min(pending_.size(), i * kBlock));
        if (i == 0) {
            b.dictionary = window_.data();
            b.dictionary_n = window_.size();
        } else {
            b.dictionary = b.data - kWindow;
            b.dictionary_n = kWindow;
        }
        b.last = last && i + 1 == count;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(std::min(cores, 8u), count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) compress_block(blocks[i], level_);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (const Block& b : blocks) {
        if (!b.ok || !sink_(b.out.data(), b.out.size())) {
            failed_ = true;
            return false;
        }
    }
    // The dictionary of the next batch's first block (a batch that is not
    // the last is whole, far longer than the window).
    const std::size_t keep = std::min(kWindow, pending_.size());
    window_.assign(pending_.end() - static_cast<std::ptrdiff_t>(keep), pending_.end());
    pending_.clear();
    return true;
}

}  // namespace gps
