/*
 * Converts typed values to attribute text and back around xml_set_attribute and xml_get_attribute.
 * Each setter first formats the value and each getter parses the fetched text, so a missing
 * attribute and a failed conversion both come back as false. Measurement systems are stored as
 * names whose position in a three-entry table is the numeric value.
 */
#include "base/xml_attr.h"

#include "base/bool_names.h"
#include "base/text.h"

#include <cstring>

namespace liba {

namespace {
// The index here is the measurement-system value; measure_name and parse_measure both depend on
// this order, so reordering it changes what saved files mean.
const wchar_t* const measure_names[] = {L"SYSTEM_METRIC", L"SYSTEM_ENGLISH", L"SYSTEM_NAUTICAL"};
}

std::wstring measure_name(int value) {
    // The bounds match the three table entries: -1 or 3 give an empty string, which
    // set_attribute_measure takes as "no text" and writes nothing.
    if (value < 0 || value > 2) return std::wstring();
    return measure_names[value];
}

bool parse_measure(const std::wstring& text, int* out) {
    // Matching is exact and case-sensitive, so "system_metric" fails and out is left unchanged.
    for (int i = 0; i < 3; ++i)
        if (text == measure_names[i]) {
            *out = i;
            return true;
        }
    return false;
}

bool set_attribute_text(const XmlNode& element, const std::wstring& name, const std::wstring& value) {
    return xml_set_attribute(element, name, value);
}

bool set_attribute_int(const XmlNode& element, const std::wstring& name, const int& value) {
    return xml_set_attribute(element, name, to_wide(int_to_text(value)));
}

bool set_attribute_double(const XmlNode& element, const std::wstring& name, const double& value) {
    return xml_set_attribute(element, name, to_wide(double_to_text(value)));
}

bool set_attribute_bool(const XmlNode& element, const std::wstring& name, const bool& value) {
    // A bool whose byte is neither 0 nor 1 has no name.
    unsigned char byte;
    // The byte is read from the object's storage rather than compared as a bool, so a value whose
    // byte is 2 is caught and refused before anything is written.
    std::memcpy(&byte, &value, 1);
    if (byte > 1) return false;
    const char* text = nullptr;
    int length = 0;
    // The name comes with an explicit length and is copied by that length, so it does not have to
    // end in a null.
    if (!find_bool_name(byte == 1, &text, &length)) return false;
    return xml_set_attribute(element, name, to_wide(std::string(text, static_cast<size_t>(length))));
}

bool set_attribute_measure(const XmlNode& element, const std::wstring& name, const int& value) {
    std::wstring text = measure_name(value);
    // Short-circuit: an unknown value returns false without touching the element.
    return !text.empty() && xml_set_attribute(element, name, text);
}

bool get_attribute_text(const XmlNode& element, const std::wstring& name, std::wstring& out) {
    return xml_get_attribute(element, name, out);
}

bool get_attribute_int(const XmlNode& element, const std::wstring& name, int& out) {
    std::wstring text;
    // The attribute text goes into a local first, so a missing attribute never reaches out, and
    // parsing runs only when the attribute exists.
    return xml_get_attribute(element, name, text) && parse_int(text, &out);
}

bool get_attribute_double(const XmlNode& element, const std::wstring& name, double& out) {
    std::wstring text;
    return xml_get_attribute(element, name, text) && parse_double(text, &out);
}

bool get_attribute_bool(const XmlNode& element, const std::wstring& name, bool& out) {
    std::wstring text;
    return xml_get_attribute(element, name, text) && parse_bool(text, &out);
}

bool get_attribute_measure(const XmlNode& element, const std::wstring& name, int& out) {
    std::wstring text;
    return xml_get_attribute(element, name, text) && parse_measure(text, &out);
}

}  // namespace liba
