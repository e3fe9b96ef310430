/*
 * Keeps only the map plug-in build that fits the device once installation ends. It builds both
 * plug-in paths inside the install folder, checks the Smartphone build once, then on a Smartphone
 * renames it over the Pocket PC build and elsewhere deletes it. Every failure goes through report;
 * nothing is returned to the caller.
 */
#include "setup/plugin_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "skinner/core/screen.h"
#include "util/utf.h"

namespace setup {
namespace {

// Writes to the log as wide text and to standard error converted to UTF-8.
void report(const std::wstring& text) {
    liba::log_stream() << L"setup: " << text << L"\n";
    std::fprintf(stderr, "setup: %s\n", util::utf8_from_wide(text).c_str());
}

// The C library's message for an errno value, widened for the reports.
std::wstring reason(int error) { return util::wide_from_utf8(std::strerror(error)); }

}  // namespace

void choose_map_plugin(const std::wstring& install_folder) {
    if (install_folder.empty()) {
        report(L"choose_map_plugin: no install folder, nothing changed");
        return;
    }
    const std::wstring pocket = liba::path_join(install_folder, kPocketPlugin);
    const std::wstring smartphone = liba::path_join(install_folder, kSmartphonePlugin);
    // Looked up once before the branch; both branches use this record.
    const os::FileInfo record(smartphone);
    if (skinner::is_smartphone()) {
        // A missing file, or a folder under that name, leaves the Pocket PC build untouched.
        if (!record.exists() || record.is_directory()) {
            report(L"choose_map_plugin: no Smartphone build '" + smartphone + L"', the Pocket PC build stays");
            return;
        }
        // rename replaces the target in one step: there is always a qzr.so.
        const std::string from = liba::path_expanded_narrow(smartphone);
        const std::string to = liba::path_expanded_narrow(pocket);
        if (std::rename(from.c_str(), to.c_str()) != 0)
            report(L"choose_map_plugin: can't move '" + smartphone + L"' to '" + pocket + L"': " + reason(errno));
        return;
    }
    if (!record.exists()) return;  // a package without the Smartphone build: nothing to remove
    if (!os::delete_file(smartphone))
        report(L"choose_map_plugin: can't delete '" + smartphone + L"': " + reason(errno));
}

}  // namespace setup
