#include "skinner/core/skin_files.h"

#include <dirent.h>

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
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    listed_ = true;
    while (const dirent* e = ::readdir(dir)) {
        if (beside_.size() == kMaxListed) {
            listed_ = false;
            beside_.clear();
            break;
        }
        beside_.emplace(e->d_name);
    }
    ::closedir(dir);
}

bool SkinFiles::may_be_beside(const std::string& file_name) const {
    if (!listed_ || file_name.find_first_of("/\\") != std::string::npos) return true;
    return beside_.count(file_name) != 0;
}

std::shared_ptr<const SkinFiles> open_skin_files(const std::wstring& path) {
    return std::make_shared<const SkinFiles>(path, true);
}

}  // namespace skinner
