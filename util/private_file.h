#pragma once
// A private file for writing, such as a log that holds the user's positions:
// created or emptied, mode 0600, never through a symbolic link, and only a
// regular file of this user (a FIFO or a device never blocks the open, and a
// file of another user or another kind is refused).
#include <string>

namespace util {

// The open descriptor (close-on-exec, blocking writes), or -1 when the file
// cannot be opened safely.
int open_private_file(const std::string& path);

}  // namespace util
