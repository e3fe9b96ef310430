/*
 * Builds a layer by appending frames whose table offsets are kept ready for storing. It writes the
 * layer either into a given file or through a temporary file to a path. Serialize handles the base
 * part, then the header, then the frame table.
 */
#include "slategfx/write_layer.h"

#include <cstdint>
#include <new>

#include "util/utf.h"
#include "slategfx/archive.h"
#include "slategfx/file.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(write_layer, write_layer, "write_layer", layer::classlayer)

write_layer::write_layer() = default;
write_layer::~write_layer() = default;

bool write_layer::put_frame(const void* data, unsigned size) {
    // Every offset must stay a positive i32 once the new entry pushes the bodies on.
    const uint64_t next = static_cast<uint64_t>(running_offset_) + size + entry_size;
    if (next > INT32_MAX || static_cast<int64_t>(size) > INT32_MAX) return false;
    auto f = std::unique_ptr<frame>(new (std::nothrow) frame(this, data, size, running_offset_));
    if (!f || (data && size > 0 && !f->get_body())) return false;
    // The running offset and the list change only after the frame exists, so a failure leaves the
    // layer as it was.
    running_offset_ = static_cast<uint32_t>(next);
    frames_.frames_.push_back(std::move(f));
    // The loop also moves the frame just added. With frames of 100 and then 50 bytes, the first
    // frame sits at 284 after one entry and at 292 after two, and the second at 392, just past the
    // 100-byte body.
    for (const auto& held : frames_.frames_) {
        frame::entry* e = held->get_entry();
        e->set_data_offset(e->get_data_offset() + static_cast<int32_t>(entry_size));
    }
    return true;
}

bool write_layer::load(file* f, unsigned long offset) { return load_block(f, offset); }

bool write_layer::load(const wchar_t* path) { return path && load_path(util::utf8_from_wide(path)); }

bool write_layer::load(const std::string& path) { return load_path(path); }

bool write_layer::save(file* f) {
    if (!f || !fix_all()) return false;
    drop_file();
    archive ar(f, archive::store);
    Serialize(ar);
    return ar.close();
}

bool write_layer::save(const wchar_t* path) { return path && save(util::utf8_from_wide(path)); }

bool write_layer::save(const std::string& path) {
    if (path.empty() || !fix_all()) return false;
    drop_file();
    auto out = std::unique_ptr<file>(new (std::nothrow) file);
    if (!out || !out->create_temporary(path)) return false;
    {
        archive ar(out.get(), archive::store);
        Serialize(ar);
        if (!ar.close()) return false;
    }
    if (!out->commit()) return false;
    adopt_file(std::move(out));
    return true;
}

void write_layer::Serialize(archive& ar) {
    layer::Serialize(ar);
    header_.Serialize(ar);
    if (ar.ok()) frames_.Serialize(ar);
}

}  // namespace telka_tech::slategfx
