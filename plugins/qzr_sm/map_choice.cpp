// The map choice of the plug-in's menu item: the skinned file browser on the
// dialog skin, run under an application object of the plug-in's own (its
// own copy of the base library), so that its single-instance lock, window
// class and channel are named apart from the program's.
#include "app/file_browser/explorer_dialog.h"
#include "base/application.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/text.h"
#include "platform/core/window.h"
#include "platform/shell/msgbox.h"
#include "plugins/abi/plugin_abi.h"
#include "plugins/qzr_sm/plugin_state.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace qzr_sm {

namespace {

constexpr wchar_t kApplicationName[] = L"FILEDIALOG";
constexpr wchar_t kDialogSkin[] = L"%app_path%/skins/dialog.skin";

// Where the browser opens: the folder of the last map when it still exists,
// else the user's documents.
void start_folder(file_browser::FileExplorerDialog& dialog) {
    std::wstring last;
    liba::reg_read_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, last);
    if (!last.empty() && os::FileInfo(liba::path_directory(last)).is_directory()) {
        dialog.files().select_path(last, true);
        return;
    }
    dialog.files().set_directory(liba::path_expanded(L"%my_documents%"));
}

}  // namespace

std::wstring choose_map_file() {
    os::Application application(nullptr);
    if (application.show_running_instance_open_bracket(L"", kApplicationName)) return std::wstring();
    std::wstring path;
    {
        skinner::Properties properties(kDialogSkin, skinner::get_screen_size(), skinner::Point{0, 0});
        application.show_running_instance_close_bracket();
        const std::string& invalid = properties.impl().invalid_reason();
        if (!invalid.empty()) {
            // Without its skin the browser has no forms to show.
            liba::log_stream() << L"qzr_sm: cannot load the file browser's skin '" << liba::path_expanded(kDialogSkin)
                               << L"': " << liba::to_wide(invalid) << L"\n";
            plat::message_box(plat::Window{},
                              L"The file browser cannot be shown: its skin " + liba::path_expanded(kDialogSkin) +
                                  L" is missing or damaged.",
                              L"Load QZR");
            return std::wstring();
        }
        file_browser::FileExplorerDialog dialog(nullptr, &properties, L"Load QZR");
        dialog.files().add_extension(L"qzr");
        start_folder(dialog);
        path = dialog.run();
    }
    return path;
}

int PluginState::menu_do_action(int, plat::Window) {
    const std::wstring path = choose_map_file();
    return path.empty() ? 0 : load_map(path);
}

}  // namespace qzr_sm
