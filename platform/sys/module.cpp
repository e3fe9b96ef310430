#include "platform/sys/module.h"

#include <dlfcn.h>

namespace plat {

namespace {
thread_local std::string last_error;
}

Module load_module(const std::string& path) {
    Module m;
    last_error.clear();
    if (path.empty()) {
        last_error = "empty module path";
        return m;
    }
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
        const char* e = dlerror();
        last_error = e ? e : "dlopen failed";
    }
    return m;
}

void* module_symbol(Module m, const char* name) {
    if (!m.handle || !name) return nullptr;
    dlerror();
    void* p = dlsym(m.handle, name);
    if (!p) {
        const char* e = dlerror();
        last_error = e ? e : "symbol not found";
    }
    return p;
}

void unload_module(Module& m) {
    if (m.handle) dlclose(m.handle);
    m.handle = nullptr;
}

std::string module_error() { return last_error; }

}  // namespace plat
