#pragma once
// Replacing a file safely: the new content goes into a temporary file in the
// target's folder, which is synced and then renamed over the target, and the
// folder is synced. Until the rename the old file is untouched; after it the
// new one is complete. Whatever fails, the old file stays byte for byte as it
// was and the temporary file is removed.
//
// File mode: a replaced file keeps the mode of the file it replaces; a new
// file gets the caller's creation mode under the umask, as open(2) would.
//
// Temporary files are named "<target>.wrtmp-RRRRRRRRCCCC": kTempInfix, eight
// random letters or digits and four more that check them against the
// target's whole file name, so a later run tells them from the user's own
// files (a name such as "marks.kmz.tmp-backup" or "marks.kmz.wrtmp-photos"
// is never one of them). Where that would make the name longer than the
// folder takes (255 bytes on most file systems), the target's name in it is
// cut to fit, never inside a UTF-8 character: any name the folder takes can
// be replaced. Each replacement first removes those of its target
// that an interrupted run left behind (a kill, a power cut), once they are a
// minute old. Temporaries of builds that named them "<target>.tmp-XXXXXX"
// cannot be told from a user's file and are left alone.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

constexpr const char* kTempInfix = ".wrtmp-";

// The failures of a disk, injected by tests: every replacement asks it before
// it writes and before it commits.
class DiskFaults {
public:
    virtual ~DiskFaults() = default;
    // How many of the n bytes about to be written at offset of the temporary
    // file for target may reach it; fewer ends the write as a full disk does.
    virtual std::size_t writable(const std::string& target, uint64_t offset, std::size_t n);
    // Whether the replacement of target may be made durable and put in place;
    // false fails the commit as a failed sync of a full disk does.
    virtual bool can_commit(const std::string& target);
};

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

// A fresh temporary name for target (its path beside target), not yet made.
std::string temporary_name(const std::string& target);
// Whether name (a file name, no folder) is a temporary name made for a target
// whose file name is target_name, in a folder that takes names of at most
// longest_name bytes.
bool is_temporary_name(const std::string& name, const std::string& target_name,
                       std::size_t longest_name = kLongestName);

// Removes what interrupted writers of target left beside it: the files, and
// folders holding only files, with a temporary name of target, in target's
// folder, unchanged for more than max_age_seconds (a folder counts as changed
// when any file in it is). The folder is opened without following a link
// (a folder that is a symbolic link is left alone) and worked in relative to
// it; nothing is followed inside it. Answers how many went.
int remove_stale_temporaries(const std::string& target, int max_age_seconds = 60);

// Makes a folder with a temporary name of target beside it (mode 0700) for a
// writer that builds several files before putting them in place; answers its
// path, empty on failure (error, when given, gets errno).
std::string make_temporary_folder(const std::string& target, int* error = nullptr);

// Syncs the folder that holds path, so renames in it are durable.
void sync_folder_of(const std::string& path);

// Installs the faults every replacement consults (nullptr: a healthy disk);
// answers the faults that were installed before. For tests.
DiskFaults* set_disk_faults(DiskFaults* faults);

// One replacement of a file, for writers that produce their content in
// pieces or through a library that opens the file by name.
class ReplacementFile {
public:
    // Creates the temporary file beside target (a system path, UTF-8).
    explicit ReplacementFile(std::string target, mode_t create_mode = 0666);
    // Removes the temporary file unless the replacement was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Whether the temporary file exists and nothing has failed so far.
    bool ok() const { return error_ == 0; }
    // The errno value of the first failure (ENOSPC for a full disk), 0 when none.
    int error() const { return error_; }
    const std::string& target() const { return target_; }
    // The temporary file, for a library that writes it by name.
    const std::string& temp_path() const { return temp_; }
    // The temporary file's descriptor (-1 once closed), for a writer that
    // seeks; its writes bypass the disk faults' write check.
    int descriptor() const { return fd_; }

    // Appends bytes to the temporary file; false once anything failed.
    bool write(const void* data, std::size_t n);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Starts writing what the temporary file holds so far to the disk and
    // returns at once, so that the sync of commit has less left to wait for.
    void start_writeback();
    // Syncs the temporary file, renames it over the target and syncs the
    // folder. False (the target untouched, the temporary file gone) on failure.
    // keep_descriptor, when given, gets the descriptor, left open on the file
    // now in place (the caller closes it); -1 on failure.
    bool commit(int* keep_descriptor = nullptr);
    // Renames the temporary file over the target without syncing anything:
    // readers never see a half-written file, but after a power loss the
    // target may be old or empty. For files rewritten very often whose
    // owner syncs them at its own moments (sync_file).
    bool commit_unsynced();
    // Gives up: the temporary file is removed, the target untouched.
    void abandon();

private:
    void fail(int error);
    // Renames the temporary file over the target; durable syncs the file
    // before and the folder after.
    bool put_in_place(bool durable, int* keep_descriptor);

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    uint64_t written_ = 0;
    bool done_ = false;
};

// Replaces target with bytes in one go. error, when given, gets the errno
// value of a failure.
bool replace_file(const std::string& target, std::string_view bytes, mode_t create_mode = 0666, int* error = nullptr);
// The same through commit_unsynced.
bool replace_file_unsynced(const std::string& target, std::string_view bytes, mode_t create_mode = 0666);
// Makes a file and the folder entry naming it durable (fsync of both).
// False when the file cannot be opened or synced.
bool sync_file(const std::string& path);

}  // namespace util
