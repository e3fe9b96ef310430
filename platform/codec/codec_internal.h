#pragma once
// Shared by the decoders (internal to the codec folder).
#include <string>

namespace plat::codec_detail {

inline void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace plat::codec_detail
