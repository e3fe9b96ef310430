#pragma once
// Simple generated pictures for test and default skins: the "image"
// statements of the skin text form.
#include <cstdint>
#include <string>
#include <vector>

namespace skinc {

struct GeneratedImage {
    std::string file_name;  // NAME.bmp
    std::string data;
};

// tokens: NAME W H op... [bmp]. False with a message on a bad statement.
bool generate_image(const std::vector<std::string>& tokens, GeneratedImage& out, std::string& error);

// A 24-bit bottom-up BMP of 0x00RRGGBB pixels, top-down rows.
std::string encode_bmp24(const std::vector<uint32_t>& pixels, int width, int height);
// The same as an 8-bit BMP with a palette, run-length encoded (RLE8): small
// for pictures of few colours in long runs (every grey alpha picture). Empty
// when the picture has more than 256 colours.
std::string encode_bmp_rle8(const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace skinc
