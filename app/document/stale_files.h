#pragma once
// What saves killed before their end left behind: the temporary files
// ("<target>.tmp-XXXXXX", util/replace_file.h) beside every file the program
// writes (the settings files, the marks files, the current and background
// track folders, the archive of the last export), removed at start.
//
// Only the one instance may do it (os::Application holds the single-instance
// guard): a second copy must never remove a temporary file the running one
// is writing.
#include <string>

class Settings;

// Removes them when this process holds the guard; answers how many went
// (-1: not done, the guard is not held).
int remove_stale_temporaries_at_start(const Settings& settings);
