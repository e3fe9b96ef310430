#pragma once
// File paths in the settings file. A path is widened byte for byte, so a name
// whose bytes are not UTF-8 holds escapes that XML cannot carry and its
// attribute alone would lose them. Such a path also keeps its bytes, in hex,
// in "<name>_bytes"; they are taken back on reading as long as the attribute
// still reads as it was written (a path edited by hand wins).
#include <string>

#include "base/xml.h"

bool set_path_attribute(const liba::XmlNode& element, const std::wstring& name, const std::wstring& path);
// False, and path unchanged, when the attribute is missing.
bool get_path_attribute(const liba::XmlNode& element, const std::wstring& name, std::wstring& path);
