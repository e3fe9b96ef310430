#pragma once
// Helpers of the base-services tests: the shared temporary folder (which can
// point the program folder, the registry and the runtime folder at itself)
// and its file helpers.
#include <string>

#include "tests/support/temp_dir.h"

namespace wrtest {

inline std::wstring w(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace wrtest
