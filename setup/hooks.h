#pragma once
// The setup hooks: the four functions the installer calls while it installs
// or removes the program's package, with the installer's arguments (window
// handles as pointers, folders as wide texts, counts as 16-bit numbers).
// Only Install_Exit changes anything: it keeps the map plug-in build that fits
// the device (plugin_choice.h). Every hook answers 0, the installer's code for
// going on (the Init hooks) or for done (the Exit hooks).
#include <cstdint>

extern "C" {

enum SetupHookResult : int {
    kInstallInitContinue = 0,
    kInstallExitDone = 0,
    kUninstallInitContinue = 0,
    kUninstallExitDone = 0,
};

int Install_Init(void* parent, int first_call, int previously_installed, const wchar_t* install_folder);
int Install_Exit(void* parent, const wchar_t* install_folder, uint16_t failed_folders, uint16_t failed_files,
                 uint16_t failed_registry_keys, uint16_t failed_registry_values, uint16_t failed_shortcuts);
int Uninstall_Init(void* parent, const wchar_t* install_folder);
int Uninstall_Exit(void* parent);

// The driver binds the hooks by these types.
using InstallInitHook = int (*)(void*, int, int, const wchar_t*);
using InstallExitHook = int (*)(void*, const wchar_t*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
using UninstallInitHook = int (*)(void*, const wchar_t*);
using UninstallExitHook = int (*)(void*);
}
