#pragma once
// The name or comment of a mark, held once and compactly: UTF-8 in one block
// that never changes, shared by every copy of the mark (the list, the
// destination in the settings, a dialog's mark, the marks a file was last
// written with). A character of the texts most marks carry costs one byte,
// not the four of a std::wstring, and copying a mark copies no text.
//
// Wide text goes in and comes out where the text is shown or edited
// (wide()); the conversions are the program's (util/utf.h): lenient, so
// any bytes survive the round trip.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace gps {

class MarkText {
public:
    MarkText() = default;
    // From wide text, implicitly: a mark's texts are given as wide text
    // wherever they are typed, made or read from the settings.
    MarkText(std::wstring_view text);
    MarkText(const std::wstring& text);
    MarkText(const wchar_t* text);
    static MarkText from_utf8(std::string_view bytes);

    MarkText(const MarkText& other) noexcept;
    MarkText(MarkText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    MarkText& operator=(const MarkText& other) noexcept;
    MarkText& operator=(MarkText&& other) noexcept;
    ~MarkText();

    std::string_view utf8() const;
    // The whole text, to edit or search it.
    std::wstring wide() const;
    // The text as a line of the screen shows it (a list row, a label, a menu
    // entry, a question): its first kShownCharacters characters, wide. No
    // screen shows more, and a long text is neither widened nor measured
    // whole each time it is drawn.
    std::wstring shown() const;
    static constexpr std::size_t kShownCharacters = 1024;
    bool empty() const { return block_ == nullptr; }
    // Whether the two hold one block (copies of one text).
    bool shares(const MarkText& other) const { return block_ == other.block_; }

    friend bool operator==(const MarkText& a, const MarkText& b) { return a.shares(b) || a.utf8() == b.utf8(); }
    friend bool operator!=(const MarkText& a, const MarkText& b) { return !(a == b); }

private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
    };
    void release() noexcept;

    Block* block_ = nullptr;  // none for the empty text
};

// The text as UTF-8 (for test output and the tools).
std::ostream& operator<<(std::ostream& out, const MarkText& text);

}  // namespace gps
