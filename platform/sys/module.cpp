/*
 * Wraps dlopen, dlsym and dlclose behind Module handles, keeps the reason for the last failure per
 * thread for module_error, and maps stored ".dll" library paths to the shared-object suffix.
 */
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
    // Clears any earlier dlerror text so that the text read after a null result belongs to this
    // lookup.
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

std::wstring native_module_path(const std::wstring& stored) {
    static constexpr wchar_t kDeviceSuffix[] = L".dll";
    constexpr size_t n = 4;
    if (stored.size() < n) return stored;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = stored[stored.size() - n + i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kDeviceSuffix[i]) return stored;
    }
    // Only the last four characters are compared, folded to lower case: L"gps.DLL" becomes
    // L"gps.so".
    return stored.substr(0, stored.size() - n) + kModuleSuffixWide;
}

}  // namespace plat
