// The skin compiler: a SkinSource as the binary property file.
#include <algorithm>
#include <map>

#include "skinner/skinfile/skin_source.h"
#include "skinner/skinfile/skin_text.h"
#include "util/utf.h"

namespace skinner {

namespace {

using skin_text::property_less;
using skin_text::section_less;

// Little-endian byte builder for the property file. Values are appended at the end, while put16
// and put32 overwrite bytes that already exist, so the header area must be reserved before it is
// filled in.
class Writer {
public:
    std::string buf;
    // Pads with zero bytes up to the next multiple of a; a size of 541 with a of 4 grows to 544.
    void align(std::size_t a) {
        while (buf.size() % a) buf.push_back('\0');
    }
    uint32_t pos() const { return static_cast<uint32_t>(buf.size()); }
    void u8(uint8_t v) { buf.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void put32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<char>(v >> (8 * i));
    }
    void put16(uint32_t at, uint16_t v) {
        buf[at] = static_cast<char>(v);
        buf[at + 1] = static_cast<char>(v >> 8);
    }
    // Starts at an even offset, writes the units and a zero terminator, and answers the start;
    // with the buffer at 541 bytes, "ab" gets one pad byte, answers 542 and leaves the buffer at
    // 548.
    uint32_t text(const std::u16string& s) {
        align(2);
        uint32_t at = pos();
        for (char16_t c : s) u16(static_cast<uint16_t>(c));
        u16(0);
        return at;
    }
};

// One form, control or kind laid out for writing. Its offsets are byte offsets into the output,
// and 0 in left, right or control_root means no child.
struct Flat {
    const SkinSection* section;
    bool form;
    std::vector<SkinProperty> props;  // sorted
    uint32_t name_at = 0;
    // For each record kind, the byte range of this section's records, end exclusive; the two are
    // equal when the section has none of that kind.
    uint32_t first[kRecordKindCount] = {}, end[kRecordKindCount] = {};
    uint32_t node_at = 0;
    uint32_t left = 0, right = 0;
    uint32_t control_root = 0;          // forms
    std::vector<std::size_t> controls;  // indexes into the flat list, sorted
};

// Makes the middle of order[lo, hi) the root, recurses on each half and answers the root's
// node_at, or 0 for an empty range, so node_at must already be set. With four entries the root is
// order[2], order[1] heads the left side with order[0] below it, and order[3] is the right child;
// as order is sorted by name, an in-order walk gives names ascending.
uint32_t build_tree(std::vector<Flat>& flat, const std::vector<std::size_t>& order, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return 0;
    std::size_t mid = lo + (hi - lo) / 2;
    Flat& f = flat[order[mid]];
    f.left = build_tree(flat, order, lo, mid);
    f.right = build_tree(flat, order, mid + 1, hi);
    return f.node_at;
}

// Expects list sorted so that equal names are neighbours; it reports the second of the first equal
// pair by its source line, and empty or one-entry lists pass.
bool check_duplicates(const std::vector<SkinSection>& list, const std::string& what, std::string& error) {
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].name == list[i].name) {
            error = "line " + std::to_string(list[i].line) + ": duplicate " + what + " '" +
                    util::utf8_from_utf16(list[i].name) + "'";
            return false;
        }
    return true;
}

// The property file of a source, built in its order: the sections sorted and
// flattened, their properties checked, then region A (the text pool), region
// B (names, string table, record arrays, nodes) and the header.
class SkinCompiler {
public:
    explicit SkinCompiler(const SkinSource& src) : src_(src) {}
    bool compile(std::string& bytes, std::string& error);

private:
    bool check_limits(std::string& error) const;
    // Sorts forms, kinds and controls into canonical order; false on a duplicate name.
    bool sort_sections(std::string& error);
    std::size_t add_flat(const SkinSection& s, bool form);
    // Each form, then its controls; then the kinds.
    void flatten();
    bool check_properties(std::string& error) const;
    uint32_t pooled(const std::u16string& s);
    bool write_text_pool(std::string& error);
    // Section names, the string table and the record arrays; answers the string table's offset.
    uint32_t write_arrays();
    void write_records(const Flat& f, RecordKind kind);
    // Node positions and the trees over them; answers the form and kind roots.
    std::pair<uint32_t, uint32_t> place_nodes();
    void write_node(const Flat& f);
    void write_header(uint32_t form_root, uint32_t kind_root, uint32_t string_table);

    const SkinSource& src_;
    // Sorted copies. flat_ keeps pointers into them, so they must not change size after flatten.
    std::vector<SkinSection> forms_, kinds_;
    std::vector<Flat> flat_;
    std::vector<std::size_t> form_order_, kind_order_;
    // Each distinct key or text with its offset, so a repeated text is written once.
    std::map<std::u16string, uint32_t> pool_;
    Writer w_;
};

// A name field holds 32 units and must contain a zero, so 31 units is the longest text that fits.
bool SkinCompiler::check_limits(std::string& error) const {
    if (src_.name.size() > 31 || src_.devices.size() > 31) {
        error = "skin name or devices longer than 31 units";
        return false;
    }
    if (src_.variants.size() > kScreenVariantCount) {
        error = "more than 32 variants";
        return false;
    }
    return true;
}

// The source is const, so its sections are copied before sorting. Stable sorting keeps equal names
// in source order, and that order decides which one a duplicate error names.
bool SkinCompiler::sort_sections(std::string& error) {
    forms_ = src_.forms;
    kinds_ = src_.kinds;
    std::stable_sort(forms_.begin(), forms_.end(), section_less);
    std::stable_sort(kinds_.begin(), kinds_.end(), section_less);
    for (SkinSection& f : forms_) std::stable_sort(f.controls.begin(), f.controls.end(), section_less);
    if (!check_duplicates(forms_, "form", error) || !check_duplicates(kinds_, "kind", error)) return false;
    for (const SkinSection& f : forms_)
        if (!check_duplicates(f.controls, "control", error)) return false;
    return true;
}

// Stores a pointer to s, which must live in forms_ or kinds_ or in their controls, and answers the
// new index in flat_.
std::size_t SkinCompiler::add_flat(const SkinSection& s, bool form) {
    Flat f;
    f.section = &s;
    f.form = form;
    f.props = s.properties;
    std::stable_sort(f.props.begin(), f.props.end(), property_less);
    flat_.push_back(std::move(f));
    return flat_.size() - 1;
}

// push_back can move flat_'s elements, so each form is reached through its index fi rather than
// through a reference held across the pushes.
void SkinCompiler::flatten() {
    for (const SkinSection& s : forms_) {
        std::size_t fi = add_flat(s, true);
        form_order_.push_back(fi);
        for (const SkinSection& c : s.controls) {
            std::size_t ci = add_flat(c, false);
            flat_[fi].controls.push_back(ci);
        }
    }
    for (const SkinSection& s : kinds_) kind_order_.push_back(add_flat(s, false));
}

// Duplicates are found by comparing neighbours, which relies on property_less putting the same key
// and kind side by side. A picture index must also fit the single byte it is written as.
bool SkinCompiler::check_properties(std::string& error) const {
    for (const Flat& f : flat_) {
        for (std::size_t i = 1; i < f.props.size(); ++i)
            if (f.props[i].key == f.props[i - 1].key && f.props[i].kind == f.props[i - 1].kind) {
                error = "line " + std::to_string(f.props[i].line) + ": duplicate " + record_kind_name(f.props[i].kind) +
                        " key '" + util::utf8_from_utf16(f.props[i].key) + "' in section '" +
                        util::utf8_from_utf16(f.section->name) + "'";
                return false;
            }
        for (const SkinProperty& p : f.props) {
            if (p.kind == RecordKind::Font && (p.value < 0 || static_cast<std::size_t>(p.value) >= src_.fonts.size())) {
                error = "line " + std::to_string(p.line) + ": font index " + std::to_string(p.value) +
                        " beyond the font table";
                return false;
            }
            if (p.kind == RecordKind::Picture && (p.picture >= src_.pictures.size() || p.picture > 255)) {
                error = "line " + std::to_string(p.line) + ": picture index beyond the picture table";
                return false;
            }
        }
    }
    return true;
}

uint32_t SkinCompiler::pooled(const std::u16string& s) {
    auto it = pool_.find(s);
    if (it != pool_.end()) return it->second;
    uint32_t at = w_.text(s);
    pool_.emplace(s, at);
    return at;
}

// Region A: the pool of every text reached by a 16-bit offset.
bool SkinCompiler::write_text_pool(std::string& error) {
    // Region A starts right after the reserved header. Every key, string value and auto-control
    // text is pooled here because records and nodes hold their offsets in 16 bits; section names
    // are not pooled and get 32-bit offsets in region B.
    for (const Flat& f : flat_) {
        for (const SkinProperty& p : f.props) {
            pooled(p.key);
            if (p.kind == RecordKind::String) pooled(p.text);
        }
        for (const auto& a : f.section->autos) {
            pooled(a.first);
            pooled(a.second);
        }
    }
    // Any offset past 0xFFFF fails the whole compile, since it could not be stored in a 16-bit
    // field.
    for (const auto& kv : pool_)
        if (kv.second > 0xFFFF) {
            error = "keys and texts do not fit in the first 64 KiB of the property file";
            return false;
        }
    return true;
}

void SkinCompiler::write_records(const Flat& f, RecordKind kind) {
    for (const SkinProperty& p : f.props) {
        if (p.kind != kind) continue;
        w_.u16(static_cast<uint16_t>(pool_[p.key]));
        switch (kind) {
            case RecordKind::Integer:
            case RecordKind::Font:
                w_.u16(0);
                w_.u32(static_cast<uint32_t>(p.value));
                break;
            case RecordKind::Point:
                w_.u16(static_cast<uint16_t>(p.x));
                w_.u16(static_cast<uint16_t>(p.y));
                break;
            case RecordKind::Color:
                for (uint8_t c : p.color) w_.u8(c);
                break;
            case RecordKind::String: w_.u16(static_cast<uint16_t>(pool_[p.text])); break;
            case RecordKind::Picture:
                for (uint16_t c : p.corners) w_.u16(c);
                w_.u8(static_cast<uint8_t>(p.picture));
                w_.u8(p.flag);
                break;
        }
    }
}

// Region B up to the nodes.
uint32_t SkinCompiler::write_arrays() {
    for (Flat& f : flat_) f.name_at = w_.text(f.section->name);
    w_.align(2);
    // Picture names and then font descriptions follow each other with no index; the header keeps
    // only this start and the two counts.
    const uint32_t string_table = w_.pos();
    for (const auto& p : src_.pictures) w_.text(p);
    for (const auto& p : src_.fonts) w_.text(p);
    for (Flat& f : flat_) {
        for (int k = 0; k < kRecordKindCount; ++k) {
            RecordKind kind = static_cast<RecordKind>(k);
            // Integer and font records carry a 32-bit value, so their arrays start on 4-byte
            // boundaries; the other kinds start on 2-byte boundaries.
            w_.align(kind == RecordKind::Integer || kind == RecordKind::Font ? 4 : 2);
            f.first[k] = w_.pos();
            write_records(f, kind);
            f.end[k] = w_.pos();
        }
    }
    return string_table;
}

// Node positions: each form's controls, then the form; then the kinds.
std::pair<uint32_t, uint32_t> SkinCompiler::place_nodes() {
    // Nodes are placed before any is written because each node holds its children's offsets; the
    // validator also requires node offsets to be multiples of 4.
    w_.align(4);
    uint32_t at = w_.pos();
    auto place = [&](Flat& f) {
        f.node_at = at;
        // A form takes its fixed part plus 4 bytes for each auto-control pair of 16-bit offsets.
        at += f.form ? kFormNodeFixedSize + 4 * static_cast<uint32_t>(f.section->autos.size()) : kControlNodeSize;
    };
    // This order must match the write order in compile, or the stored offsets would point at other
    // nodes.
    for (std::size_t fi : form_order_) {
        for (std::size_t ci : flat_[fi].controls) place(flat_[ci]);
        place(flat_[fi]);
    }
    for (std::size_t ki : kind_order_) place(flat_[ki]);
    for (std::size_t fi : form_order_)
        flat_[fi].control_root = build_tree(flat_, flat_[fi].controls, 0, flat_[fi].controls.size());
    return {build_tree(flat_, form_order_, 0, form_order_.size()),
            build_tree(flat_, kind_order_, 0, kind_order_.size())};
}

// Left, right and name offsets come first, then a first and end pair for each kind; a form then
// adds its control root and auto count, which the validator reads at 60 and 64.
void SkinCompiler::write_node(const Flat& f) {
    w_.u32(f.left);
    w_.u32(f.right);
    w_.u32(f.name_at);
    for (int k = 0; k < kRecordKindCount; ++k) {
        w_.u32(f.first[k]);
        w_.u32(f.end[k]);
    }
    if (f.form) {
        w_.u32(f.control_root);
        w_.u32(static_cast<uint32_t>(f.section->autos.size()));
        for (const auto& a : f.section->autos) {
            w_.u16(static_cast<uint16_t>(pool_[a.first]));
            w_.u16(static_cast<uint16_t>(pool_[a.second]));
        }
    }
}

// Fills the zeroed header in place. Name and device units that are not written stay zero and
// terminate their fields, and each 12-byte variant slot gets its width and height in its first 8
// bytes.
void SkinCompiler::write_header(uint32_t form_root, uint32_t kind_root, uint32_t string_table) {
    const uint16_t magic[4] = {0x0421, 0x043A, 0x0438, 0x043D};
    for (int i = 0; i < 4; ++i) w_.put16(2 * i, magic[i]);
    for (std::size_t i = 0; i < src_.name.size(); ++i) w_.put16(static_cast<uint32_t>(8 + 2 * i), src_.name[i]);
    w_.put32(72, form_root);
    w_.put32(76, kind_root);
    w_.put32(80, static_cast<uint32_t>(src_.pictures.size()));
    w_.put32(84, static_cast<uint32_t>(src_.fonts.size()));
    w_.put32(88, string_table);
    for (std::size_t i = 0; i < src_.variants.size(); ++i) {
        w_.put32(static_cast<uint32_t>(92 + 12 * i), static_cast<uint32_t>(src_.variants[i].width));
        w_.put32(static_cast<uint32_t>(96 + 12 * i), static_cast<uint32_t>(src_.variants[i].height));
    }
    for (std::size_t i = 0; i < src_.devices.size(); ++i) w_.put16(static_cast<uint32_t>(476 + 2 * i), src_.devices[i]);
}

// The header area is reserved as zeros first so that region A starts at kSkinHeaderSize, and it is
// filled in last, once the roots and the string table offset are known. On failure bytes is
// untouched. An empty source yields only the header, with both roots 0 and the string table at
// kSkinHeaderSize.
bool SkinCompiler::compile(std::string& bytes, std::string& error) {
    if (!check_limits(error) || !sort_sections(error)) return false;
    flatten();
    if (!check_properties(error)) return false;
    w_.buf.assign(kSkinHeaderSize, '\0');
    if (!write_text_pool(error)) return false;
    const uint32_t string_table = write_arrays();
    const auto [form_root, kind_root] = place_nodes();
    for (std::size_t fi : form_order_) {
        for (std::size_t ci : flat_[fi].controls) write_node(flat_[ci]);
        write_node(flat_[fi]);
    }
    for (std::size_t ki : kind_order_) write_node(flat_[ki]);
    write_header(form_root, kind_root, string_table);
    bytes = std::move(w_.buf);
    return true;
}

}  // namespace

// A fresh compiler per call, since its members accumulate state while compiling.
bool compile_skin(const SkinSource& src, std::string& bytes, std::string& error) {
    return SkinCompiler(src).compile(bytes, error);
}

}  // namespace skinner
