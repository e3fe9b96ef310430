#pragma once
// The installer's file work: copying the package into the install folder and
// taking it away again. Nothing is ever written through a symbolic link to a
// folder, so the copy stays inside the install folder.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "setup/driver/manifest.h"

namespace setup {

struct FileWork {
    uint16_t failed_folders = 0;
    uint16_t failed_files = 0;
    std::vector<std::string> errors;
};

// Copies every regular file under stage into folder, keeping the layout and
// the file modes, then each extra (source file, target path relative to
// folder). Each file is written safely (temporary file, rename). What it made
// is added to `added`.
void copy_payload(const std::string& stage, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& extras, Manifest& added, FileWork& work);

// Removes the files of the manifest, then its folders that are empty, deepest
// first; files and folders that are not there any more are fine.
void remove_installed(const std::string& folder, const Manifest& manifest, FileWork& work);

}  // namespace setup
