#pragma once
// Builds skins for the tests from their text form: the property file, the
// pictures of the image statements, and a stored zip in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "skin_test_util.h"
#include "skinner/skinfile/skin_source.h"
#include "tools/skinc/image_gen.h"

namespace wrtest {

struct BuiltSkin {
    std::string property_file;
    std::vector<skinner::ZipEntryData> pictures;  // generated, sorted by name
};

inline BuiltSkin build_skin(const std::string& text) {
    BuiltSkin out;
    skinner::SkinSource src;
    std::vector<std::string> errors, warnings;
    EXPECT_TRUE(skinner::parse_skin_source(text, src, errors, warnings)) << (errors.empty() ? "" : errors[0]);
    std::string error;
    EXPECT_TRUE(skinner::compile_skin(src, out.property_file, error)) << error;
    for (const auto& st : src.images) {
        skinc::GeneratedImage img;
        EXPECT_TRUE(skinc::generate_image(st.tokens, img, error)) << error;
        out.pictures.push_back({img.file_name, img.data});
    }
    return out;
}

inline void write_file(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

// The skin as a stored zip "<dir>/<file>" (property file first, then the pictures).
inline std::wstring write_zipped(const std::filesystem::path& dir, const std::string& file, const BuiltSkin& skin,
                                 const std::string& entry = "Demo.skin") {
    std::vector<skinner::ZipEntryData> entries{{entry, skin.property_file}};
    entries.insert(entries.end(), skin.pictures.begin(), skin.pictures.end());
    write_file(dir / file, skinner::write_stored_zip(entries));
    return (dir / file).wstring();
}

}  // namespace wrtest
