#pragma once
// The stored (uncompressed) zip writer, the counterpart of the walk in
// stored_zip.h: method 0, sizes in the local headers, flag bit 3 clear, a
// fixed time stamp (so the same entries give the same bytes), and a central
// directory so common tools can list the archive. Skin files are such
// archives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

struct ZipEntryData {
    std::string name;
    std::string data;
};

// The archive of the entries, in their order.
std::string write_stored_zip(const std::vector<ZipEntryData>& entries);

// The CRC-32 of zip and zlib.
uint32_t crc32_of(std::string_view bytes);

}  // namespace util
