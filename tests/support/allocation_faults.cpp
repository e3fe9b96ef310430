#include "tests/support/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_most{0};

}  // namespace

namespace wrtest {

void fail_allocations_over(std::size_t bytes) { g_most.store(bytes, std::memory_order_relaxed); }

}  // namespace wrtest

void* operator new(std::size_t n) {
    const std::size_t most = g_most.load(std::memory_order_relaxed);
    if (most != 0 && n > most) throw std::bad_alloc();
    if (n == 0) n = 1;
    for (;;) {
        if (void* p = std::malloc(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
