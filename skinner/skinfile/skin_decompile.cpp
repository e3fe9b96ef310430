// The skin decompiler: a valid property file read back into a SkinSource.
#include <algorithm>

#include "skinner/skinfile/skin_source.h"
#include "skinner/skinfile/skin_text.h"
#include "util/utf.h"

namespace skinner {

namespace {

using skin_text::property_less;

// Rebuilds one section from a node of valid data by stepping each kind's array by its record size;
// the properties are then re-sorted because the file groups them by kind. A form also gets its
// auto-control pairs in stored order and its controls in name order through an in-order walk.
// Controls are read as plain sections, so the recursion goes one level deep.
SkinSection read_section(const SkinData& d, uint32_t node, bool form) {
    SkinSection s;
    s.name = d.node_name(node);
    for (int k = 0; k < kRecordKindCount; ++k) {
        RecordKind kind = static_cast<RecordKind>(k);
        uint32_t rs = record_size(kind);
        for (uint32_t r = d.array_first(node, kind); r < d.array_end(node, kind); r += rs) {
            SkinProperty p;
            p.kind = kind;
            p.key = d.string_at(d.u16(r));
            switch (kind) {
                case RecordKind::Integer:
                // Integer and font values sit after a 2-byte pad, and point coordinates are signed
                // 16-bit.
                case RecordKind::Font: p.value = d.i32(r + 4); break;
                case RecordKind::Point:
                    p.x = d.i16(r + 2);
                    p.y = d.i16(r + 4);
                    break;
                case RecordKind::Color:
                    for (int i = 0; i < 4; ++i) p.color[i] = d.u8(r + 2 + i);
                    break;
                case RecordKind::String: p.text = d.string_at(d.u16(r + 2)); break;
                case RecordKind::Picture:
                    for (int i = 0; i < 8; ++i) p.corners[i] = d.u16(r + 2 + 2 * i);
                    p.picture = d.u8(r + 18);
                    p.flag = d.u8(r + 19);
                    break;
            }
            s.properties.push_back(std::move(p));
        }
    }
    std::stable_sort(s.properties.begin(), s.properties.end(), property_less);
    if (form) {
        for (uint32_t i = 0; i < d.form_auto_count(node); ++i) s.autos.push_back(d.form_auto(node, i));
        for (uint32_t c : d.in_order(d.form_control_root(node))) s.controls.push_back(read_section(d, c, false));
    }
    return s;
}

}  // namespace

// out is cleared first, so a false answer leaves an empty source.
bool decompile_skin(const SkinData& d, SkinSource& out) {
    out = SkinSource{};
    if (!d.valid()) return false;
    const SkinFileHeader& h = d.header();
    out.name = util::utf16_from_wide(h.skin_name());
    out.devices = util::utf16_from_wide(h.devices_text());
    // Keep the stored units exactly (skin_name() decodes surrogates).
    out.name.clear();
    for (int i = 0; i < kSkinNameUnits && h.name[i]; ++i) out.name.push_back(static_cast<char16_t>(h.name[i]));
    out.devices.clear();
    for (int i = 0; i < kSkinNameUnits && h.devices[i]; ++i) out.devices.push_back(static_cast<char16_t>(h.devices[i]));
    // Trailing slots with zero width and height are dropped, but empty slots before the last used
    // one are kept: with slots 0 and 2 used and slot 1 empty, three variants come back.
    int last = -1;
    for (int i = 0; i < kScreenVariantCount; ++i)
        if (h.variants[i].width != 0 || h.variants[i].height != 0) last = i;
    for (int i = 0; i <= last; ++i) out.variants.push_back(h.variants[i]);
    out.pictures = d.picture_names();
    out.fonts = d.font_descriptions();
    for (uint32_t n : d.in_order(h.form_root)) out.forms.push_back(read_section(d, n, true));
    for (uint32_t n : d.in_order(h.kind_root)) out.kinds.push_back(read_section(d, n, false));
    return true;
}

}  // namespace skinner
