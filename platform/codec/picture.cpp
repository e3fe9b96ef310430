// Format sniffing, dispatch and whole-file loading.
#include "platform/codec/picture.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codec/codec_internal.h"

namespace plat {

// Signatures are tried in order, each only when enough bytes are present; a null pointer or a
// buffer shorter than every signature gives unknown. BMP, needing just "BM", comes last, so a
// longer signature always wins.
PictureFormat sniff_picture(const uint8_t* data, size_t size) {
    if (!data) return PictureFormat::unknown;
    static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, png_sig, 8) == 0) return PictureFormat::png;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return PictureFormat::gif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::jpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::bmp;
    return PictureFormat::unknown;
}

// Any other value, unknown included, names itself "unknown".
const char* picture_format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::bmp: return "BMP";
        case PictureFormat::gif: return "GIF";
        case PictureFormat::jpeg: return "JPEG";
        case PictureFormat::png: return "PNG";
        default: return "unknown";
    }
}

// The caller owns the returned bitmap; each decoder sets its own error text, and only an
// unrecognised signature gets the generic one here.
Bitmap* decode_picture(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    switch (sniff_picture(data, size)) {
        case PictureFormat::bmp: return decode_bmp(data, size, error, options);
        case PictureFormat::gif: return decode_gif(data, size, error, options);
        case PictureFormat::jpeg: return decode_jpeg(data, size, error, options);
        case PictureFormat::png: return decode_png(data, size, error, options);
        default: break;
    }
    codec_detail::set_error(error, "not a picture file (BMP, GIF, JPEG or PNG)");
    return nullptr;
}

// A BMP is judged by check_bmp without taking pixel memory; every other format is fully decoded
// and the bitmap freed at once.
bool check_picture(const uint8_t* data, size_t size, std::string* error, const DecodeOptions& options) {
    if (sniff_picture(data, size) == PictureFormat::bmp) {
        const char* why = codec_detail::check_bmp(data, size, options);
        if (why != nullptr) codec_detail::set_error(error, std::string("BMP: ") + why);
        return why == nullptr;
    }
    Bitmap* bitmap = decode_picture(data, size, error, options);
    if (bitmap == nullptr) return false;
    delete_object(bitmap);
    return true;
}

HeadCheck check_picture_head(const uint8_t* head, size_t head_size, size_t file_size, std::string* error,
                             const DecodeOptions& options) {
    // The head already holds the whole file, so it is judged exactly as check_picture would.
    if (head_size >= file_size)
        return check_picture(head, head_size, error, options) ? HeadCheck::decodes : HeadCheck::fails;
    const char* why = nullptr;
    // Only a BMP can be judged from its head: a false return from check_bmp_head sends the caller
    // for the whole file, while a true one gives decodes when why stays null and fails otherwise.
    if (sniff_picture(head, head_size) != PictureFormat::bmp ||
        !codec_detail::check_bmp_head(head, head_size, file_size, options, &why))
        return HeadCheck::needs_whole;
    if (why == nullptr) return HeadCheck::decodes;
    codec_detail::set_error(error, std::string("BMP: ") + why);
    return HeadCheck::fails;
}

Bitmap* load_picture_file(const std::string& path, std::string* error, const DecodeOptions& options) {
    // 64 << 20 is 67,108,864 bytes, the 64 MiB limit.
    constexpr off_t kMaxFile = 64 << 20;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        codec_detail::set_error(error, "cannot open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    // The buffer is sized from st_size, so anything that is not a regular file is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile) {
        ::close(fd);
        codec_detail::set_error(error, path + ": not a regular file or larger than 64 MiB");
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may return fewer bytes than asked: keep reading, retry on EINTR, and stop at end of
    // file or on an error, which the length check below catches.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        codec_detail::set_error(error, path + ": read short");
        return nullptr;
    }
    // An empty file reaches here with size 0 and is refused as not a picture file.
    return decode_picture(bytes.data(), bytes.size(), error, options);
}

}  // namespace plat
