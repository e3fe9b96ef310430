/*
 * Exports the four hooks unmangled and with default visibility; three only answer 0, and
 * Install_Exit hands the install folder to the plug-in choice.
 */
#include "setup/hooks.h"

#include <string>

#include "setup/plugin_choice.h"

#define SETUP_EXPORT __attribute__((visibility("default")))

extern "C" {

SETUP_EXPORT int Install_Init(void*, int, int, const wchar_t*) { return kInstallInitContinue; }

SETUP_EXPORT int Install_Exit(void*, const wchar_t* install_folder, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    // A null folder becomes an empty text, which changes nothing.
    setup::choose_map_plugin(install_folder ? std::wstring(install_folder) : std::wstring());
    return kInstallExitDone;
}

SETUP_EXPORT int Uninstall_Init(void*, const wchar_t*) { return kUninstallInitContinue; }

SETUP_EXPORT int Uninstall_Exit(void*) { return kUninstallExitDone; }
}
