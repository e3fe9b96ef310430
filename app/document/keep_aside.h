#pragma once
// A file of the user's that exists but cannot be read (damaged, cut short,
// not ours) is moved aside before anything is written in its place, so that
// nothing the user had is lost and the program can start afresh.
#include <string>

// Renames path to path + ".bad" (or, when that is taken, ".bad.N" with N
// one past the highest number the folder holds; never over another file)
// and logs it. The new name, or the empty text when the file could
// not be moved (then the caller must not write over it).
std::wstring keep_aside(const std::wstring& path);

// Whether a regular file or anything else but a folder stands at path.
bool file_exists(const std::wstring& path);

// Keeps the file at path as it is now beside it, as path + ".original" (or,
// when that is taken, ".original.N" with N one past the highest number the
// folder holds; an existing copy is never written over, and there is no cap
// on their number): a second name of the same file where the file system
// allows it, else a copy of its bytes, synced. Logged. The name of the copy,
// or the empty text when none could be made (then the caller must not write
// over path).
std::wstring keep_original(const std::wstring& path);
