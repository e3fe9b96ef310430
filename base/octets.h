#pragma once
// A byte buffer with shared, reference-counted storage and copy on write:
// whole file and archive contents travel in it. Copies share the block; the
// last release frees it. The count changes atomically, so buffers may be
// copied and released on different threads (the bytes are not locked).
#include <atomic>
#include <cstdint>

namespace liba {

class Octets {
public:
    Octets();
    explicit Octets(int size);  // contents not initialised; a negative size gives 0
    Octets(const void* data, int size);
    Octets(const Octets& other);
    Octets& operator=(const Octets& other);
    ~Octets();

    void assign(const Octets& other);
    void release();
    // Makes the block private (copying it when shared) and returns its first byte.
    uint8_t* writable_data();

    const uint8_t* data() const;
    int size() const { return length_; }

private:
    struct Block {
        std::atomic<int> count{1};
        uint8_t* bytes = nullptr;
        int capacity = 0;
    };
    static Block* make_block(int size);
    static void unref(Block* b);

    Block* block_ = nullptr;
    int length_ = 0;
};

}  // namespace liba
