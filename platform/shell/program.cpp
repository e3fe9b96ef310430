// Program start through posix_spawn and the collection of ended programs.
#include "platform/shell/program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The process environment, passed to posix_spawn so the child inherits it.
extern char** environ;

namespace plat {

int start_program(const std::string& path, const std::vector<std::string>& arguments, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no program file";
        return -1;
    }
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // argv points into words, so words must stay alive and unchanged until posix_spawn returns.
    // data() gives the non-const char pointers that posix_spawn takes.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path names the file, never a search.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawn returns the error number instead of setting errno, so rc itself is
        // described.
        if (error) *error = "cannot start " + path + ": " + std::strerror(rc);
        return -1;
    }
    return static_cast<int>(pid);
}

ProgramState reap_program(int pid, int* exit_status) {
    if (pid <= 0) return ProgramState::unknown;
    int status = 0;
    pid_t got;
    // Retried when a signal interrupts the wait. WNOHANG makes a result of 0 mean the child is
    // still running.
    do {
        got = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return ProgramState::running;
    // Any other failure of waitpid, such as no such child, is reported as unknown.
    if (got < 0) return ProgramState::unknown;
    if (exit_status) *exit_status = status;
    return ProgramState::ended;
}

}  // namespace plat
