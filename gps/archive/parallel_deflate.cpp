#include "gps/archive/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "gps/archive/deflate_library.h"
#include "gps/archive/deflate_walk.h"

namespace gps {

struct DeflateBlock {
    std::unique_ptr<unsigned char[]> in{new unsigned char[ParallelDeflate::kBlock]};
    std::size_t n = 0;
    bool last = false;
    int level = 6;
    const Libdeflate* lib = nullptr;
    // Makes in[0..n) on the worker when set.
    ParallelDeflate::Maker make;
    // Compressed bytes: out[0..out_size).
    std::vector<unsigned char> out;
    std::size_t out_size = 0;
    std::uint32_t crc = 0;
    bool ok = false;
    bool done = true;  // guarded by the pool's lock while in flight
};

namespace {

// A compressor, freed by the library that made it.
struct CompressorFree {
    decltype(Libdeflate::free_compressor) free = nullptr;
    void operator()(libdeflate_compressor* c) const { free(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// The calling thread's compressor for level, made at first use.
libdeflate_compressor* thread_compressor(const Libdeflate& lib, int level) {
    thread_local Compressor compressors[10];
    Compressor& c = compressors[level];
    if (!c) c = Compressor(lib.alloc_compressor(level), CompressorFree{lib.free_compressor});
    return c.get();
}

// Makes the complete raw deflate stream out[0..size) continuable: clears the
// end-of-stream bit of its last deflate block and appends an empty stored
// block, which ends the bytes on a byte edge as zlib's sync flush does. False
// when the stream does not walk through to n bytes. out has room for 5 more
// bytes; size grows by them.
bool reopen_stream(unsigned char* out, std::size_t& size, std::size_t n) {
    DeflateEnd end;
    if (!find_deflate_end(out, size, n, end)) return false;
    out[end.last_header_bit / 8] &= static_cast<unsigned char>(~(1u << (end.last_header_bit % 8)));
    // The stored block's three header bits fit in the last byte's zero
    // padding, or take one more byte; its lengths start on the byte edge.
    out[size - 1] &= static_cast<unsigned char>((1u << (8 - end.unused_bits)) - 1);
    if (end.unused_bits < 3) out[size++] = 0;
    static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(out + size, kEmptyStored, 4);
    size += 4;
    return true;
}

// zlib's way for a block the above cannot take (it never happens with a
// sound libdeflate): a stream of its own, ended by a sync flush unless last.
bool compress_block_zlib(DeflateBlock& b) {
    z_stream z{};
    if (deflateInit2(&z, b.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    b.out.resize(deflateBound(&z, static_cast<uLong>(b.n)) + 16);
    z.next_in = b.in.get();
    z.avail_in = static_cast<uInt>(b.n);
    z.next_out = b.out.data();
    z.avail_out = static_cast<uInt>(b.out.size());
    const int rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = b.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    b.out_size = b.out.size() - z.avail_out;
    deflateEnd(&z);
    return ok;
}

void compress_block_or_throw(DeflateBlock& b) {
    b.ok = false;
    if (!b.lib) return;
    if (b.make) {
        b.n = 0;
        const bool made = b.make(b.in.get(), b.n) && b.n <= ParallelDeflate::kBlock;
        b.make = nullptr;
        if (!made) return;
    }
    const Libdeflate& lib = *b.lib;
    b.crc = static_cast<std::uint32_t>(lib.crc32(0, b.in.get(), b.n));
    if (libdeflate_compressor* c = thread_compressor(lib, b.level)) {
        // Room for the stored block's extra byte and its lengths.
        const std::size_t room = lib.deflate_compress_bound(c, b.n);
        if (b.out.size() < room + 8) b.out.resize(room + 8);
        b.out_size = lib.deflate_compress(c, b.in.get(), b.n, b.out.data(), room);
        b.ok = b.out_size > 0 && (b.last || reopen_stream(b.out.data(), b.out_size, b.n));
    }
    if (!b.ok) b.ok = compress_block_zlib(b);
}

// A block whose buffers find no memory fails its stream, never the program:
// nothing may leave a worker thread.
void compress_block(DeflateBlock& b) noexcept {
    try {
        compress_block_or_throw(b);
    } catch (const std::bad_alloc&) {
        b.make = nullptr;
        b.ok = false;
    }
}

// Threads that compress blocks, started at first use and kept until the
// program ends, and the spare blocks that streams take their buffers from.
class DeflatePool {
public:
    static DeflatePool& shared() {
        static DeflatePool pool;
        return pool;
    }

    // Queues b; when the queue cannot grow (std::bad_alloc), b is not
    // queued and stays done.
    void submit(DeflateBlock* b) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(b);
            b->done = false;
        }
        work_.notify_one();
    }

    // Waits until b is compressed, compressing waiting blocks meanwhile, so a
    // writer never idles while there is work and a busy machine's threads
    // cannot stall it.
    void wait(DeflateBlock* b) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!b->done) {
            if (queue_.empty()) {
                done_.wait(lock);
                continue;
            }
            run_front(lock);
        }
    }

    std::unique_ptr<DeflateBlock> take_block() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                std::unique_ptr<DeflateBlock> b = std::move(spare_.back());
                spare_.pop_back();
                b->n = 0;
                return b;
            }
        }
        return std::make_unique<DeflateBlock>();
    }

    // Frees the spare blocks (those of the streams in flight stay theirs).
    void release_spare() {
        std::vector<std::unique_ptr<DeflateBlock>> spare;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            spare.swap(spare_);
        }
    }

    void give_back(std::unique_ptr<DeflateBlock> b) {
        b->make = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < kSpareBlocks) spare_.push_back(std::move(b));
    }

private:
    // Enough for one stream's window and the next stream's first blocks.
    static constexpr std::size_t kSpareBlocks = 2 * ParallelDeflate::kWindowBlocks;

    DeflatePool() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // The writing thread compresses too while it waits.
        const unsigned workers = std::min(cores, 8u) - 1;
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }

    ~DeflatePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            run_front(lock);
        }
    }

    // Compresses the first waiting block with the lock released.
    void run_front(std::unique_lock<std::mutex>& lock) {
        DeflateBlock* b = queue_.front();
        queue_.pop_front();
        lock.unlock();
        compress_block(*b);
        lock.lock();
        b->done = true;
        done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<DeflateBlock*> queue_;
    std::vector<std::unique_ptr<DeflateBlock>> spare_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

}  // namespace

void ParallelDeflate::release_spare_blocks() { DeflatePool::shared().release_spare(); }

ParallelDeflate::ParallelDeflate(int level, Sink sink)
    : level_(level < 0 || level > 9 ? 6 : level), sink_(std::move(sink)), lib_(open_libdeflate()) {
    // Without the library nothing is compressed: every call answers false.
    if (!lib_) failed_ = true;
}

ParallelDeflate::~ParallelDeflate() {
    // Blocks still in flight are waited for: the pool writes into them.
    if (in_flight_.empty() && !filling_) return;
    DeflatePool& pool = DeflatePool::shared();
    for (std::unique_ptr<DeflateBlock>& b : in_flight_) {
        pool.wait(b.get());
        pool.give_back(std::move(b));
    }
    if (filling_) pool.give_back(std::move(filling_));
}

bool ParallelDeflate::write(const void* data, std::size_t n) {
    if (failed_ || finished_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        if (!filling_) filling_ = DeflatePool::shared().take_block();
        const std::size_t take = std::min(n, kBlock - filling_->n);
        std::memcpy(filling_->in.get() + filling_->n, p, take);
        filling_->n += take;
        p += take;
        n -= take;
        // Every block ends on a byte edge unless it is the stream's last, so a
        // full block goes at once.
        if (filling_->n == kBlock && !submit(false)) return false;
    }
    return true;
}

bool ParallelDeflate::write_made(Maker make) {
    if (failed_ || finished_) return false;
    // What was written before goes first, as a block of its own.
    if (filling_ && filling_->n > 0 && !submit(false)) return false;
    if (!filling_) filling_ = DeflatePool::shared().take_block();
    filling_->make = std::move(make);
    return submit(false);
}

bool ParallelDeflate::submit(bool last) {
    if (!filling_) filling_ = DeflatePool::shared().take_block();
    filling_->last = last;
    filling_->level = level_;
    filling_->lib = lib_;
    // The window's room is made before the pool has the block: once a worker
    // may write into it, the block must be in flight (waited for before it
    // goes back to the spares), whatever allocation fails. When either
    // cannot grow, the block is still the filling one, in no worker's hands.
    in_flight_.emplace_back();
    try {
        DeflatePool::shared().submit(filling_.get());
    } catch (...) {
        in_flight_.pop_back();
        throw;
    }
    in_flight_.back() = std::move(filling_);
    while (in_flight_.size() >= kWindowBlocks)
        if (!emit_oldest()) return false;
    return true;
}

bool ParallelDeflate::emit_oldest() {
    DeflatePool& pool = DeflatePool::shared();
    std::unique_ptr<DeflateBlock> b = std::move(in_flight_.front());
    in_flight_.pop_front();
    pool.wait(b.get());
    if (!failed_) {
        if (!b->ok || !sink_(b->out.data(), b->out_size))
            failed_ = true;
        else {
            crc_ = static_cast<std::uint32_t>(crc32_combine64(crc_, b->crc, static_cast<z_off64_t>(b->n)));
            size_ += b->n;
        }
    }
    pool.give_back(std::move(b));
    return !failed_;
}

bool ParallelDeflate::emit_all() {
    bool ok = true;
    while (!in_flight_.empty())
        if (!emit_oldest()) ok = false;
    return ok;
}

bool ParallelDeflate::flush() {
    if (failed_ || finished_) return false;
    if (filling_ && filling_->n > 0 && !submit(false)) return false;
    return emit_all();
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
    // The last block ends the stream, though it may be empty.
    return submit(true) && emit_all();
}

}  // namespace gps
