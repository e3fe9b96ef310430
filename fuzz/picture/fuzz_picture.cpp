// Feeds arbitrary bytes to every picture decoder, with a small size limit so
// that the fuzzer spends its time on the parsers, not on huge allocations.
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
    for (Decoder d : decoders) {
        std::string error;
        plat::Bitmap* b = d(data, size, &error, options);
        if (b) {
            if (b->width() <= 0 || b->height() <= 0 || b->width() > 512 || b->height() > 512) __builtin_trap();
            plat::delete_object(b);
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
    }
    return 0;
}
