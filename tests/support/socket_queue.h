#pragma once
// Whether a connection waits in the queue of a listening Unix socket, not
// yet taken by the process that serves it: what a test waits for before it
// lets that process go on, so that the connection is known to have come
// first. Read from /proc/net/unix, where such a connection is listed under
// the socket's path beside the socket itself.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/time_limits.h"

namespace wrtest {

inline int sockets_listed_at(const std::string& path) {
    std::ifstream in("/proc/net/unix");
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.size() > path.size() &&
            line.compare(line.size() - path.size() - 1, std::string::npos, " " + path) == 0)
            ++count;
    return count;
}

// Waits, at most `seconds` (scaled for the build), until a connection waits
// in the queue of the socket listening at path; false when none came.
inline bool wait_for_queued_connection(const std::string& path, double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(time_limit(seconds));
    while (sockets_listed_at(path) < 2) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace wrtest
