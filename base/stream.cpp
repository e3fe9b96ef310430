/*
 * Little-endian integer reading and writing over the StreamReader and StreamWriter interfaces,
 * text reading from a ResourceReader, and in-memory readers and writers. read_integer and
 * write_integer handle one to four bytes, least significant first, and record failures through
 * add_error, which ErrorBase keeps in a list. read_text and read_text_narrow share read_rest,
 * which reads what remains of the resource up to a byte limit and treats a leading FF FE as
 * UTF-16LE. MemoryReader reads a buffer it is given, and MemoryWriter grows its own string as it
 * is written.
 */
#include "base/stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/fatal.h"
#include "base/text.h"

namespace liba {

void ErrorBase::add_error(const std::wstring& text) { errors_.push_back(text); }

namespace Stream {

int read_integer(StreamReader& r, unsigned n) {
    if (n > 4) {
        r.add_error(L"Stream::read_integer - asked too much");
        return 0;
    }
    if (n == 0) return 0;
    unsigned char b[4] = {0, 0, 0, 0};
    // A short read records an error and gives 0, so the caller cannot tell a failure from a stored
    // zero without checking the errors.
    if (r.read(b, static_cast<int>(n)) != static_cast<int>(n)) {
        r.add_error(L"Stream::read_integer - can't read some octets");
        return 0;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    // Example: n = 2 with bytes FE FF gives 0xFFFE; the top bit is set, so 0xFFFF0000 is ORed in
    // and the result is -2.
    if (n < 4 && (b[n - 1] & 0x80)) v |= ~0u << (8 * n);  // sign-extend
    return static_cast<int>(v);
}

void write_integer(StreamWriter& w, int value, int n) {
    if (n > 4) fatal_error(L"", L"OctetStreamOut::write - octets > 4");
    if (n <= 0) return;
    unsigned char b[4];
    uint32_t v = static_cast<uint32_t>(value);
    // Low byte first; with n = 2, 0x01020304 is written as 04 03 and the higher bytes are dropped.
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    if (w.write(b, n) != n) w.add_error(L"Stream::write_integer - short write");
}

}  // namespace Stream

namespace {

// Reads the rest of the resource (at most max_bytes) and decides its
// encoding; returns false when the bytes could not all be read.
bool read_rest(ResourceReader& r, int max_bytes, std::string& bytes, bool& utf16) {
    utf16 = false;
    // Only the bytes from the current position to the end are read; n is also capped by max_bytes.
    long avail = static_cast<long>(r.size()) - r.tell();
    long n = std::min<long>(max_bytes, avail);
    if (n <= 0) return true;
    bytes.resize(static_cast<std::size_t>(n));
    if (r.read(bytes.data(), static_cast<int>(n)) != n) {
        bytes.clear();
        return false;
    }
    // n is positive and even here, so bytes[1] exists.
    utf16 = n % 2 == 0 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
    return true;
}

}  // namespace

std::wstring read_text(ResourceReader& r, int max_bytes) {
    std::string bytes;
    bool utf16;
    if (!read_rest(r, max_bytes, bytes, utf16)) return std::wstring();
    // The two mark bytes are skipped before decoding.
    if (utf16) return decode_utf16le(bytes.data() + 2, bytes.size() - 2);
    return to_wide(bytes);
}

std::string read_text_narrow(ResourceReader& r, int max_bytes) {
    std::string bytes;
    bool utf16;
    if (!read_rest(r, max_bytes, bytes, utf16)) return std::string();
    if (utf16) return to_narrow(decode_utf16le(bytes.data() + 2, bytes.size() - 2));
    return bytes;
}

MemoryReader::MemoryReader(const void* data, int size)
    : data_(static_cast<const unsigned char*>(data)), size_(std::max(0, size)) {}

// Strings longer than INT_MAX are read only up to their first INT_MAX bytes.
MemoryReader::MemoryReader(const std::string& bytes)
    : MemoryReader(bytes.data(),
                   bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size())) {}

int MemoryReader::read(void* buffer, int n) {
    if (!ok() || n <= 0 || pos_ >= size_) return 0;
    int k = std::min(n, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, static_cast<std::size_t>(k));
    pos_ += k;
    return k;
}

int MemoryReader::skip(int n) {
    if (!ok()) return 0;
    // The sum is formed in long and clamped to the buffer, so moving back stops at 0. Example: pos
    // 5, size 8, n = 10 gives target 8, and 3 is returned.
    long target = std::clamp<long>(static_cast<long>(pos_) + n, 0, size_);
    int moved = static_cast<int>(target - pos_);
    pos_ = static_cast<int>(target);
    return moved;
}

bool MemoryReader::seek(int pos) {
    if (!ok() || pos < 0 || pos > size_) return false;
    pos_ = pos;
    return true;
}

int MemoryWriter::write(const void* data, int n) {
    if (!ok() || n <= 0) return 0;
    std::size_t end = static_cast<std::size_t>(pos_) + static_cast<std::size_t>(n);
    // A write whose end would pass INT_MAX is refused, so pos_ always fits in an int.
    if (end > static_cast<std::size_t>(INT_MAX)) return 0;
    // Writing after a seek back overwrites the bytes there; the string only grows and never
    // shrinks.
    if (bytes_.size() < end) bytes_.resize(end);
    std::memcpy(bytes_.data() + pos_, data, static_cast<std::size_t>(n));
    pos_ = static_cast<int>(end);
    return n;
}

bool MemoryWriter::seek(int pos) {
    // Seeking is allowed up to size() but not past it, so a write never leaves a gap of unset
    // bytes.
    if (!ok() || pos < 0 || pos > size()) return false;
    pos_ = pos;
    return true;
}

}  // namespace liba
