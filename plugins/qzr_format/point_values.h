#pragma once
// The attribute values of a point layer, kept packed: one record per point of
// a cell, each attribute's value at its offset in the record, and types that
// carry no value in the file taking no bytes. What is kept is therefore never
// larger than what the file held, whatever the attribute count.
#include <cstdint>
#include <string>
#include <vector>

namespace qzr::format {

struct AttributeLayout {
    std::vector<int32_t> types;
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;  // per attribute, within a point's record
    uint32_t record_size = 0;       // bytes of values per point

    void set(const std::vector<int32_t>& attribute_types);
    // Bytes the records of count points take.
    size_t bytes_for(size_t count) const { return count * record_size; }
};

// Stores one value into the record of a point (its type must be the
// attribute's); nothing happens for a point or attribute out of range.
void store_value(const AttributeLayout& layout, std::vector<uint8_t>& values, int32_t point, int32_t attribute,
                 int32_t type, const void* bytes);

// The value of a point as label text: a text value up to its first zero (at
// most 50 units), integers and doubles as decimal text (shortest form);
// false for types without a value and for indexes out of range.
bool value_label(const AttributeLayout& layout, const std::vector<uint8_t>& values, int32_t point, int32_t attribute,
                 std::u16string& out);

}  // namespace qzr::format
