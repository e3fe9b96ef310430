#pragma once
// Files and directory search.
//
// os::File is the one way the program opens a file. Paths may begin with a
// path macro and use either separator (base/path.h). Modes: 0 read an existing
// file; 1 write (created or truncated); 2 append (created when missing, the
// position at the end, seek still works); 3 and any other value read and write
// (created when missing). A file that cannot be opened records
// "can't open file '<path as given>'" in its error list, and every transfer
// then does nothing. Counts and positions are ints; a count <= 0 moves nothing.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/nocopy.h"
#include "base/stream.h"

namespace os {

class File : liba::Nocopy, public liba::ResourceReaderWriterBase {
public:
    File(const std::wstring& path, int mode);
    ~File() override;

    int read(void* buffer, int n) override;
    int write(const void* data, int n) override;
    int skip(int n) override;
    int size() override;
    bool seek(int pos) override;
    int tell() override;
    bool set_size(int n);
    void flush();
    // The size of the open file in bytes, past what an int holds; -1 when it
    // is not open or the system cannot tell.
    std::int64_t size64() const;
    // The system's file descriptor (-1 when not open), for code that needs
    // more than this class offers.
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// What one look-up of a path found. attributes: -1 when nothing was found,
// else 0x10 for a folder, 0x80 for a file, plus 0x01 when read-only.
// last_error: 0, 2 (not found), 3 (folder of the path not found) or 5 (denied).
struct FileInfo {
    explicit FileInfo(const std::wstring& path);
    bool exists() const { return attributes != -1; }
    bool is_directory() const { return attributes != -1 && (attributes & 0x10) != 0; }

    std::wstring path;
    int attributes = -1;
    int last_error = 0;
    uint32_t size = 0;
    liba::DateTime creation_time;
    liba::DateTime last_write_time;
};

// What one look-up of a path found, as the system tells it. With links not
// followed, a symbolic link is found as itself: neither a folder nor a
// regular file.
struct PathStatus {
    bool found = false;
    bool directory = false;
    bool regular = false;
    // The system's type and permission bits.
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::time_t modified = 0;
    // The modification time in nanoseconds since the epoch.
    std::int64_t modified_ns = 0;
    // Device and inode: together with size and modified_ns they tell whether
    // a file was replaced or changed between two look-ups.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool same_file_state(const PathStatus& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns;
    }
};
// The status of a path of the system, used as given.
PathStatus path_status(const std::string& system_path, bool follow_links = true);
// The status of a path with its path macros expanded (liba::path_expanded_narrow).
PathStatus path_status(const std::wstring& path, bool follow_links = true);
// The path names something (a link to nothing counts when links are not followed).
inline bool path_exists(const std::string& system_path, bool follow_links = true) {
    return path_status(system_path, follow_links).found;
}
inline bool path_exists(const std::wstring& path, bool follow_links = true) {
    return path_status(path, follow_links).found;
}
// The path names a regular file; not followed, a link never is one.
inline bool is_regular_file(const std::string& system_path, bool follow_links = true) {
    return path_status(system_path, follow_links).regular;
}
inline bool is_regular_file(const std::wstring& path, bool follow_links = true) {
    return path_status(path, follow_links).regular;
}

// The names in a folder of the system ("." and ".." among them), in the
// system's order. False, with names empty, when the folder cannot be read or
// holds more than max_names names.
bool folder_names(const std::string& system_folder, std::size_t max_names, std::vector<std::string>& names);
// Deletes the files of a folder of the system, then the folder itself when
// that left it empty (a sub-folder is kept, and so is the folder).
void remove_folder_of_files(const std::string& system_folder);

// Bytes free to the caller on the volume of the path; 0 when unknown.
double free_disk_space(const std::wstring& path);
// The same for a path of the system, used as given.
double free_disk_space(const std::string& system_path);
// Creates the folder and every missing parent; existing folders are fine.
void create_directories(const std::wstring& path);
// Deletes a file; true when it was deleted.
bool delete_file(const std::wstring& path);

// Writes a whole file safely (util/replace_file.h): on any failure the old
// file is left as it was and the result is false.
bool write_file_atomically(const std::wstring& path, const void* data, size_t size);
// Reads a whole file (at most max_bytes); false when it cannot be read.
bool read_whole_file(const std::wstring& path, std::string& out, size_t max_bytes = 256u << 20);

// The listener of a directory walk.
class Finder {
public:
    virtual ~Finder() = default;
    // A file was found; false ends the listing of its folder.
    virtual bool on_file(const std::wstring& path);
    // A sub-folder was found; false ends the walk of its parent folder.
    virtual bool on_directory(const std::wstring& path);

    // Reports every file of the folder that matches file_mask, then every
    // sub-folder matching directory_mask (never "." and ".."), walking into
    // each when recursive. Masks are shell patterns, case-insensitive ("*.*"
    // is "*"). Entries come in name order. Symbolic links to folders are
    // reported but never walked into (a link loop cannot trap the walk). Paths handed on are
    // path_join(directory as given, name). A missing folder reports nothing.
    static bool find(Finder& listener, const std::wstring& directory, const std::wstring& file_mask,
                     const std::wstring& directory_mask, bool recursive);
};

class FinderCollector : public Finder {
public:
    bool on_file(const std::wstring& path) override {
        files.push_back(path);
        return true;
    }
    std::vector<std::wstring> files;
};

}  // namespace os
