/*
 * Turns a picture layer's compressed bytes into a 24-bit bitmap through the platform codecs,
 * optionally resized by a percentage, and draws it through the canvas. Read keeps the bytes and
 * decodes them at 100 percent. Place works out the view pixel of the picture's top-left corner
 * from the geographic centre and writes it both to position and to the georeference's pixel
 * offset. Paint then draws from position, enlarged or reduced by the shared image_zoom_factors
 * entry that zoom_step selects.
 */
#include "plugins/qzr/picture.h"

#include <cmath>

#include "platform/codec/picture.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/msgbox.h"
#include "plugins/qzr/canvas.h"

namespace qzr {

namespace {

// The largest picture side that is decoded or scaled to.
constexpr int kMaxSide = 10000;

}  // namespace

// The halves use integer division and the subtraction is done in 64 bits before saturating; for an
// 800x600 view with under_centre (1000, 200) the corner lands at (400-1000, 300-200) = (-600,
// 100).
PixelPoint picture_position(PixelPoint under_centre, int32_t view_width, int32_t view_height) {
    return {saturate_i32(static_cast<int64_t>(view_width / 2) - under_centre.x),
            saturate_i32(static_cast<int64_t>(view_height / 2) - under_centre.y)};
}

CVImageShape::~CVImageShape() {
    if (bitmap) plat::delete_object(bitmap);
}

bool CVImageShape::Read(const format::ImageRecord& record, format::Reader& reader) {
    georeference.Read(record.georeference);
    width = record.width;
    height = record.height;
    size = record.size;
    // The byte count is checked against the reader before the buffer is sized, so a zero, negative
    // or oversized size fails without allocating.
    if (size <= 0 || !reader.fits(static_cast<uint64_t>(size), 1)) return false;
    georeference.SetImageRect({0, 0, width, height});
    data.resize(static_cast<size_t>(size));
    if (!reader.read_bytes(data.data(), data.size())) return false;
    decode(100);  // a picture that cannot be decoded still loads
    return true;
}

bool CVImageShape::decode(double percent) {
    // A NaN, infinite or huge percent becomes 0, which decodes nothing; others are truncated, so
    // 50.7 gives 50, and a negative value fails the scale > 0 test below.
    const int scale = std::isfinite(percent) && std::fabs(percent) < 1e6 ? static_cast<int>(percent) : 0;
    plat::Bitmap* made = nullptr;
    if (!data.empty() && scale > 0) {
        plat::DecodeOptions options;
        options.max_width = options.max_height = kMaxSide;
        options.keep_alpha = false;
        plat::Bitmap* decoded = plat::decode_picture(data.data(), data.size(), nullptr, options);
        // At exactly 100 the codec's bitmap is used as it is; otherwise 640x480 at 50 gives
        // 320x240.
        if (decoded && scale != 100) {
            // Scaled by the percentage, within the same bounds.
            const int64_t w = static_cast<int64_t>(decoded->width()) * scale / 100;
            const int64_t h = static_cast<int64_t>(decoded->height()) * scale / 100;
            plat::Bitmap* scaled = nullptr;
            // A side that rounds down to 0 (3 percent of 20 pixels) or exceeds kMaxSide leaves
            // scaled null, so decoding fails with the message.
            if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
                scaled = plat::create_bitmap(static_cast<int>(w), static_cast<int>(h));
                plat::Dc* from = plat::create_compatible_dc();
                plat::Dc* to = plat::create_compatible_dc();
                if (scaled && from && to) {
                    plat::select_bitmap(from, decoded);
                    plat::select_bitmap(to, scaled);
                    plat::stretch_blt(to, 0, 0, static_cast<int>(w), static_cast<int>(h), from, 0, 0, decoded->width(),
                                      decoded->height(), plat::SRCCOPY);
                }
                if (from) plat::delete_dc(from);
                if (to) plat::delete_dc(to);
            }
            plat::delete_object(decoded);
            decoded = scaled;
        }
        if (decoded) {
            made = plat::create_bitmap_converted(*decoded, 24, false);
            plat::delete_object(decoded);
        }
    }
    if (!made) {
        plat::message_box(plat::Window{}, L"Decompressing image error", L"qzr");
        return false;
    }
    // The previous bitmap is released only once a new one exists, so a failed decode or rescale
    // keeps the last good picture.
    if (bitmap) plat::delete_object(bitmap);
    bitmap = made;
    // The image rectangle keeps the record's size, not the decoded or scaled size.
    georeference.SetImageRect({0, 0, width, height});
    return true;
}

bool CVImageShape::rescale(double factor) {
    // A factor of 2 decodes at 50 percent; zero, negative or non-finite factors are refused
    // without showing the message.
    if (!(factor > 0) || !std::isfinite(factor)) return false;
    return decode(100.0 / factor);
}

void CVImageShape::Place(GeoPoint centre, int32_t view_width, int32_t view_height) {
    position = picture_position(georeference.PictureFromGeo(centre), view_width, view_height);
    georeference.set_pixel_offset(position);
}

void CVImageShape::Paint(CVCanvas& canvas) {
    if (data.empty() || !bitmap) return;
    // zoom_step is shared, so it is clamped to the five entries of image_zoom_factors, where step
    // 2 draws at 1.0.
    const int step = zoom_step < 0 ? 0 : zoom_step > 4 ? 4 : zoom_step;
    const float factor = image_zoom_factors[step];
    const int64_t w = static_cast<int64_t>(static_cast<float>(bitmap->width()) * factor);
    const int64_t h = static_cast<int64_t>(static_cast<float>(bitmap->height()) * factor);
    // Nothing to do for a picture wholly beside the view.
    if (position.x >= canvas.width() || position.y >= canvas.height() || position.x + w <= 0 || position.y + h <= 0)
        return;
    // The bitmap's own size and the factor are passed, so the canvas does the resizing that the
    // culling test above estimated.
    canvas.draw_picture(bitmap, position.x, position.y, static_cast<uint16_t>(bitmap->width()),
                        static_cast<uint16_t>(bitmap->height()), factor);
}

}  // namespace qzr
