// launcher: the program the user starts instead of Wayrune. It shows the
// splash picture while Wayrune starts (launcher.h) and passes its own
// arguments to Wayrune unchanged, the platform's options included, so both
// run on the same device profile and backend.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/core/platform.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> own = arguments;
    plat::Options options;
    std::string error;
    if (!plat::take_options(own, options, &error) || !plat::init(options, &error)) {
        std::fprintf(stderr, "launcher: %s\n", error.c_str());
        return 2;
    }
    int code = 0;
    {
        launcher::Launcher splash(launcher::system_services());
        if (splash.start(arguments))
            code = splash.run();
        else if (!splash.start_error().empty())
            code = 1;
    }
    plat::shutdown();
    return code;
}
