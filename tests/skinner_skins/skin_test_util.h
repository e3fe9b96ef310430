#pragma once
// Small helpers of the skin tests: reading fixtures; the temporary folder is the shared one.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace wrtest {

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path demo_sks() { return std::filesystem::path(WR_TEST_SOURCE_DIR) / "demo.sks"; }

}  // namespace wrtest
