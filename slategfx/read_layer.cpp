/*
 * Reads a layer either from a block at a file position or from a path, both through the layer
 * base. In an archive it reads the header and frame table only when loading, and every save is
 * refused.
 */
#include "slategfx/read_layer.h"

#include "util/utf.h"
#include "slategfx/archive.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(read_layer, read_layer, "read_layer", layer::classlayer)

read_layer::read_layer() = default;
read_layer::~read_layer() = default;

bool read_layer::load(file* f, unsigned long offset) { return load_block(f, offset); }

bool read_layer::load(const wchar_t* path) { return path && load_path(util::utf8_from_wide(path)); }

bool read_layer::load(const std::string& path) { return load_path(path); }

void read_layer::Serialize(archive& ar) {
    layer::Serialize(ar);
    if (!ar.is_loading()) return;
    header_.Serialize(ar);
    if (ar.ok()) frames_.Serialize(ar);
}

}  // namespace telka_tech::slategfx
