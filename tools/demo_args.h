#pragma once
// The command line of the demo tools: the platform's options first (--device,
// --backend, --script, ...), then "--name value" pairs of the tool's own.
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/core/platform.h"

namespace wrdemo {

struct CommandLine {
    plat::Options platform;
    // Each name's values in the order given.
    std::map<std::string, std::vector<std::string>> values;

    // The last value given for a name, or the fallback.
    std::string get(const std::string& name, const std::string& fallback = {}) const {
        const auto it = values.find(name);
        return it == values.end() || it->second.empty() ? fallback : it->second.back();
    }
};

enum class Read { ok, platform_error, usage };

// Reads the command line. A wrong platform option is said on stderr with the
// tool's name (platform_error); a name outside `names` or without a value
// answers usage, for the tool to print its own.
inline Read read_command_line(int argc, char** argv, const char* tool, std::initializer_list<const char*> names,
                              CommandLine& out) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!plat::take_options(args, out.platform, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return Read::platform_error;
    }
    for (size_t i = 0; i < args.size(); i += 2) {
        bool known = false;
        for (const char* n : names) known = known || args[i] == n;
        if (!known || i + 1 >= args.size()) return Read::usage;
        out.values[args[i]].push_back(args[i + 1]);
    }
    return Read::ok;
}

// Starts the platform: headless when a script is given and no backend was
// chosen. Says why on stderr when it cannot.
inline bool start_platform(plat::Options& options, const char* tool) {
    if (!options.script.empty() && options.backend == plat::BackendKind::automatic)
        options.backend = plat::BackendKind::headless;
    std::string error;
    if (!plat::init(options, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    return true;
}

}  // namespace wrdemo
