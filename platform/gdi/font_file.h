#pragma once
// Font files mapped once for all the faces opened on them. Every size of a
// font is a face of its own; FreeType would map the file again for each, and
// every mapping makes the pages it reads resident a second time.
#include <cstddef>
#include <memory>
#include <string>

namespace plat::gdi_detail {

// A whole font file mapped read-only; unmapped when the last user lets go.
class FontFile {
public:
    FontFile(const void* data, std::size_t size) : data_(data), size_(size) {}
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
    std::size_t size() const { return size_; }

private:
    const void* data_;
    std::size_t size_;
};

// The mapping of the file at path, shared with every user still holding it;
// null when the file cannot be opened or mapped (or is empty).
std::shared_ptr<const FontFile> map_font_file(const std::string& path);

}  // namespace plat::gdi_detail
