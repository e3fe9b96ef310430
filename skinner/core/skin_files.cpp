#include "skinner/core/skin_files.h"

#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"

namespace skinner {

namespace {

// A folder of more names than this is not listed: its files are tried one
// by one instead.
constexpr std::size_t kMaxListed = 4096;

}  // namespace

SkinFiles::SkinFiles(const std::wstring& path, bool list_folder) : archive_(path) {
    if (!list_folder || path.empty()) return;
    const std::string folder = liba::to_narrow(liba::path_directory(path));
    std::vector<std::string> names;
    if (!os::folder_names(folder.empty() ? "." : folder, kMaxListed, names)) return;
    listed_ = true;
    beside_.insert(names.begin(), names.end());
}

bool SkinFiles::may_be_beside(const std::string& file_name) const {
    if (!listed_ || file_name.find_first_of("/\\") != std::string::npos) return true;
    return beside_.count(file_name) != 0;
}

std::shared_ptr<const SkinFiles> open_skin_files(const std::wstring& path) {
    return std::make_shared<const SkinFiles>(path, true);
}

}  // namespace skinner
