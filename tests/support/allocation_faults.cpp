/*
 * Replaces the global operator new and delete so a test can make large allocations fail.
 * fail_allocations_over stores a byte limit that every operator new reads before calling malloc; a
 * request above a nonzero limit throws std::bad_alloc without touching the heap. The array and
 * nothrow forms all go through the plain operator new, so one limit covers them all. Every delete
 * form calls free, matching the malloc underneath.
 */
#include "tests/support/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The current limit in bytes, where 0 means no limit. Relaxed order is enough because only the
// value is read, never other memory alongside it.
std::atomic<std::size_t> g_most{0};

}  // namespace

namespace wrtest {

void fail_allocations_over(std::size_t bytes) { g_most.store(bytes, std::memory_order_relaxed); }

}  // namespace wrtest

// Every form of the plain operators is replaced, so no block is made by one
// library's and freed by another's.
void* operator new(std::size_t n) {
    const std::size_t most = g_most.load(std::memory_order_relaxed);
    // With a limit of 1000, a request of 1000 bytes passes and one of 1001 throws.
    if (most != 0 && n > most) throw std::bad_alloc();
    // malloc(0) may return null, which would wrongly look like exhaustion; asking for one byte
    // still gives a distinct non-null block.
    if (n == 0) n = 1;
    // Exhaustion loop: each failed malloc runs the installed new_handler, which may free memory,
    // and then tries again; with no handler the request throws.
    for (;;) {
        if (void* p = std::malloc(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t n) { return ::operator new(n); }

// The forced failures also throw from the plain form, so here they become nullptr, like real
// exhaustion.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t& nothrow) noexcept { return ::operator new(n, nothrow); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
