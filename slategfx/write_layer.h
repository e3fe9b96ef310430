#pragma once
// A layer built frame by frame and stored: set the header (and the transform
// through get_transform), put the frames in table order, save.
#include <cstdint>

#include "slategfx/layer.h"

namespace telka_tech::slategfx {

class SLATEGFX_API write_layer : public layer {
    SLATEGFX_DECLARE_DYNAMIC(write_layer);

public:
    write_layer();
    ~write_layer() override;

    // Adds a frame holding a copy of the data. Offsets are kept so that the
    // bodies follow the table without gaps: the new frame gets the running
    // offset (276 at first), which then grows by size + 8, and every frame
    // held moves 8 bytes on for the new table entry. False when the frame
    // cannot be made or the offsets would leave the format's 32-bit range.
    bool put_frame(const void* data, unsigned size);

    bool load(file* f, unsigned long offset) override;
    bool load(const wchar_t* path) override;
    bool load(const std::string& path);
    // Writes the block at the file's position. Every body is loaded first;
    // false, writing nothing, when one of them cannot be, or on a write error.
    bool save(file* f) override;
    // Writes the block into a new file beside path and renames it over path,
    // so an existing file is replaced only by a complete one. The layer keeps
    // the new file.
    bool save(const wchar_t* path) override;
    bool save(const std::string& path);
    bool is_valid() const override { return invalid_reason() == nullptr; }
    double* get_transform() { return header_.transform_; }
    void Serialize(archive& ar) override;

private:
    uint32_t running_offset_ = header_size;
};

}  // namespace telka_tech::slategfx
