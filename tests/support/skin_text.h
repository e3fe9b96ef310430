#pragma once
// Skins for tests, made from their text form (the form tools/skinc reads).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "skinner/skinfile/skin_source.h"
#include "tests/support/temp_dir.h"

namespace wrtest {

// The property file of a skin text; fails the test on an error. source, when
// given, gets the parsed text (its image statements, for example).
inline std::string compile_skin_text(const std::string& text, skinner::SkinSource* source = nullptr) {
    skinner::SkinSource parsed;
    std::vector<std::string> errors, warnings;
    EXPECT_TRUE(skinner::parse_skin_source(text, parsed, errors, warnings)) << (errors.empty() ? "" : errors[0]);
    std::string bytes, error;
    EXPECT_TRUE(skinner::compile_skin(parsed, bytes, error)) << error;
    if (source) *source = std::move(parsed);
    return bytes;
}

// Writes the compiled skin text to file; answers its path.
inline std::wstring write_skin_text(const std::filesystem::path& file, const std::string& text) {
    write_file(file, compile_skin_text(text));
    return file.wstring();
}

}  // namespace wrtest
