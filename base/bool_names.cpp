/*
 * Maps bools to and from the shared name table, and wraps the wide integer and double parsers so
 * that each writes its result only when parsing succeeds.
 */
#include "base/bool_names.h"

#include <cstring>

#include "base/text.h"

namespace liba {

namespace {
struct BoolName {
    bool value;
    const char* name;
};
// Row order matters: find_bool_name takes the first row with the value, so true is written as
// "true" and false as "false", while parse_bool accepts every row.
const BoolName kBoolNames[] = {
    {true, "true"}, {false, "false"}, {true, "True"}, {false, "False"},
    {true, "TRUE"}, {false, "FALSE"}, {true, "1"},    {false, "0"},
};
}  // namespace

bool find_bool_name(bool value, const char** name, int* length) {
    for (const BoolName& row : kBoolNames) {
        if (row.value == value) {
            if (name) *name = row.name;
            if (length) *length = static_cast<int>(std::strlen(row.name));
            return true;
        }
    }
    return false;
}

bool parse_bool(const std::wstring& text, bool* out) {
    for (const BoolName& row : kBoolNames) {
        // Each narrow name is widened and then compared exactly, so " true" or "yes" matches no
        // row.
        if (text == to_wide(row.name)) {
            if (out) *out = row.value;
            return true;
        }
    }
    return false;
}

bool parse_int(const std::wstring& text, int* out) {
    int v;
    // The parser reports failure with a null end pointer; parsing into the local v keeps out
    // untouched on failure.
    if (parse_int_wide(v, text.data(), text.data() + text.size()) == nullptr) return false;
    if (out) *out = v;
    return true;
}

bool parse_double(const std::wstring& text, double* out) {
    double v;
    if (parse_double_wide(v, text.data(), text.data() + text.size()) == nullptr) return false;
    if (out) *out = v;
    return true;
}

}  // namespace liba
