#pragma once
// Allocations that fail on demand, for tests of what a failed allocation
// does: while a limit is set, every operator new of more than that many
// bytes throws std::bad_alloc, as it does when memory runs out. The test's
// executable compiles tests/support/allocation_faults.cpp, which replaces
// operator new (malloc and free underneath, so the sanitizers still see
// every block).
#include <cstddef>

namespace wrtest {

// 0: no allocation fails (the start).
void fail_allocations_over(std::size_t bytes);

// Allocations of more than `bytes` fail while this lives.
class AllocationsOver {
public:
    explicit AllocationsOver(std::size_t bytes) { fail_allocations_over(bytes); }
    ~AllocationsOver() { fail_allocations_over(0); }
    AllocationsOver(const AllocationsOver&) = delete;
    AllocationsOver& operator=(const AllocationsOver&) = delete;
};

}  // namespace wrtest
