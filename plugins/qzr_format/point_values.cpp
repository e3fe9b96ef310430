/*
 * Packs and unpacks the attribute values of a point layer: AttributeLayout::set derives each
 * attribute's offset and the per-point record size from the types, store_value writes a value into
 * a point's record and value_label reads it back as text. Both functions find their bytes through
 * value_span, so the layout must be set before values are stored or read, and the value buffer
 * must be sized for the points it holds.
 */
#include "plugins/qzr_format/point_values.h"

#include <charconv>
#include <cstring>

#include "plugins/qzr_format/map_format.h"

namespace qzr::format {

namespace {

// Where one value lies in the packed records: false when the indexes are out
// of range or the attribute's type carries no value.
bool value_span(const AttributeLayout& layout, const std::vector<uint8_t>& values, int32_t point, int32_t attribute,
                size_t& at, size_t& size) {
    // A negative or too-large attribute index, or a negative point, yields no span rather than
    // reading outside layout.types.
    if (point < 0 || attribute < 0 || attribute >= static_cast<int32_t>(layout.types.size())) return false;
    const size_t a = static_cast<size_t>(attribute);
    size = static_cast<size_t>(attribute_value_size(layout.types[a]));
    // Records are back to back, so point p's value lies at p * record_size plus the attribute's
    // offset. Types of zero size get size 0 and fail the next check; the end check keeps a short
    // buffer from being read or written past its end.
    at = static_cast<size_t>(point) * layout.record_size + layout.offsets[a];
    return size != 0 && at + size <= values.size();
}

}  // namespace

void AttributeLayout::set(const std::vector<int32_t>& attribute_types) {
    types = attribute_types;
    offsets.clear();
    record_size = 0;
    // Offsets accumulate in type order. With types {ATTR_TEXT, an unknown type, ATTR_TEXT} at 100
    // bytes per text, the offsets are 0, 100, 100 and record_size is 200, since the unknown type
    // takes no bytes.
    for (int32_t t : types) {
        offsets.push_back(record_size);
        record_size += static_cast<uint32_t>(attribute_value_size(t));
    }
}

void store_value(const AttributeLayout& layout, std::vector<uint8_t>& values, int32_t point, int32_t attribute,
                 int32_t type, const void* bytes) {
    size_t at = 0, size = 0;
    // The value is dropped, not converted, when the caller's type differs from the attribute's.
    // bytes must then supply the full size of that type.
    if (!value_span(layout, values, point, attribute, at, size) || layout.types[static_cast<size_t>(attribute)] != type)
        return;
    std::memcpy(values.data() + at, bytes, size);
}

bool value_label(const AttributeLayout& layout, const std::vector<uint8_t>& values, int32_t point, int32_t attribute,
                 std::u16string& out) {
    out.clear();
    size_t at = 0, size = 0;
    if (!value_span(layout, values, point, attribute, at, size)) return false;
    const uint8_t* v = values.data() + at;
    const int32_t type = layout.types[static_cast<size_t>(attribute)];
    char buf[64];
    // Starts as a success, so only a failing to_chars call makes the check below return false.
    std::to_chars_result r{buf, std::errc()};
    if (type == ATTR_INT) {
        int32_t i;
        std::memcpy(&i, v, 4);
        r = std::to_chars(buf, buf + sizeof buf, i);
    } else if (type == ATTR_DOUBLE) {
        double d;
        std::memcpy(&d, v, 8);
        r = std::to_chars(buf, buf + sizeof buf, d);
    } else {
        // Text: UTF-16 units up to the first zero, at most 50.
        char16_t units[kTextUnits];
        std::memcpy(units, v, sizeof units);
        size_t n = 0;
        while (n < kTextUnits && units[n] != 0) ++n;
        // Text returns before the to_chars check: no number was formatted for it.
        out.assign(units, n);
        return true;
    }
    if (r.ec != std::errc()) return false;
    out.assign(buf, r.ptr);
    return true;
}

}  // namespace qzr::format
