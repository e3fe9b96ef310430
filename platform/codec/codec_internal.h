#pragma once
// Shared by the decoders (internal to the codec folder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace plat {
struct DecodeOptions;
}

namespace plat::codec_detail {

// Bytes of a picture in memory, read front to back by a library's callback.
struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;

    // Copies up to n bytes; returns how many there were.
    size_t read(uint8_t* out, size_t n) {
        n = std::min(n, size - pos);
        std::memcpy(out, data + pos, n);
        pos += n;
        return n;
    }
};

// Whether bytes of compressed data can describe width x height pixels when
// no byte of it stands for more than per_byte pixels: checked before the
// pixels' memory is taken, so a tiny file cannot claim a huge picture.
inline bool data_can_fill(size_t bytes, long long width, long long height, long long per_byte) {
    return width > 0 && height > 0 && width * height <= static_cast<long long>(bytes) * per_byte;
}

inline void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A BMP's size from its file and info headers, checked as the decoder checks
// them (planes, depth, header size, limits); null, or the reason it is refused.
const char* bmp_size(const uint8_t* data, size_t size, int max_width, int max_height, int& width, int& height);
// Whether a BMP decodes, checked by the decoder's rules without taking pixel
// memory; null, or the reason it is refused.
const char* check_bmp(const uint8_t* data, size_t size, const DecodeOptions& options);
// check_bmp for a file of file_size bytes from its first head_size bytes:
// false when they cannot tell (run-length data, headers past the head),
// else true with *why as check_bmp gives it.
bool check_bmp_head(const uint8_t* head, size_t head_size, size_t file_size, const DecodeOptions& options,
                    const char** why);

}  // namespace plat::codec_detail
