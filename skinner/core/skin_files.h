#pragma once
// The files a skin's pictures are looked up in: the skin's archive, and the
// names of the files beside it. A skin lists its folder once when it loads,
// so that looking for a picture that is not there beside the archive (most
// masks and alpha pictures are not) opens nothing; a search without a
// listing tries the files themselves.
#include <memory>
#include <string>
#include <unordered_set>

#include "skinner/skinfile/skin_archive.h"

namespace skinner {

class SkinFiles {
public:
    // The archive at path (no archive when it is none or does not open); its
    // folder is listed when list_folder is set.
    SkinFiles(const std::wstring& path, bool list_folder);

    const SkinArchive& archive() const { return archive_; }
    // False only when the folder was listed and holds no file of that name
    // (a name in another folder is never ruled out).
    bool may_be_beside(const std::string& file_name) const;

private:
    SkinArchive archive_;
    bool listed_ = false;
    std::unordered_set<std::string> beside_;
};

// A skin's files as the skin loads them: its archive opened and its folder
// listed, for the skin and all its pictures.
std::shared_ptr<const SkinFiles> open_skin_files(const std::wstring& path);

}  // namespace skinner
