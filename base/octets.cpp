/*
 * Implements the shared byte buffer: each Octets points at a heap Block holding the bytes, their
 * capacity and an atomic count of the Octets that share it. Copying and assign add one to the
 * count, while release and the destructor drop one through unref, which frees the Block when the
 * count falls to zero. writable_data copies a shared Block before handing out a pointer, so a
 * writer never changes bytes that another Octets still sees.
 */
#include "base/octets.h"

#include <cstring>

namespace liba {

Octets::Block* Octets::make_block(int size) {
    Block* b = new Block;
    b->capacity = size > 0 ? size : 0;
    b->bytes = b->capacity > 0 ? new uint8_t[static_cast<std::size_t>(b->capacity)] : nullptr;
    return b;
}

void Octets::unref(Block* b) {
    // acq_rel on the decrement makes every earlier write by other holders visible to the holder
    // that frees the Block.
    if (b != nullptr && b->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] b->bytes;
        delete b;
    }
}

Octets::Octets() : block_(make_block(0)) {}

Octets::Octets(int size) : block_(make_block(size)), length_(size > 0 ? size : 0) {}

Octets::Octets(const void* data, int size) : Octets(size) {
    if (length_ > 0) std::memcpy(block_->bytes, data, static_cast<std::size_t>(length_));
}

Octets::Octets(const Octets& other) : block_(other.block_), length_(other.length_) {
    if (block_ != nullptr) block_->count.fetch_add(1, std::memory_order_relaxed);
}

Octets& Octets::operator=(const Octets& other) {
    assign(other);
    return *this;
}

Octets::~Octets() { release(); }

void Octets::assign(const Octets& other) {
    Block* b = other.block_;
    // The count is raised before release, so assigning an Octets to itself, or to a copy sharing
    // the same Block, never frees the Block about to be taken.
    if (b != nullptr) b->count.fetch_add(1, std::memory_order_relaxed);
    int len = other.length_;
    release();
    block_ = b;
    length_ = len;
}

void Octets::release() {
    unref(block_);
    block_ = nullptr;
    length_ = 0;
}

uint8_t* Octets::writable_data() {
    if (block_ == nullptr) block_ = make_block(0);
    if (block_->count.load(std::memory_order_acquire) != 1) {
        // The private copy gets exactly length_ bytes of capacity, however large the shared Block
        // was.
        Block* copy = make_block(length_);
        if (length_ > 0) std::memcpy(copy->bytes, block_->bytes, static_cast<std::size_t>(length_));
        unref(block_);
        block_ = copy;
    }
    return block_->bytes;
}

const uint8_t* Octets::data() const { return block_ != nullptr ? block_->bytes : nullptr; }

}  // namespace liba
