#pragma once
// Registry values the framework reads (under HKEY_CURRENT_USER).
#include <cstdint>
#include <string>

namespace skinner {

// The DWORD value, or the default when the key or value is missing.
uint32_t read_registry_dword(const std::wstring& key, const std::wstring& name, uint32_t def);

}  // namespace skinner
