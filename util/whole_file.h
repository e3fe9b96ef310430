#pragma once
// Reading a whole file into memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace util {

// The most any caller reads at once unless it names its own bound.
constexpr std::size_t kWholeFileLimit = std::size_t{256} << 20;

// Reads the file at path (a system path, UTF-8) into out. False when it does
// not open, is a folder, cannot be read to its end or holds more than
// max_bytes; error then gets the errno value (EFBIG when too large, EISDIR for
// a folder) and out holds what was read.
bool read_whole_file(const std::string& path, std::string& out, std::size_t max_bytes = kWholeFileLimit,
                     int* error = nullptr);

// Reads the first max_bytes bytes of the regular file at path (all of it
// when it is shorter) into out, and gives the file's size. False when it does
// not open, is not a regular file (EINVAL; EISDIR for a folder) or cannot be
// read; error then gets the errno value.
bool read_file_head(const std::string& path, std::string& out, std::size_t max_bytes, std::uint64_t& file_size,
                    int* error = nullptr);

}  // namespace util
