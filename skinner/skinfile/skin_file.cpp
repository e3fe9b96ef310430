/*
 * Reads and checks a skin's binary property file. Free functions decode the fixed header, check
 * its name fields and marker, choose a fitting screen variant, and take the property file from an
 * archive's "skin" entry or else from the whole file at the path. SkinData::load runs validate
 * once over the header, the string table and both section trees, including every node's arrays and
 * strings, and sets valid_ only on success. Its readers then use offsets without bounds checks and
 * rely on that validation. The next_zero_ and visited_ tables exist only while validation runs.
 */
#include "skinner/skinfile/skin_file.h"

#include <algorithm>
#include <cstring>

#include "skinner/skinfile/skin_archive.h"
#include "util/utf.h"
#include "util/whole_file.h"

namespace skinner {

namespace {

// Little-endian reads with no alignment need; callers keep p in bounds.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The four units the compiler writes at the start of the header.
const uint16_t kMagic[4] = {0x0421, 0x043A, 0x0438, 0x043D};

// A name field of 32 units: a zero within it and only zeros after the first.
bool name_field_ok(const uint16_t* units) {
    // "ab" followed by 30 zeros passes; 32 nonzero units fail, and so does "a", zero, "b".
    int i = 0;
    while (i < kSkinNameUnits && units[i] != 0) ++i;
    if (i == kSkinNameUnits) return false;
    for (; i < kSkinNameUnits; ++i)
        if (units[i] != 0) return false;
    return true;
}

// Stops at the first zero or after 32 units. The wide conversion decodes surrogates, so the result
// need not keep the stored units.
std::wstring field_text(const uint16_t* units) {
    std::u16string s;
    for (int i = 0; i < kSkinNameUnits && units[i] != 0; ++i) s.push_back(static_cast<char16_t>(units[i]));
    return util::wide_from_utf16(s);
}

}  // namespace

uint32_t record_size(RecordKind kind) {
    switch (kind) {
        case RecordKind::Integer: return kIntegerNodeSize;
        case RecordKind::Point: return kPointNodeSize;
        case RecordKind::String: return kStringNodeSize;
        case RecordKind::Picture: return kPictureNodeSize;
        case RecordKind::Color: return kColorNodeSize;
        case RecordKind::Font: return kFontNodeSize;
    }
    return kIntegerNodeSize;
}

const char* record_kind_name(RecordKind kind) {
    switch (kind) {
        case RecordKind::Integer: return "int";
        case RecordKind::Point: return "point";
        case RecordKind::String: return "string";
        case RecordKind::Picture: return "picture";
        case RecordKind::Color: return "color";
        case RecordKind::Font: return "font";
    }
    return "?";
}

std::wstring SkinFileHeader::skin_name() const { return field_text(name); }
std::wstring SkinFileHeader::devices_text() const { return field_text(devices); }

// Checks nothing but null and length. Every offset it reads lies within the first kSkinHeaderSize
// bytes, and each variant slot is 12 bytes with width and height in its first 8.
bool decode_skin_header(const uint8_t* b, std::size_t size, SkinFileHeader& out) {
    if (b == nullptr || size < kSkinHeaderSize) return false;
    SkinFileHeader h;
    for (int i = 0; i < 4; ++i) h.magic[i] = le16(b + 2 * i);
    for (int i = 0; i < kSkinNameUnits; ++i) h.name[i] = le16(b + 8 + 2 * i);
    h.form_root = le32(b + 72);
    h.kind_root = le32(b + 76);
    h.picture_count = le32(b + 80);
    h.font_count = le32(b + 84);
    h.string_table = le32(b + 88);
    for (int i = 0; i < kScreenVariantCount; ++i) {
        h.variants[i].width = static_cast<int32_t>(le32(b + 92 + 12 * i));
        h.variants[i].height = static_cast<int32_t>(le32(b + 96 + 12 * i));
    }
    for (int i = 0; i < kSkinNameUnits; ++i) h.devices[i] = le16(b + 476 + 2 * i);
    out = h;
    return true;
}

// Checks length, then the name field, then the devices field, then the marker; reason, when given,
// receives the first failure.
bool skin_header_valid(const uint8_t* bytes, std::size_t size, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    SkinFileHeader h;
    if (!decode_skin_header(bytes, size, h)) return fail("shorter than the 540-byte header");
    if (!name_field_ok(h.name)) return fail("skin name field not terminated");
    if (!name_field_ok(h.devices)) return fail("devices field not terminated");
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return fail("bad magic");
    return true;
}

// Orders by unsigned unit value and then by length, so a prefix sorts first: "ab" against "abc"
// gives -1.
int compare_units(const std::u16string& a, const std::u16string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]) ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool read_property_file(const std::wstring& path, std::string& out, bool* from_archive) {
    // The temporary archive lives until the full expression ends, so its file stays open for the
    // read.
    return read_property_file(SkinArchive(path), path, out, from_archive);
}

// from_archive becomes true only when a skin entry is chosen, even if reading that entry fails. A
// non-archive, or an archive with no entry of extension "skin", is read whole from path, so in the
// second case the archive's own bytes come back.
bool read_property_file(const SkinArchive& archive, const std::wstring& path, std::string& out, bool* from_archive) {
    if (from_archive) *from_archive = false;
    if (archive.is_archive()) {
        int index = archive.find_by_extension(L"skin");
        if (index >= 0) {
            if (from_archive) *from_archive = true;
            return archive.read(index, out);
        }
    }
    return util::read_whole_file(util::utf8_from_wide(path), out);
}

bool read_skin_header(const std::wstring& path, SkinFileHeader& out) {
    std::string bytes;
    read_property_file(path, bytes);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!skin_header_valid(b, bytes.size())) return false;
    return decode_skin_header(b, bytes.size(), out);
}

// An empty list fits every device. Otherwise it must contain 'S' on a smartphone and 'P' on any
// other device, so "PS" fits both.
bool devices_match(const std::wstring& devices, bool smartphone) {
    if (devices.empty()) return true;
    return devices.find(smartphone ? L'S' : L'P') != std::wstring::npos;
}

bool choose_screen_variant(const SkinFileHeader* header, const std::wstring& skin_name, liba::Point screen, int& scale,
                           liba::Point& variant, bool smartphone) {
    if (header == nullptr) return false;
    // Scale and variant are reset first, so they hold defined values on every false answer.
    scale = 1;
    variant = liba::Point{0, 0};
    if (!devices_match(header->devices_text(), smartphone)) return false;
    if (!skin_name.empty() && skin_name != header->skin_name()) return false;
    const int32_t W = screen.x, H = screen.y;
    // A zero screen accepts the skin with scale 1 and no variant.
    if (W == 0 && H == 0) return true;
    // The waste of each variant is a 32-bit signed value that wraps on overflow
    // (skins rely on the choice it gives); it is computed in 64 bits and
    // wrapped explicitly, so the overflow is defined behaviour.
    auto i32 = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    // The waste is (W - s*width)*H + (H - s*height), counted only when both parts are
    // non-negative. The start value (W+1)*H equals the waste of an all-zero slot, so unless a
    // product wraps, unused slots never win the strict comparison.
    int32_t best = i32((static_cast<int64_t>(W) + 1) * H);
    bool found = false;
    // Scale 1 is tried before scale 2, and only a strictly smaller waste replaces the best, so
    // ties keep the lower scale and the earlier slot. On a 240 by 320 screen, a 240 by 320 variant
    // at scale 1 and a 120 by 160 variant at scale 2 both waste 0, and scale 1 is kept.
    for (int s = 1; s <= 2; ++s) {
        for (int i = 0; i < kScreenVariantCount; ++i) {
            const ScreenVariant& v = header->variants[i];
            int32_t dx = i32(static_cast<int64_t>(W) - i32(static_cast<int64_t>(s) * v.width));
            int32_t dy = i32(static_cast<int64_t>(H) - i32(static_cast<int64_t>(s) * v.height));
            int32_t dxh = i32(static_cast<int64_t>(dx) * H);
            if (dxh >= 0 && dy >= 0) {
                int32_t waste = i32(static_cast<int64_t>(dxh) + dy);
                if (waste < best) {
                    best = waste;
                    variant = liba::Point{v.width, v.height};
                    scale = s;
                    found = true;
                }
            }
        }
    }
    return found;
}

// ---- SkinData -------------------------------------------------------------

uint16_t SkinData::u16(uint32_t offset) const { return le16(data() + offset); }
uint32_t SkinData::u32(uint32_t offset) const { return le32(data() + offset); }

// An odd or out-of-range offset gives an empty string; with no zero, the units run to the end of
// the buffer.
std::u16string SkinData::string_at(uint32_t offset) const {
    std::u16string s;
    if (offset >= size() || (offset & 1)) return s;
    for (uint32_t o = offset; o + 1 < size(); o += 2) {
        uint16_t u = u16(o);
        if (u == 0) break;
        s.push_back(static_cast<char16_t>(u));
    }
    return s;
}

// The sign follows compare_units with the stored string first. Stored "ab" against "abc" meets a
// zero at index 2 and answers -1.
int SkinData::compare_at(uint32_t offset, const std::u16string& name) const {
    // Strings were checked to be terminated inside the buffer.
    std::size_t i = 0;
    for (uint32_t o = offset;; o += 2, ++i) {
        uint16_t u = u16(o);
        if (i == name.size()) return u == 0 ? 0 : 1;
        uint16_t w = static_cast<uint16_t>(name[i]);
        if (u == 0) return -1;
        if (u != w) return u < w ? -1 : 1;
    }
}

// Each kind has a first and end pair in the node, starting at byte 12 with 8 bytes per kind, as
// the compiler lays them out.
uint32_t SkinData::array_first(uint32_t node, RecordKind kind) const {
    return u32(node + 12 + 8 * static_cast<uint32_t>(kind));
}
uint32_t SkinData::array_end(uint32_t node, RecordKind kind) const {
    return u32(node + 16 + 8 * static_cast<uint32_t>(kind));
}

std::pair<std::u16string, std::u16string> SkinData::form_auto(uint32_t form, uint32_t i) const {
    // Auto-control pairs follow the fixed form part at 4 bytes each: the name offset, then the
    // kind offset.
    uint32_t e = form + kFormNodeFixedSize + 4 * i;
    return {string_at(u16(e)), string_at(u16(e + 2))};
}

// Goes left when the wanted name sorts first. The bound of node_count_ + 1 steps ends the walk on
// any tree. Answers 0 on a miss, an empty root or data that failed to load.
uint32_t SkinData::find_section(uint32_t root, const std::u16string& name) const {
    if (!valid_) return 0;
    uint32_t node = root;
    for (uint32_t steps = 0; node != 0 && steps <= node_count_; ++steps) {
        int c = -compare_at(u32(node + 8), name);  // in place: the wanted name against the node's
        if (c == 0) return node;
        node = c < 0 ? left(node) : right(node);
    }
    return 0;
}

// Binary search over one kind's records, which must be ordered by key in compare_at's unit order.
// hi starts at the record count, so with 3 records the first probe is index 1. Answers the
// record's offset or 0.
uint32_t SkinData::find_property(uint32_t node, RecordKind kind, const std::u16string& key) const {
    if (!valid_ || node == 0) return 0;
    uint32_t first = array_first(node, kind), end = array_end(node, kind);
    uint32_t rs = record_size(kind);
    uint32_t lo = 0, hi = (end - first) / rs;
    while (lo != hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t rec = first + mid * rs;
        int c = -compare_at(u16(rec), key);  // wanted key against the record's
        if (c == 0) return rec;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return 0;
}

// Left-first iterative walk that gives ascending name order on a validated tree. Both the output
// and the stack are capped by node_count_, so even a looped tree ends.
std::vector<uint32_t> SkinData::in_order(uint32_t root) const {
    std::vector<uint32_t> out, stack;
    uint32_t node = root;
    while ((node != 0 || !stack.empty()) && out.size() <= node_count_) {
        while (node != 0 && stack.size() <= node_count_) {
            stack.push_back(node);
            node = left(node);
        }
        if (stack.empty()) break;
        node = stack.back();
        stack.pop_back();
        out.push_back(node);
        node = right(node);
    }
    return out;
}

// Right is pushed before left so that the left subtree is popped and listed first.
std::vector<uint32_t> SkinData::pre_order(uint32_t root) const {
    std::vector<uint32_t> out, stack;
    if (root != 0) stack.push_back(root);
    while (!stack.empty() && out.size() <= node_count_) {
        uint32_t node = stack.back();
        stack.pop_back();
        out.push_back(node);
        if (right(node) != 0) stack.push_back(right(node));
        if (left(node) != 0) stack.push_back(left(node));
    }
    return out;
}

bool SkinData::fail(const std::string& why) {
    valid_ = false;
    reason_ = why;
    return false;
}

// Every result is cleared before validate, so a failed load leaves valid_ false with its reason
// set. The two tables serve only validation and are released afterwards.
bool SkinData::load(std::string bytes) {
    bytes_ = std::move(bytes);
    valid_ = false;
    reason_.clear();
    picture_names_.clear();
    font_descriptions_.clear();
    node_count_ = 0;
    bool ok = validate();
    next_zero_.clear();
    next_zero_.shrink_to_fit();
    visited_.clear();
    visited_.shrink_to_fit();
    if (ok) valid_ = true;
    return ok;
}

// A string passes when a zero unit lies at or after its first unit; offset 600 looks up unit 300.
bool SkinData::check_string(uint32_t offset, bool sixteen_bit, const char* what) {
    if (offset & 1) return fail(std::string(what) + " at an odd offset");
    if (sixteen_bit && offset > 0xFFFF) return fail(std::string(what) + " beyond the first 64 KiB");
    if (offset < kSkinHeaderSize && offset != 0) {
        // Inside the header: allowed by the format but never sensible; the
        // terminator test below still applies.
    }
    uint32_t unit = offset / 2;
    if (unit >= next_zero_.size() || next_zero_[unit] == UINT32_MAX)
        return fail(std::string(what) + " not terminated inside the file");
    return true;
}

// Node sizes are added in 64 bits, so the end test cannot wrap. Each array must lie inside the
// file, hold whole records and be aligned as the compiler writes it. Each record's keys and string
// values, its picture byte and its font index are checked against the header's counts.
bool SkinData::check_node(uint32_t node, bool form) {
    const std::size_t n = size();
    if (node & 3) return fail("node at an offset not a multiple of 4");
    uint64_t fixed = form ? kFormNodeFixedSize : kControlNodeSize;
    if (node < kSkinHeaderSize || node + fixed > n) return fail("node outside the file");
    if (!check_string(u32(node + 8), false, "section name")) return false;
    for (int k = 0; k < kRecordKindCount; ++k) {
        RecordKind kind = static_cast<RecordKind>(k);
        uint32_t first = array_first(node, kind), end = array_end(node, kind);
        uint32_t rs = record_size(kind);
        if (first > end) return fail(std::string(record_kind_name(kind)) + " array ends before it begins");
        if (end > n) return fail(std::string(record_kind_name(kind)) + " array outside the file");
        if ((end - first) % rs != 0)
            return fail(std::string(record_kind_name(kind)) + " array not a whole number of records");
        uint32_t align = (kind == RecordKind::Integer || kind == RecordKind::Font) ? 4 : 2;
        if (first % align != 0) return fail(std::string(record_kind_name(kind)) + " array misaligned");
        for (uint32_t r = first; r < end; r += rs) {
            if (!check_string(u16(r), true, "key")) return false;
            switch (kind) {
                case RecordKind::String:
                    if (!check_string(u16(r + 2), true, "string value")) return false;
                    break;
                case RecordKind::Picture: {
                    uint32_t index = u8(r + 18);
                    if (index >= header_.picture_count) return fail("picture index beyond the picture table");
                    break;
                }
                case RecordKind::Font: {
                    int32_t index = i32(r + 4);
                    if (index < 0 || static_cast<uint32_t>(index) >= header_.font_count)
                        return fail("font index beyond the font table");
                    break;
                }
                default: break;
            }
        }
    }
    if (form) {
        uint64_t count = u32(node + 64);
        // count is 64-bit, so 4 * count cannot wrap.
        if (node + fixed + 4 * count > n) return fail("auto-control list outside the file");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t e = node + kFormNodeFixedSize + 4 * i;
            if (!check_string(u16(e), true, "auto-control name")) return false;
            if (!check_string(u16(e + 2), true, "auto-control kind")) return false;
        }
    }
    return true;
}

// Each stack item carries the names of its nearest ancestors on both sides, and a node must sort
// strictly between them. This keeps the whole tree in search order, not only each parent and child
// pair. check_node runs before the visited test, so node / 4 is known to index visited_.
bool SkinData::check_tree(uint32_t root, bool forms, const char* what) {
    // Iterative walk with the name bounds of each subtree; every node may be
    // met once in the whole file, so cycles and shared subtrees end the walk.
    struct Item {
        uint32_t node;
        uint32_t low;   // name offset the subtree must sort after (0 = none)
        uint32_t high;  // name offset the subtree must sort before (0 = none)
    };
    std::vector<Item> stack;
    if (root != 0) stack.push_back({root, 0, 0});
    const uint32_t max_nodes = static_cast<uint32_t>(size() / kControlNodeSize);
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (!check_node(it.node, forms)) return false;
        if (visited_[it.node / 4]) return fail(std::string(what) + " tree has a cycle or a shared node");
        visited_[it.node / 4] = 1;
        // Counts nodes across both trees and every control tree; find_section, in_order and
        // pre_order use this count as their step bound.
        if (++node_count_ > max_nodes) return fail("more nodes than the file can hold");
        uint32_t name = u32(it.node + 8);
        std::u16string nm = string_at(name);
        if (it.low != 0 && compare_at(it.low, nm) >= 0) return fail(std::string(what) + " tree out of order");
        if (it.high != 0 && compare_at(it.high, nm) <= 0) return fail(std::string(what) + " tree out of order");
        // A form's controls make their own tree with fresh bounds. visited_ is shared, so no node
        // can be both a form and a control.
        if (forms && !check_tree(u32(it.node + 60), false, "control")) return false;
        if (right(it.node) != 0) stack.push_back({right(it.node), name, it.high});
        if (left(it.node) != 0) stack.push_back({left(it.node), it.low, name});
    }
    return true;
}

bool SkinData::validate() {
    const uint8_t* b = data();
    std::string why;
    if (!skin_header_valid(b, size(), &why)) return fail(why);
    decode_skin_header(b, size(), header_);
    // Keeps the size within the 32-bit offsets used below.
    if (size() > 0xFFFFFFF0u) return fail("file too large");

    // For each 16-bit unit, the index of the next zero unit at or after it:
    // every string test is then one lookup.
    const uint32_t units = static_cast<uint32_t>(size() / 2);
    next_zero_.assign(units, UINT32_MAX);
    uint32_t next = UINT32_MAX;
    // Built from the end backwards: units a, b, 0, c give 2, 2, 2 and UINT32_MAX. An odd last byte
    // forms no unit.
    for (uint32_t i = units; i-- > 0;) {
        if (u16(2 * i) == 0) next = i;
        next_zero_[i] = next;
    }

    // String table: picture names, then font descriptions.
    uint64_t count = static_cast<uint64_t>(header_.picture_count) + header_.font_count;
    // Each entry takes at least 2 bytes, so larger counts cannot fit and are refused before the
    // loop.
    if (count * 2 > size()) return fail("string table counts larger than the file");
    uint32_t o = header_.string_table;
    for (uint64_t i = 0; i < count; ++i) {
        if (!check_string(o, false, "string table entry")) return false;
        std::u16string s = string_at(o);
        // Entries are consecutive: "ab" at 600 puts the next entry at 606.
        o += static_cast<uint32_t>(2 * (s.size() + 1));
        if (i < header_.picture_count)
            picture_names_.push_back(std::move(s));
        else
            font_descriptions_.push_back(std::move(s));
    }

    // One flag for each 4-byte-aligned offset, which is where nodes must sit.
    visited_.assign(size() / 4 + 1, 0);
    if (!check_tree(header_.form_root, true, "form")) return false;
    if (!check_tree(header_.kind_root, false, "kind")) return false;
    return true;
}

}  // namespace skinner
