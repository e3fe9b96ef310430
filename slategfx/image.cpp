// image: loading and saving through the codec, flipping and cutting.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "util/utf.h"
#include "slategfx/file.h"
#include "slategfx/image.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(image, image, "image", __image::class__image)

bool image::load(const wchar_t* path) { return path && load(util::utf8_from_wide(path)); }

bool image::load(const std::string& path) {
    file f;
    if (!f.open(path, file::mode_read | file::share_deny_none)) return false;
    return decode(&f);
}

bool image::load(const unsigned char* data, unsigned long len) { return data && decode(data, len); }

bool image::save(const wchar_t* path) { return path && save(util::utf8_from_wide(path)); }

bool image::save(const std::string& path) {
    file f;
    if (!f.create_temporary(path)) return false;
    // The temporary is committed only when encoding succeeded; otherwise f's destructor removes it
    // and the file at path is left as it was.
    return encode(&f) && f.commit();
}

bool image::flip() {
    if (!block_) return false;
    const size_t stride = exinfo_.stride;
    std::vector<unsigned char> row(stride);
    const int32_t h = info_.height;
    // With an odd height the middle row stays in place; whole strides are swapped, row padding
    // included.
    for (int32_t i = 0; i < h / 2; ++i) {
        unsigned char* a = row_of(static_cast<unsigned>(i));
        unsigned char* b = row_of(static_cast<unsigned>(h - 1 - i));
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return true;
}

image* image::excise(long left, long top, long right, long bottom) {
    if (!block_) return nullptr;
    const long w = info_.width, h = info_.height;
    // Coordinates are clamped first and then ordered. With width 10, left -5 and right 3 become
    // columns 0..3.
    left = std::clamp(left, 0L, w);
    right = std::clamp(right, 0L, w);
    top = std::clamp(top, 0L, h);
    bottom = std::clamp(bottom, 0L, h);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left == right || top == bottom) return nullptr;
    std::unique_ptr<image> out(clone());
    if (!out) return nullptr;
    const unsigned long nw = static_cast<unsigned long>(right - left), nh = static_cast<unsigned long>(bottom - top);
    if (!out->create(nw, nh, info_.bit_count, exinfo_.type)) return nullptr;
    // Only the clr_used entries in use are copied into the new image's table.
    if (info_.clr_used) out->palette_.replace(palette_.begin(), info_.clr_used);
    out->exinfo_.background_color = exinfo_.background_color;
    out->exinfo_.background_index = exinfo_.background_index;
    for (long line = top; line < bottom; ++line) {
        const auto src_row = static_cast<unsigned>(h - 1 - line);
        const auto dst_row = static_cast<unsigned>(static_cast<long>(nh) - 1 - (line - top));
        // 8- and 24-bit pixels are whole bytes, so a row segment is copied in one block at a byte
        // offset. Other depths are copied pixel by pixel through their indexes.
        if (info_.bit_count == 8 || info_.bit_count == 24) {
            const size_t bytes = info_.bit_count / 8;
            std::memcpy(out->row_of(dst_row), row_of(src_row) + static_cast<size_t>(left) * bytes, nw * bytes);
        } else {
            for (long x = left; x < right; ++x)
                out->set_index(static_cast<unsigned>(x - left), dst_row, get_index(static_cast<unsigned>(x), src_row));
        }
    }
    // Ownership passes to the caller, who deletes the image.
    return out.release();
}

}  // namespace telka_tech::slategfx
