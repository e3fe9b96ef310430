/*
 * Copies a staged program folder into an install folder and later removes it according to a
 * Manifest. copy_payload sends each staged regular file, then each extra, through copy_one.
 * copy_one makes missing parent folders, writes the file and records in added only what it made or
 * wrote. remove_installed unlinks the recorded files and removes the recorded folders deepest
 * first, using lstat to refuse paths that run through links.
 */
#include "setup/driver/payload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/replace_file.h"
#include "util/whole_file.h"

namespace fs = std::filesystem;

namespace setup {
namespace {

constexpr std::size_t kMaxPayloadFile = std::size_t{512} << 20;

// The counter saturates at UINT16_MAX, so a long run of failures cannot wrap it back to 0.
void count(uint16_t& counter) {
    if (counter < UINT16_MAX) ++counter;
}

void fail_file(FileWork& work, const std::string& text) {
    count(work.failed_files);
    work.errors.push_back(text);
}

// Makes the folders of `relative` (a file's path) under folder, each a real
// folder and never a link. False when one cannot be made or is not a folder.
bool make_parents(const std::string& folder, const std::string& relative, Manifest& added, FileWork& work) {
    // Each prefix ending at a '/' is one folder: for "plugins/maps/a.bin" it checks "plugins",
    // then "plugins/maps".
    std::size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        const std::string part = relative.substr(0, slash);
        const std::string path = folder + "/" + part;
        struct stat st {};
        // lstat sees a link as a link and does not follow it. Only a folder made here is recorded,
        // so a folder that existed before survives the removal.
        if (lstat(path.c_str(), &st) != 0) {
            if (mkdir(path.c_str(), 0755) != 0) {
                count(work.failed_folders);
                work.errors.push_back("can't make folder " + path + ": " + std::strerror(errno));
                return false;
            }
            add_unique(added.folders, part);
        } else if (!S_ISDIR(st.st_mode)) {
            count(work.failed_folders);
            work.errors.push_back(path + " is not a folder (a link or a file), nothing written into it");
            return false;
        }
        slash = relative.find('/', slash + 1);
    }
    return true;
}

// Whether every folder on the way to `relative` is a real folder (no link).
bool real_parents(const std::string& folder, const std::string& relative) {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        struct stat st {};
        if (lstat((folder + "/" + relative.substr(0, slash)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

void copy_one(const std::string& source, const std::string& folder, const std::string& relative, Manifest& added,
              FileWork& work) {
    if (!stays_inside(relative)) {
        fail_file(work, "refused target name '" + relative + "'");
        return;
    }
    if (!make_parents(folder, relative, added, work)) {
        fail_file(work, "not copied: " + relative);
        return;
    }
    struct stat st {};
    std::string bytes;
    int err = 0;
    // stat follows links, so an extra source may be a link to a regular file. The read fails
    // beyond kMaxPayloadFile (512 MiB).
    if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !util::read_whole_file(source, bytes, kMaxPayloadFile, &err)) {
        fail_file(work, "can't read " + source + (err ? std::string(": ") + std::strerror(err) : std::string()));
        return;
    }
    const std::string target = folder + "/" + relative;
    struct stat old {};
    if (lstat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        fail_file(work, target + " is a folder, not replaced");
        return;
    }
    if (!util::replace_file(target, bytes, st.st_mode & 0777, &err)) {
        fail_file(work, "can't write " + target + ": " + std::strerror(err));
        return;
    }
    // A file that was there keeps its old mode; the package's mode holds.
    chmod(target.c_str(), st.st_mode & 0777);
    // The file is recorded only after a successful write, so a file that failed to copy is never
    // removed later.
    add_unique(added.files, relative);
}

}  // namespace

void copy_payload(const std::string& stage, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& extras, Manifest& added, FileWork& work) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are skipped, and recursion into linked folders is turned off, so only real files
        // under the stage are copied.
        if (it->is_symlink(ec)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;  // the package is made of files
        }
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), stage, ec).generic_string());
    }
    if (ec) {
        count(work.failed_folders);
        work.errors.push_back("can't list " + stage + ": " + ec.message());
    }
    // Sorting gives the same copy order, and so the same folder order in the list, on every run.
    std::sort(files.begin(), files.end());
    for (const std::string& relative : files) copy_one(stage + "/" + relative, folder, relative, added, work);
    // Extras are copied after the staged files, so an extra with the same name as a staged file
    // overwrites it.
    for (const auto& [source, relative] : extras) copy_one(source, folder, relative, added, work);
}

void remove_installed(const std::string& folder, const Manifest& manifest, FileWork& work) {
    for (const std::string& relative : manifest.files) {
        // The list is treated as outside input: a path that escapes the folder or passes through a
        // link is refused and counted as a failure.
        if (!stays_inside(relative) || !real_parents(folder, relative)) {
            fail_file(work, "not removed (outside the folder): " + relative);
            continue;
        }
        const std::string path = folder + "/" + relative;
        struct stat st {};
        // Any lstat failure, usually a file already gone, is skipped without an error, so a second
        // removal still succeeds.
        if (lstat(path.c_str(), &st) != 0) continue;  // gone already
        if (S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0)
            fail_file(work, "can't remove " + path +
                                (S_ISDIR(st.st_mode) ? ": a folder" : ": " + std::string(std::strerror(errno))));
    }
    std::vector<std::string> folders = manifest.folders;
    // Deepest first: a longer path is never the parent of a shorter one.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& relative : folders) {
        // Appending "/x" makes real_parents check the folder itself as well; for "plugins" it
        // checks "plugins". An unsafe folder entry is skipped silently, unlike an unsafe file
        // entry.
        if (!stays_inside(relative) || !real_parents(folder, relative + "/x")) continue;
        const std::string path = folder + "/" + relative;
        // Only an empty folder goes: what the user put there stays.
        if (rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
            count(work.failed_folders);
            work.errors.push_back("can't remove folder " + path + ": " + std::strerror(errno));
        }
    }
}

}  // namespace setup
