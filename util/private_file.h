#pragma once
// A private file for writing, such as a log that holds the user's positions:
// created or emptied, mode 0600, never through a symbolic link, and only a
// regular file of this user with no other name (a FIFO or a device never
// blocks the open; a file of another user or another kind, or one hard-linked
// elsewhere, is refused and left as it was: it is emptied only once checked).
#include <string>

namespace util {

// The open descriptor (close-on-exec, blocking writes), or -1 when the file
// cannot be opened safely.
int open_private_file(const std::string& path);

}  // namespace util
