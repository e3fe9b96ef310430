// wayrune-setup: installs the program folder as the device's installer does
// with the program's package, and removes it again.
//
//   wayrune-setup install|uninstall [--device pocketpc|smartphone]
//                 [--stage DIR] [--smartphone-plugin FILE] [--hooks FILE] DIR
//
// install copies the staged program folder into DIR, with both map plug-in
// builds in DIR/plugins/ as the package holds them (qzr.so and qzr_sm.so),
// and calls the setup hooks around the copy (Install_Init, Install_Exit),
// which keep the build that fits the device. uninstall calls Uninstall_Init,
// removes what the installation added (the list it left in DIR) and calls
// Uninstall_Exit. The device is the option's, else the kind of
// WAYRUNE_DEVICE, else a Pocket PC.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "setup/driver/manifest.h"
#include "setup/driver/payload.h"
#include "setup/hooks.h"
#include "util/utf.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

struct Request {
    std::string verb;
    std::string device;
    std::string stage = WR_SETUP_STAGE_DIR;
    std::string smartphone_plugin = WR_SETUP_SMARTPHONE_PLUGIN;
    std::string hooks;
    std::string folder;
};

struct Hooks {
    void* library = nullptr;
    InstallInitHook install_init = nullptr;
    InstallExitHook install_exit = nullptr;
    UninstallInitHook uninstall_init = nullptr;
    UninstallExitHook uninstall_exit = nullptr;
};

int usage(const char* why) {
    if (why) std::fprintf(stderr, "wayrune-setup: %s\n", why);
    std::fprintf(stderr,
                 "usage: wayrune-setup install|uninstall [--device pocketpc|smartphone] [--stage DIR]\n"
                 "                     [--smartphone-plugin FILE] [--hooks FILE] DIR\n");
    return kUsage;
}

bool parse(int argc, char** argv, Request& r, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string* value = a == "--device"              ? &r.device
                             : a == "--stage"             ? &r.stage
                             : a == "--smartphone-plugin" ? &r.smartphone_plugin
                             : a == "--hooks"             ? &r.hooks
                                                          : nullptr;
        if (value) {
            if (i + 1 >= argc) {
                why = a + " needs a value";
                return false;
            }
            *value = argv[++i];
        } else if (r.verb.empty()) {
            r.verb = a;
        } else if (r.folder.empty()) {
            r.folder = a;
        } else {
            why = "one folder only: " + a;
            return false;
        }
    }
    if (r.verb != "install" && r.verb != "uninstall") {
        why = "install or uninstall?";
        return false;
    }
    if (r.folder.empty()) {
        why = "no install folder";
        return false;
    }
    return true;
}

// The device kind from the option or the environment.
bool apply_device(const std::string& option, std::string& why) {
    plat::DeviceProfile profile;
    if (option.empty()) {
        const char* env = std::getenv("WAYRUNE_DEVICE");
        if (env && *env && !plat::parse_device_profile(env, profile, &why)) return false;
    } else if (option == "smartphone") {
        profile.kind = plat::DeviceKind::smartphone;
    } else if (option != "pocketpc") {
        why = "--device takes pocketpc or smartphone";
        return false;
    }
    plat::set_device_profile(profile);
    return true;
}

std::string beside_this_program(const std::string& name) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

bool bind_hooks(const std::string& path, Hooks& h, std::string& why) {
    h.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h.library) {
        const char* e = dlerror();
        why = "can't load the setup hooks: " + std::string(e ? e : path);
        return false;
    }
    h.install_init = reinterpret_cast<InstallInitHook>(dlsym(h.library, "Install_Init"));
    h.install_exit = reinterpret_cast<InstallExitHook>(dlsym(h.library, "Install_Exit"));
    h.uninstall_init = reinterpret_cast<UninstallInitHook>(dlsym(h.library, "Uninstall_Init"));
    h.uninstall_exit = reinterpret_cast<UninstallExitHook>(dlsym(h.library, "Uninstall_Exit"));
    if (h.install_init && h.install_exit && h.uninstall_init && h.uninstall_exit) return true;
    why = path + " lacks one of the four setup hooks";
    return false;
}

void print_errors(const setup::FileWork& work) {
    for (const std::string& e : work.errors) std::fprintf(stderr, "wayrune-setup: %s\n", e.c_str());
}

// Whether path is folder or lies inside it, compared name by name (both
// absolute, with links and dots resolved): "stage/..foo" lies inside
// "stage", "stage2" does not.
bool lies_within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const fs::path& name : folder) {
        if (name.empty()) continue;  // a trailing separator
        while (p != path.end() && p->empty()) ++p;
        if (p == path.end() || *p != name) return false;
        ++p;
    }
    return true;
}

bool refuse_inside_stage(const fs::path& folder, const fs::path& stage) {
    if (!lies_within(folder, stage)) return false;
    std::fprintf(stderr, "wayrune-setup: the install folder %s lies inside the staged folder %s\n", folder.c_str(),
                 stage.c_str());
    return true;
}

int install(const Request& r, const Hooks& hooks, const std::string& folder) {
    std::error_code ec;
    const fs::path stage = fs::canonical(r.stage, ec);
    if (ec || !fs::is_directory(stage)) {
        std::fprintf(stderr, "wayrune-setup: no staged program folder %s\n", r.stage.c_str());
        return kFailed;
    }
    // Checked before anything is made: the folder as it will be, through the
    // links and dots of the part that exists already.
    const fs::path planned = fs::weakly_canonical(folder, ec);
    if (ec) {
        std::fprintf(stderr, "wayrune-setup: can't resolve the install folder %s\n", folder.c_str());
        return kFailed;
    }
    if (refuse_inside_stage(planned, stage)) return kFailed;
    fs::create_directories(folder, ec);
    const fs::path target = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(target)) {
        std::fprintf(stderr, "wayrune-setup: can't make the install folder %s\n", folder.c_str());
        return kFailed;
    }
    // Again for the folder made, should a link have appeared on the way.
    if (refuse_inside_stage(target, stage)) return kFailed;
    const std::wstring wide = util::wide_from_utf8(target.string());
    setup::Manifest added;
    std::string why;
    const bool previously = setup::read_manifest(target.string(), added, &why);
    if (hooks.install_init(nullptr, 1, previously ? 1 : 0, wide.c_str()) != kInstallInitContinue) {
        std::fprintf(stderr, "wayrune-setup: the setup hooks stopped the installation\n");
        return kFailed;
    }
    std::vector<std::pair<std::string, std::string>> extras;
    if (fs::is_regular_file(r.smartphone_plugin, ec))
        extras.emplace_back(r.smartphone_plugin, "plugins/qzr_sm.so");
    else
        std::fprintf(stderr, "wayrune-setup: no Smartphone build at %s; the package holds the Pocket PC build only\n",
                     r.smartphone_plugin.c_str());
    setup::FileWork work;
    setup::copy_payload(stage.string(), target.string(), extras, added, work);
    if (!setup::write_manifest(target.string(), added, &why)) work.errors.push_back(why);
    hooks.install_exit(nullptr, wide.c_str(), work.failed_folders, work.failed_files, 0, 0, 0);
    print_errors(work);
    return work.errors.empty() ? 0 : kFailed;
}

int uninstall(const Hooks& hooks, const std::string& folder) {
    std::error_code ec;
    const fs::path target = fs::canonical(folder, ec);
    setup::Manifest installed;
    std::string why;
    if (ec || !setup::read_manifest(target.string(), installed, &why)) {
        std::fprintf(stderr, "wayrune-setup: nothing installed in %s (%s)\n", folder.c_str(),
                     ec ? ec.message().c_str() : why.c_str());
        return kFailed;
    }
    const std::wstring wide = util::wide_from_utf8(target.string());
    if (hooks.uninstall_init(nullptr, wide.c_str()) != kUninstallInitContinue) {
        std::fprintf(stderr, "wayrune-setup: the setup hooks stopped the removal\n");
        return kFailed;
    }
    setup::FileWork work;
    // The list goes first among the files, so a second removal finds nothing to do.
    installed.files.insert(installed.files.begin(), setup::kManifestName);
    setup::remove_installed(target.string(), installed, work);
    hooks.uninstall_exit(nullptr);
    print_errors(work);
    return work.errors.empty() ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Request r;
    std::string why;
    if (!parse(argc, argv, r, why)) return usage(why.c_str());
    if (!apply_device(r.device, why)) return usage(why.c_str());
    if (r.hooks.empty()) r.hooks = beside_this_program("setup.so");
    Hooks hooks;
    if (!bind_hooks(r.hooks, hooks, why)) {
        std::fprintf(stderr, "wayrune-setup: %s\n", why.c_str());
        return kFailed;
    }
    std::error_code ec;
    const std::string folder = fs::absolute(r.folder, ec).string();
    return r.verb == "install" ? install(r, hooks, folder) : uninstall(hooks, folder);
}
