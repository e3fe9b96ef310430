#pragma once
// The JPEG image: decodes JPEG streams (grey, colour, CMYK) into the image
// model and encodes grey-ramp and 24-bit images, through libjpeg. A libjpeg
// failure is a false result; the text of the last failure is kept for
// diagnostics.
#include "slategfx/image.h"

namespace telka_tech::slategfx {

class SLATEGFX_API jpg_image : public image {
    SLATEGFX_DECLARE_DYNAMIC(jpg_image);

public:
    // What decode accepts, checked from the stream's header before any pixel
    // memory is taken. width/height not 0: the picture must be exactly that size.
    // Whatever the limits, the stream's bytes must be able to fill the picture
    // (at most 4096 pixels a byte), so a small stream cannot claim a huge one.
    struct decode_limits {
        int max_width = 10000;
        int max_height = 10000;
        int width = 0;
        int height = 0;
    };

    jpg_image();
    // An empty image of the same type: the pixels are not copied.
    jpg_image(const jpg_image& other);
    // Decodes len bytes at data (see decode).
    jpg_image(const unsigned char* data, unsigned long len);

    // Decodes the stream at the file's position (read through a 4096-byte
    // buffer). True also for a stream cut off after its start (the rest of
    // the picture as libjpeg fills it). On failure the image holds no block.
    bool decode(file* f) override;
    bool decode(const unsigned char* data, unsigned long len) override;
    // Writes the image as JPEG at the file's position. Only 24-bit images and
    // 8-bit images with the 256-entry grey ramp can be written.
    bool encode(file* f) override;
    // Encodes into a new buffer (new[]) the size of the image as a bitmap
    // file; out and size receive the buffer and its size, and the stream ends
    // with its end-of-image marker. On failure (also when the stream does not
    // fit) out is null and nothing is left allocated.
    bool encode(unsigned char*& out, unsigned long& size) override;

    void set_decode_limits(const decode_limits& limits) { limits_ = limits; }
    const decode_limits& get_decode_limits() const { return limits_; }

    // The text of the last JPEG failure on this thread (empty when none).
    static const char* last_failure();

protected:
    image* clone() const override;

private:
    friend struct jpeg_codec;
    decode_limits limits_;
};

}  // namespace telka_tech::slategfx
