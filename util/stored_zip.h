#pragma once
// The walk over a stored (uncompressed) zip archive, such as a skin file.
//
// It reads the local file headers from the start of the archive; the central
// directory is never read. Each header needs the signature 50 4B 03 04,
// method 0 (stored), equal compressed and uncompressed sizes and a name that
// is not empty (a name is cut at its first zero byte); the walk ends at the
// first entry that is compressed, damaged, truncated or larger than what is
// left of the archive, and it only ever moves forward, so a hostile archive
// can neither loop nor make it read past the end. After an entry whose flag
// bit 3 is set, an optional data descriptor is skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Where the archive's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() = 0;
    // Reads up to n bytes at offset; answers how many were read.
    virtual std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) = 0;
};

// An archive already in memory; the bytes must outlive the source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t size() override { return bytes_.size(); }
    std::size_t read_at(uint64_t offset, void* buffer, std::size_t n) override;

private:
    std::string_view bytes_;
};

struct StoredEntry {
    std::string name;  // as stored (UTF-8 by convention)
    uint64_t data_offset = 0;
    uint32_t size = 0;
};

// The position of the first local header; kWalkEnd once the walk is over.
constexpr uint64_t kWalkStart = 0;
constexpr uint64_t kWalkEnd = UINT64_MAX;

// Reads the entry whose local header is at position, and moves position to the
// next header (kWalkEnd when nothing can follow). False, with position at
// kWalkEnd, when there is no further entry.
bool next_stored_entry(ByteSource& source, uint64_t& position, StoredEntry& entry);

// Every entry, in archive order.
std::vector<StoredEntry> list_stored_entries(ByteSource& source);

}  // namespace util
