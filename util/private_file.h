#pragma once
// A private file for writing, such as a log that holds the user's positions:
// created or emptied, mode 0600, never through a symbolic link, and only a
// regular file of this user with no other name (a FIFO or a device never
// blocks the open; a file of another user or another kind, or one hard-linked
// elsewhere, is refused and left as it was: it is emptied only once checked).
#include <cstddef>
#include <cstdint>
#include <string>

namespace util {

// The open descriptor (close-on-exec, blocking writes), or -1 when the file
// cannot be opened safely.
int open_private_file(const std::string& path);

// A private file that holds at most a bound, for a log that runs for hours:
// a write that would take it past the bound first renames it "<path>.old"
// (replacing the one before) and goes on in a fresh private file, so at most
// twice the bound stays on the disk, the newest writes in the file. A file
// that cannot go aside is emptied instead, so the bound holds either way.
// Every fresh file begins with the header (a byte-order mark). Writes go
// straight to the file, unbuffered; the owner keeps to one writer at a time.
class BoundedPrivateFile {
public:
    // Opens (creates, empties) the file at path and writes the header; a
    // failure leaves a file that writes nothing. A file holds at least the
    // header and one unit.
    BoundedPrivateFile(std::string path, std::uint64_t bound, std::string header = std::string(), std::size_t unit = 1);
    ~BoundedPrivateFile();
    BoundedPrivateFile(const BoundedPrivateFile&) = delete;
    BoundedPrivateFile& operator=(const BoundedPrivateFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The open descriptor, -1 when none.
    int descriptor() const { return fd_; }

    // Appends n bytes. A write that does not fit what is left of the file
    // starts the next one, whole when it fits a file, else in pieces of a
    // whole file cut at a multiple of unit bytes; so no byte is lost at a
    // cut. False when the file is closed or the system refuses a write.
    bool write(const char* data, std::size_t n);
    // Closes the file; later writes do nothing.
    void close();

private:
    void start_next_file();

    std::string path_;
    std::uint64_t bound_;
    std::string header_;
    std::size_t unit_;
    int fd_ = -1;
    std::uint64_t written_ = 0;  // bytes in the current file, its header included
};

}  // namespace util
