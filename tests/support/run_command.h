#pragma once
// Running a program from a test: its exit status and standard output, and
// the names a shared object exports (what nm -D --defined-only lists).
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace wrtest {

// Runs a shell command; its standard output goes to *output. Returns the
// exit status, or -1 when the command did not run or ended by a signal.
inline int run_command(const std::string& command, std::string* output = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        if (output) output->append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names of the functions and data a shared object exports, sorted;
// empty when nm fails.
inline std::vector<std::string> exported_names(const std::string& shared_object) {
    std::string out;
    if (run_command("nm -D --defined-only '" + shared_object + "'", &out) != 0) return {};
    std::vector<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        const size_t last = line.rfind(' ');
        if (last != std::string::npos && last + 1 < line.size()) names.push_back(line.substr(last + 1));
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The twelve functions of the map plug-in interface, sorted.
inline const std::vector<std::string>& map_plugin_functions() {
    static const std::vector<std::string> names = {"FreeState",
                                                   "GetBoundingBox",
                                                   "MapDraw",
                                                   "MenuDoAction",
                                                   "MenuGetItemName",
                                                   "MenuGetItemsCount",
                                                   "RestoreLastState",
                                                   "TransformationConvertFromScreen",
                                                   "TransformationConvertToScreen",
                                                   "TransformationGet",
                                                   "TransformationGetScale",
                                                   "TransformationSet"};
    return names;
}

}  // namespace wrtest
