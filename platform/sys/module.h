#pragma once
// Loading shared objects (the device's DLLs): plug-ins and helper libraries.
// A module is loaded with RTLD_NOW | RTLD_LOCAL, so its symbols never mix
// with the program's or another plug-in's, and it stays loaded until the
// process ends (unload_module exists for tools and tests).
#include <string>

namespace plat {

// A library of the device (a DLL) is a shared object here: the same stem
// with this suffix, in file names, defaults, masks and settings alike.
inline constexpr char kModuleSuffix[] = ".so";
inline constexpr wchar_t kModuleSuffixWide[] = L".so";

// A library path as stored for the device: one ending in ".dll" (any case)
// names the same stem with kModuleSuffix; any other path is returned as it is.
std::wstring native_module_path(const std::wstring& stored);

struct Module {
    void* handle = nullptr;
    explicit operator bool() const { return handle != nullptr; }
};

// Loads a module by path (UTF-8). On failure the result is empty and
// module_error() tells why.
Module load_module(const std::string& path);
// The address of an exported symbol, or nullptr.
void* module_symbol(Module m, const char* name);
void unload_module(Module& m);
// The reason of the last failure on this thread ("" when none).
std::string module_error();

// Looks a function of a module up into a pointer of its type; false (and a
// null pointer) when the module lacks it.
template <typename Function>
bool module_function(Module m, const char* name, Function*& out) {
    out = reinterpret_cast<Function*>(module_symbol(m, name));
    return out != nullptr;
}
// The same as a value: the function pointer type Fn, null when M lacks it.
template <typename Fn>
Fn module_function(Module m, const char* name) {
    return reinterpret_cast<Fn>(module_symbol(m, name));
}

// A system library opened at run time, once, at its first use: file is the
// name the dynamic loader knows it by, and bind fills a table of its
// functions (with module_function), true when all were found. The library
// stays loaded. Answers the table, or nullptr with the reason in why (the
// same on every later call).
template <typename Table>
const Table* open_library_once(const char* file, bool (*bind)(Module, Table&), std::string& why) {
    struct Opened {
        Table table;
        bool ok = false;
        std::string failure;
    };
    static const Opened* const opened = [file, bind] {
        auto* o = new Opened;  // kept for the process's life, as the library is
        Module m = load_module(file);
        o->ok = m && bind(m, o->table);
        if (!o->ok) o->failure = module_error();
        return o;
    }();
    why = opened->failure;
    return opened->ok ? &opened->table : nullptr;
}

}  // namespace plat
