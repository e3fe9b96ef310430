#include "gps/mark_text.h"

#include <cstring>
#include <new>
#include <ostream>

#include "util/utf.h"

namespace gps {

MarkText::MarkText(std::wstring_view text) : MarkText(from_utf8(util::utf8_from_wide(text))) {}

MarkText::MarkText(const std::wstring& text) : MarkText(std::wstring_view(text)) {}

MarkText::MarkText(const wchar_t* text) : MarkText(std::wstring_view(text ? text : L"")) {}

MarkText MarkText::from_utf8(std::string_view bytes) {
    MarkText t;
    if (bytes.empty()) return t;
    // A block counts its bytes in 32 bits; no text read or typed comes near
    // 4 GiB (the readers' limits are far below), and one that did is cut.
    if (bytes.size() > UINT32_MAX) bytes = bytes.substr(0, UINT32_MAX);
    void* memory = ::operator new(sizeof(Block) + bytes.size());
    t.block_ = new (memory) Block{{1}, static_cast<std::uint32_t>(bytes.size())};
    std::memcpy(t.block_->bytes(), bytes.data(), bytes.size());
    return t;
}

MarkText::MarkText(const MarkText& other) noexcept : block_(other.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

MarkText& MarkText::operator=(const MarkText& other) noexcept {
    // Taken before the release: a text assigned to itself keeps its block.
    Block* const block = other.block_;
    if (block) block->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    block_ = block;
    return *this;
}

MarkText& MarkText::operator=(MarkText&& other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

MarkText::~MarkText() { release(); }

void MarkText::release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

std::string_view MarkText::utf8() const {
    return block_ ? std::string_view(block_->bytes(), block_->size) : std::string_view();
}

std::wstring MarkText::wide() const { return util::wide_from_utf8(utf8()); }

std::wstring MarkText::shown() const {
    // The first characters lie within four bytes each of the start.
    std::wstring text = util::wide_from_utf8(utf8().substr(0, 4 * kShownCharacters));
    if (text.size() > kShownCharacters) text.resize(kShownCharacters);
    return text;
}

std::ostream& operator<<(std::ostream& out, const MarkText& text) { return out << text.utf8(); }

}  // namespace gps
