#pragma once
// Registry values the framework reads, under the program's key.
#include <cstdint>
#include <string>

namespace skinner {

// The DWORD value of that name, or the default when it is missing.
uint32_t read_program_setting(const std::wstring& name, uint32_t def);

}  // namespace skinner
