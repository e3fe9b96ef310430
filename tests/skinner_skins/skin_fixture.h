#pragma once
// Builds skins for the tests from their text form: the property file, the
// pictures of the image statements, and a stored zip in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "skin_test_util.h"
#include "tests/support/skin_text.h"
#include "skinner/skinfile/skin_source.h"
#include "tools/skinc/image_gen.h"
#include "util/stored_zip_writer.h"

namespace wrtest {

struct BuiltSkin {
    std::string property_file;
    std::vector<util::ZipEntryData> pictures;  // generated, sorted by name
};

inline BuiltSkin build_skin(const std::string& text) {
    BuiltSkin out;
    skinner::SkinSource src;
    out.property_file = compile_skin_text(text, &src);
    std::string error;
    for (const auto& st : src.images) {
        skinc::GeneratedImage img;
        EXPECT_TRUE(skinc::generate_image(st.tokens, img, error)) << error;
        out.pictures.push_back({img.file_name, img.data});
    }
    return out;
}

// The skin as a stored zip "<dir>/<file>" (property file first, then the pictures).
inline std::wstring write_zipped(const std::filesystem::path& dir, const std::string& file, const BuiltSkin& skin,
                                 const std::string& entry = "Demo.skin") {
    std::vector<util::ZipEntryData> entries{{entry, skin.property_file}};
    entries.insert(entries.end(), skin.pictures.begin(), skin.pictures.end());
    write_file(dir / file, util::write_stored_zip(entries));
    return (dir / file).wstring();
}

}  // namespace wrtest
