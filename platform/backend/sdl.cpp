// The SDL backend as libwrplat sees it: its module is opened through the
// module loader the first time a window is asked for, never before, so that
// headless programs load no SDL, audio or display library.
#include "platform/backend/sdl.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/backend/sdl_module.h"
#include "platform/sys/module.h"

namespace plat::sdl {
namespace {

std::mutex g_mutex;
std::string g_path;  // set by use_module_path; else beside libwrplat
const ModuleApi* g_api = nullptr;

// The folder of the file that holds libwrplat's code, with a final '/'.
std::string own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&own_folder), &info) == 0 || !info.dli_fname) return std::string();
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The module's table, loaded on the first call; nullptr with a reason when
// the module cannot be loaded. A failure is not remembered: a later call
// tries again (after the path was set right, say).
const ModuleApi* load(std::string* error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_api) return g_api;
    const std::string path = g_path.empty() ? own_folder() + kSdlModuleFile : g_path;
    Module m = load_module(path);
    std::string why;
    if (!m) {
        why = module_error();
    } else if (auto entry = reinterpret_cast<ModuleEntry>(module_symbol(m, kSdlModuleEntry))) {
        const ModuleApi* api = entry();
        if (api && api->version == kSdlModuleVersion)
            g_api = api;
        else
            why = path + ": a window backend of another build";
    } else {
        why = module_error();
    }
    if (!g_api) {
        if (m) unload_module(m);
        if (error) *error = "cannot load the window backend: " + why;
    }
    return g_api;
}

}  // namespace

const ModuleApi* loaded_module() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_api;
}

std::string module_path() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_path.empty() ? own_folder() + kSdlModuleFile : g_path;
}

void use_module_path(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = path;
}

bool start(const SdlOptions& options, std::string* error) {
    const ModuleApi* api = load(error);
    return api && api->start(options, error);
}

void stop() {
    if (const ModuleApi* api = loaded_module()) api->stop();
}

bool running() {
    const ModuleApi* api = loaded_module();
    return api && api->running();
}

int zoom() {
    const ModuleApi* api = loaded_module();
    return api ? api->zoom() : 0;
}

void present() {
    if (const ModuleApi* api = loaded_module()) api->present();
}

bool read_window(std::vector<uint32_t>& pixels, int& width, int& height) {
    const ModuleApi* api = loaded_module();
    return api && api->read_window(pixels, width, height);
}

}  // namespace plat::sdl
