#pragma once
// Typed XML attributes. A setter writes the value's text and returns false
// (setting nothing) when the value has no text: a bool byte other than 0 or 1,
// a measurement system outside 0..2. A getter returns false and leaves the
// destination unchanged when the element or attribute is missing or the text
// does not convert.
//
// Texts: int "%d"; double "%f" (six decimals, always a point); bool by the
// bool-name table ("true"/"false" written; any table name read); measurement
// systems "SYSTEM_METRIC" 0, "SYSTEM_ENGLISH" 1, "SYSTEM_NAUTICAL" 2.
#include <string>

#include "base/xml.h"

namespace liba {

bool set_attribute_text(const XmlNode& element, const std::wstring& name, const std::wstring& value);
bool set_attribute_int(const XmlNode& element, const std::wstring& name, const int& value);
bool set_attribute_double(const XmlNode& element, const std::wstring& name, const double& value);
bool set_attribute_bool(const XmlNode& element, const std::wstring& name, const bool& value);
bool set_attribute_measure(const XmlNode& element, const std::wstring& name, const int& value);

bool get_attribute_text(const XmlNode& element, const std::wstring& name, std::wstring& out);
bool get_attribute_int(const XmlNode& element, const std::wstring& name, int& out);
bool get_attribute_double(const XmlNode& element, const std::wstring& name, double& out);
bool get_attribute_bool(const XmlNode& element, const std::wstring& name, bool& out);
bool get_attribute_measure(const XmlNode& element, const std::wstring& name, int& out);

// The measurement-system names; empty / false for an unknown value or name.
std::wstring measure_name(int value);
bool parse_measure(const std::wstring& text, int* out);

}  // namespace liba
