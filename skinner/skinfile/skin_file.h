#pragma once
// Skin files: the container rule, the binary property file, its validation,
// the section and property searches, device letters and the screen-variant
// choice.
//
// A skin file is a stored zip archive whose first entry with the extension
// "skin" is the property file (the other entries are pictures), or the bare
// property file. The property file is little-endian; texts are UTF-16LE and
// zero-terminated; every offset counts from its first byte.
//
// The property file is validated once, when it is loaded (SkinData::load):
// every node, array, record, string, index and tree link is checked to lie
// inside the loaded bytes, trees are walked with a bound and checked for
// order, so the lookups afterwards never read outside the buffer and never
// loop. A file that fails is an invalid skin with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace skinner {

class SkinArchive;

constexpr std::size_t kSkinHeaderSize = 540;
constexpr int kScreenVariantCount = 32;
constexpr int kSkinNameUnits = 32;  // 31 units and the terminator

// Record sizes of the property file.
constexpr uint32_t kControlNodeSize = 60;
constexpr uint32_t kFormNodeFixedSize = 68;
constexpr uint32_t kIntegerNodeSize = 8;
constexpr uint32_t kPointNodeSize = 6;
constexpr uint32_t kColorNodeSize = 6;
constexpr uint32_t kStringNodeSize = 4;
constexpr uint32_t kPictureNodeSize = 20;
constexpr uint32_t kFontNodeSize = 8;

// Byte offsets inside a ControlNode of the six (first, end) array pairs.
enum class RecordKind { Integer = 0, Point = 1, String = 2, Picture = 3, Color = 4, Font = 5 };
constexpr int kRecordKindCount = 6;
uint32_t record_size(RecordKind kind);
const char* record_kind_name(RecordKind kind);  // "int", "point", "string", ...

struct ScreenVariant {
    int32_t width = 0;
    int32_t height = 0;
};

// The 540-byte header, decoded.
struct SkinFileHeader {
    uint16_t magic[4] = {};
    uint16_t name[kSkinNameUnits] = {};
    uint32_t form_root = 0;
    uint32_t kind_root = 0;
    uint32_t picture_count = 0;
    uint32_t font_count = 0;
    uint32_t string_table = 0;
    ScreenVariant variants[kScreenVariantCount];
    uint16_t devices[kSkinNameUnits] = {};

    std::wstring skin_name() const;
    std::wstring devices_text() const;
};

// Decodes the first 540 bytes; false when fewer bytes are given.
bool decode_skin_header(const uint8_t* bytes, std::size_t size, SkinFileHeader& out);
// The header validity test, in its order: size, name field, Devices field, magic.
// On failure *reason (when given) says which.
bool skin_header_valid(const uint8_t* bytes, std::size_t size, std::string* reason = nullptr);

// UTF-16 code-unit order of names and keys: unsigned units, a prefix first,
// case-sensitive.
int compare_units(const std::u16string& a, const std::u16string& b);

// Reads the whole property file of a skin by the container rule. Returns false
// when the path does not open or a read comes up short; *from_archive tells
// which way it was read (for the log line of a short read).
bool read_property_file(const std::wstring& path, std::string& out, bool* from_archive = nullptr);
// The same over the archive already opened at path (no archive when the file
// is the bare property file), so the skin's pictures can share its walk.
bool read_property_file(const SkinArchive& archive, const std::wstring& path, std::string& out,
                        bool* from_archive = nullptr);

// The header of a skin file by the container rule; false when there is none
// or it is not valid. Logs nothing.
bool read_skin_header(const std::wstring& path, SkinFileHeader& out);

// Device letters: empty matches every device; else "S" on a Smartphone, "P"
// elsewhere must stand somewhere in the text.
bool devices_match(const std::wstring& devices, bool smartphone);
bool devices_match(const std::wstring& devices);  // with the device profile's kind

// The screen-variant choice. header null: false, outputs untouched.
bool choose_screen_variant(const SkinFileHeader* header, const std::wstring& skin_name, liba::Point screen, int& scale,
                           liba::Point& variant, bool smartphone);
bool choose_screen_variant(const SkinFileHeader* header, const std::wstring& skin_name, liba::Point screen, int& scale,
                           liba::Point& variant);

// The device profile as the skin code needs it (kept in a file of its own).
liba::Point device_work_area_size();  // the work area's width and height
int device_dpi();

// Reads the header and answers whether a variant fits the screen.
bool skin_file_fits(const std::wstring& path, const std::wstring& skin_name, liba::Point screen);

// A loaded, validated property file. Offsets handed out by it are checked.
class SkinData {
public:
    SkinData() = default;

    // Takes the bytes and validates them. On failure the data is invalid, the
    // bytes are kept (for inspection) and reason() says what is wrong.
    bool load(std::string bytes);
    bool valid() const { return valid_; }
    const std::string& reason() const { return reason_; }
    const SkinFileHeader& header() const { return header_; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
    std::size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }

    // Names of the string table.
    const std::vector<std::u16string>& picture_names() const { return picture_names_; }
    const std::vector<std::u16string>& font_descriptions() const { return font_descriptions_; }

    // Tree search; 0 when not found. Bounded by the node count.
    uint32_t find_section(uint32_t root, const std::u16string& name) const;
    // Array search of one record kind of a node; 0 when absent, else the
    // record's offset.
    uint32_t find_property(uint32_t node, RecordKind kind, const std::u16string& key) const;

    // Field readers (offsets must come from this object).
    uint16_t u16(uint32_t offset) const;
    uint32_t u32(uint32_t offset) const;
    int16_t i16(uint32_t offset) const { return static_cast<int16_t>(u16(offset)); }
    int32_t i32(uint32_t offset) const { return static_cast<int32_t>(u32(offset)); }
    uint8_t u8(uint32_t offset) const { return data()[offset]; }
    std::u16string string_at(uint32_t offset) const;

    // Node accessors.
    std::u16string node_name(uint32_t node) const { return string_at(u32(node + 8)); }
    uint32_t left(uint32_t node) const { return u32(node); }
    uint32_t right(uint32_t node) const { return u32(node + 4); }
    uint32_t array_first(uint32_t node, RecordKind kind) const;
    uint32_t array_end(uint32_t node, RecordKind kind) const;
    uint32_t form_control_root(uint32_t form) const { return u32(form + 60); }
    uint32_t form_auto_count(uint32_t form) const { return u32(form + 64); }
    // (name, kind) of auto-control i of a form node.
    std::pair<std::u16string, std::u16string> form_auto(uint32_t form, uint32_t i) const;

    // Nodes of a tree in order (in-order = sorted by name), and in the
    // pre-order walk (node, left, right) the form-variant choice uses.
    std::vector<uint32_t> in_order(uint32_t root) const;
    std::vector<uint32_t> pre_order(uint32_t root) const;

    uint32_t node_count() const { return node_count_; }

private:
    bool fail(const std::string& why);
    bool validate();
    bool check_string(uint32_t offset, bool sixteen_bit, const char* what);
    bool check_tree(uint32_t root, bool forms, const char* what);
    bool check_node(uint32_t node, bool form);
    int compare_at(uint32_t offset, const std::u16string& name) const;

    std::string bytes_;
    bool valid_ = false;
    std::string reason_;
    SkinFileHeader header_;
    std::vector<std::u16string> picture_names_;
    std::vector<std::u16string> font_descriptions_;
    std::vector<uint32_t> next_zero_;  // per 16-bit unit: index of the next zero unit
    std::vector<uint8_t> visited_;     // per 4-byte word: a node met while validating
    uint32_t node_count_ = 0;
};

}  // namespace skinner
