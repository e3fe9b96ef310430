#pragma once
// A layer that is only read: from a file of its own, or from a block inside
// another file (a raster layer of a map), whose bodies it later reads by the
// file's path.
#include "slategfx/layer.h"

namespace telka_tech::slategfx {

class SLATEGFX_API read_layer : public layer {
    SLATEGFX_DECLARE_DYNAMIC(read_layer);

public:
    read_layer();
    ~read_layer() override;

    // Reads header and frame table from the file (at offset, or from its
    // current position when offset is 0) and leaves the file right after the
    // table. The caller keeps the file. False for a null file, or when the
    // file ends inside the header or the table; no frames are kept then.
    bool load(file* f, unsigned long offset) override;
    // Opens the path and reads from its start; the layer keeps the file open
    // for the bodies.
    bool load(const wchar_t* path) override;
    bool load(const std::string& path);
    bool save(const wchar_t*) override { return false; }
    bool save(file*) override { return false; }
    bool save(const std::string&) { return false; }
    bool is_valid() const override { return invalid_reason() == nullptr; }
    const double* get_transform() const { return header_.transform_; }
    void Serialize(archive& ar) override;
};

}  // namespace telka_tech::slategfx
