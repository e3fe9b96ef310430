// The plug-in's trace and the registry store of a test run go to a private
// folder of that run, never into the user's own folders.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct TraceFolder {
    std::string path;
    TraceFolder() {
        char t[] = "/tmp/qzr_test_cache_XXXXXX";
        if (mkdtemp(t)) {
            path = t;
            setenv("XDG_CACHE_HOME", t, 1);
            setenv("WAYRUNE_REGISTRY", (path + "/registry.reg").c_str(), 1);
        }
    }
    ~TraceFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

TraceFolder trace_folder;

}  // namespace
