#pragma once
// What saves killed before their end left behind: the temporary files and
// folders (util/replace_file.h: names only this program makes, checked
// against the file they were made for) beside the files the program keeps
// (the settings files, the marks files, the current and background track
// folders), removed at start. Only those of these files: never anything
// else, never through a folder that is a symbolic link, and never in the
// folder of an export or an opened track, which is the user's own (what a
// killed export left there goes at the next export to the same file).
//
// Only the one instance may do it (os::Application holds the single-instance
// guard): a second copy must never remove a temporary file the running one
// is writing.

// Removes them when this process holds the guard; answers how many went
// (-1: not done, the guard is not held).
int remove_stale_temporaries_at_start();
