#pragma once
// A program folder of its own for the tests of the program's pieces (the
// main form, the dashboard): the staged skins, language files and icons
// linked in, the two default map plug-ins copied when asked, the folder made
// the program folder (and registry, runtime and cache folder, see TempDir)
// and its "docs" the documents folder.
#include <stdlib.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace wrtest {

inline void lay_out_program_folder(const TempDir& dir, const std::filesystem::path& stage, bool with_plugins) {
    for (const char* folder : {"skins", "languages", "icons"})
        std::filesystem::create_directory_symlink(stage / folder, dir / folder);
    if (with_plugins) {
        std::filesystem::create_directories(dir / "plugins");
        for (const char* plugin : {"none.so", "qzr.so"})
            std::filesystem::copy_file(stage / "plugins" / plugin, dir / "plugins" / plugin);
    }
    dir.use_as_environment();
    ::setenv("XDG_DOCUMENTS_DIR", dir.file("docs").c_str(), 1);
}

}  // namespace wrtest
