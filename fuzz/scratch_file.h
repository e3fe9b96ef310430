#pragma once
// The one scratch file a fuzz target writes its input to: made at first use
// with a fresh name (in memory where the system offers it) and removed at
// exit, together with the lock file a reader may have put beside it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A plain array so that it outlives the exit handler that removes the file.
inline char g_scratch_path[64];

inline void remove_scratch_file() {
    std::remove(g_scratch_path);
    std::remove((std::string(g_scratch_path) + ".lock").c_str());
}

// The file's path; stem names it ("<stem>-XXXXXX").
inline const char* scratch_file(const char* stem) {
    if (!g_scratch_path[0]) {
        std::snprintf(g_scratch_path, sizeof g_scratch_path, "%s/%s-XXXXXX",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", stem);
        const int fd = mkstemp(g_scratch_path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit(remove_scratch_file);
    }
    return g_scratch_path;
}

}  // namespace fuzz
