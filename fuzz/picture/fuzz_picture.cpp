// Feeds arbitrary bytes to every picture decoder and to the size reader, with
// a small size limit so that the fuzzer spends its time on the parsers, not on
// huge allocations. A picture that decodes has the size its headers give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/codec/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::DecodeOptions options;
    options.max_width = 512;
    options.max_height = 512;
    using Decoder = plat::Bitmap* (*)(const uint8_t*, size_t, std::string*, const plat::DecodeOptions&);
    const Decoder decoders[] = {plat::decode_picture, plat::decode_bmp, plat::decode_gif, plat::decode_jpeg,
                                plat::decode_png};
    int width = 0, height = 0;
    std::string size_error;
    const bool sized = plat::read_picture_size(data, size, width, height, &size_error, options);
    if (!sized && size_error.empty()) __builtin_trap();
    for (Decoder d : decoders) {
        std::string error;
        plat::Bitmap* b = d(data, size, &error, options);
        if (b) {
            if (b->width() <= 0 || b->height() <= 0 || b->width() > 512 || b->height() > 512) __builtin_trap();
            if (!sized || b->width() != width || b->height() != height) __builtin_trap();
            plat::delete_object(b);
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
    }
    return 0;
}
