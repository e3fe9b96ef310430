#pragma once
// PNG output for screenshots and golden images. The files are byte-stable:
// fixed filter and compression settings and no time or text chunks, so the
// same pixels always give the same bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/pixels.h"

namespace plat {

// Writes the pixels as an 8-bit RGB PNG (the fourth byte is not written).
// The file is written beside the target under a temporary name and renamed
// over it, so a failed write never leaves a half-written file. False on any
// error (empty buffer, folder missing, disk full).
bool write_png(const std::string& path, const PixelBuffer& pixels);
// The same as RGBA, the fourth byte taken as alpha.
bool write_png_rgba(const std::string& path, const PixelBuffer& pixels);
// Encodes into memory (RGB, or RGBA when with_alpha). False on error.
bool encode_png(const PixelBuffer& pixels, bool with_alpha, std::vector<uint8_t>& out);

// Rows handed to the encoder one at a time, top to bottom: the function
// returns row y (width pixels), either memory of its own or `scratch` (room
// for width pixels) filled in; nullptr stops the encoding with an error. So
// a picture made up of parts (the screen of several windows) is written
// without a copy of the whole of it.
using PngRows = std::function<const uint32_t*(int y, uint32_t* scratch)>;
bool encode_png_rows(int width, int height, bool with_alpha, const PngRows& rows, std::vector<uint8_t>& out);
// The same as write_png (RGB, replaced safely).
bool write_png_rows(const std::string& path, int width, int height, const PngRows& rows);

}  // namespace plat
