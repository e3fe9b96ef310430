#pragma once
// What the window backend's shared module (libwrplat_sdl.so) hands to
// libwrplat. The module alone links SDL2, so a program that never opens a
// window loads neither SDL nor the audio, X11, Wayland and D-Bus libraries
// that come with it. libwrplat opens the module through the module loader the
// first time the SDL backend is asked for, and calls it through this table.
// Both sides are built together: kSdlModuleVersion changes with the table.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/sdl.h"

namespace plat::sdl {

inline constexpr int kSdlModuleVersion = 1;
// The module's file name, looked for beside libwrplat.
inline constexpr char kSdlModuleFile[] = "libwrplat_sdl.so";
// Its one exported entry point: extern "C" const ModuleApi* wrplat_sdl_module().
inline constexpr char kSdlModuleEntry[] = "wrplat_sdl_module";

struct ModuleApi {
    int version = kSdlModuleVersion;
    bool (*start)(const SdlOptions& options, std::string* error);
    void (*stop)();
    bool (*running)();
    int (*zoom)();
    void (*present)();
    bool (*read_window)(std::vector<uint32_t>& pixels, int& width, int& height);
    // The system clipboard, while SDL's video part is up (false otherwise).
    bool (*clipboard_ready)();
    bool (*clipboard_set)(const std::string& utf8);
    // False when the clipboard holds no text.
    bool (*clipboard_get)(std::string& utf8);
    void (*clipboard_clear)();
};

using ModuleEntry = const ModuleApi* (*)();

// The table of the module once loaded (nullptr before and when it cannot be
// loaded); used by the clipboard.
const ModuleApi* loaded_module();

}  // namespace plat::sdl
