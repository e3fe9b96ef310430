#pragma once
// A picture file a tool wrote, held against its golden copy with
// tools/pngdiff. WR_UPDATE_GOLDEN in the environment copies the file over the
// golden copy first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/run_command.h"

namespace wrtest {

inline ::testing::AssertionResult png_file_matches_golden(const std::string& pngdiff, const std::filesystem::path& png,
                                                          const std::filesystem::path& golden) {
    namespace fs = std::filesystem;
    if (std::getenv("WR_UPDATE_GOLDEN") != nullptr) {
        std::error_code ec;
        fs::copy_file(png, golden, fs::copy_options::overwrite_existing, ec);
    }
    if (!fs::exists(golden))
        return ::testing::AssertionFailure() << golden << " is missing (WR_UPDATE_GOLDEN=1 writes it)";
    std::string diff;
    if (run_command(pngdiff + " '" + png.string() + "' '" + golden.string() + "' 2>&1", &diff) != 0)
        return ::testing::AssertionFailure() << golden.filename() << ": " << diff;
    return ::testing::AssertionSuccess();
}

}  // namespace wrtest
