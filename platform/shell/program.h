#pragma once
// Starting another program, the device's ShellExecuteEx "open" of a program
// file: here a posix_spawn of the file with an argument vector. No shell ever
// reads the arguments, so a path with blanks, quotes or ';' arrives as one
// argument, unchanged.
//
// The caller collects a started program once it ends (reap_program), so none
// is left as a zombie while the caller runs; a program still running when the
// caller ends is handed to the system, which collects it.
#include <string>
#include <vector>

namespace plat {

// Starts the program file `path`, which gets `path` as its argv[0] and then
// `arguments`; it inherits the environment and the standard streams, nothing
// else (every descriptor of the platform is closed on start). Returns the
// process id, or -1 with a reason in *error (missing file, not executable).
int start_program(const std::string& path, const std::vector<std::string>& arguments, std::string* error = nullptr);

enum class ProgramState {
    running,  // still running
    ended,    // it ended and has been collected now; exit_status holds its status
    unknown,  // not a child of this process, or already collected
};

// Collects the started program when it has ended; never waits.
ProgramState reap_program(int pid, int* exit_status = nullptr);

}  // namespace plat
