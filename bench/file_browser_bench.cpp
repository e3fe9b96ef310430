// The skinned file browser on a folder of 10,000 files: reading and sorting
// the folder (ControlFiles::refresh), against a plain std::filesystem walk
// with the same case-insensitive sort as the baseline and against the
// listing of the system's file dialog (plat); and the first draw of
// the dialog on the staged default skin (construction, listing, one paint),
// headless on 240 x 320.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/file_browser/explorer_dialog.h"
#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/core/device.h"
#include "platform/core/window.h"
#include "platform/shell/file_list.h"
#include "platform/shell/shell.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"

namespace {

namespace fs = std::filesystem;

// 10,000 KMZ files and 20 folders, made once for the run and removed at its end.
const fs::path& big_folder() {
    struct Folder {
        fs::path d = fs::temp_directory_path() / "wr-bench-files";
        Folder() {
            std::error_code ec;
            fs::remove_all(d, ec);
            fs::create_directories(d);
            for (int i = 0; i < 20; ++i) fs::create_directories(d / ("folder" + std::to_string(i)));
            for (int i = 0; i < 10000; ++i) std::ofstream(d / ("track " + std::to_string(i * 7919 % 10007) + ".kmz"));
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(d, ec);
        }
    };
    static const Folder folder;
    return folder.d;
}

// The headless screen and the program's skin, started once.
skinner::Properties* headless_skin() {
    static std::unique_ptr<skinner::Properties> properties = [] {
        plat::DeviceProfile p;
        plat::parse_device_profile("pocketpc:240x320@96", p);
        plat::set_device_profile(p);
        skinner::reset_platform_cache();
        plat::headless::start();
        plat::shell_start();
        skinner::Point origin, size;
        skinner::get_work_area(origin, size, false);
        return std::make_unique<skinner::Properties>(
            liba::to_wide(std::string(WR_BINARY_DIR) + "/stage/skins/Default.skin"), skinner::get_screen_size(), size);
    }();
    return properties.get();
}

void BM_FileBrowserList10k(benchmark::State& state) {
    const std::wstring folder = liba::to_wide(big_folder().string());
    file_browser::FileExplorerDialog dialog(nullptr, headless_skin(), L"Open");
    dialog.files().add_extension(L"kmz");
    dialog.files().set_directory(folder);
    for (auto _ : state) {
        dialog.files().refresh();
        benchmark::DoNotOptimize(dialog.files().get_row_count());
    }
    state.SetItemsProcessed(state.iterations() * 10020);
}
BENCHMARK(BM_FileBrowserList10k)->Unit(benchmark::kMillisecond);

// The baseline: the names of the folder read and sorted without case.
void BM_PlainList10k(benchmark::State& state) {
    const fs::path& folder = big_folder();
    for (auto _ : state) {
        std::vector<std::pair<std::wstring, std::wstring>> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::wstring name = liba::to_wide(e.path().filename().string());
            std::wstring key = name;
            for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
            names.emplace_back(std::move(key), std::move(name));
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * 10020);
}
BENCHMARK(BM_PlainList10k)->Unit(benchmark::kMillisecond);

// The system's open dialog reading the same folder.
void BM_SystemDialogList10k(benchmark::State& state) {
    const std::string folder = big_folder().string();
    for (auto _ : state) {
        plat::shell_detail::FolderListing listing = plat::shell_detail::list_folder(folder, nullptr);
        benchmark::DoNotOptimize(listing.entries.data());
    }
    state.SetItemsProcessed(state.iterations() * 10020);
}
BENCHMARK(BM_SystemDialogList10k)->Unit(benchmark::kMillisecond);

void BM_FileBrowserFirstDraw10k(benchmark::State& state) {
    const std::wstring folder = liba::to_wide(big_folder().string());
    skinner::Properties* skin = headless_skin();
    for (auto _ : state) {
        file_browser::FileExplorerDialog dialog(nullptr, skin, L"Open");
        dialog.files().add_extension(L"kmz");
        dialog.files().set_directory(folder);
        dialog.invalidate_rect(skinner::Point{0, 0}, dialog.get_size());
        plat::update_window(dialog.get_window());
        benchmark::DoNotOptimize(dialog.files().get_row_count());
    }
}
BENCHMARK(BM_FileBrowserFirstDraw10k)->Unit(benchmark::kMillisecond);

// Scrolling: the selection one row down (the list scrolling with it) and the
// repaint, through the whole list and back to the top.
void BM_FileBrowserScrollStep10k(benchmark::State& state) {
    file_browser::FileExplorerDialog dialog(nullptr, headless_skin(), L"Open");
    dialog.files().add_extension(L"kmz");
    dialog.files().set_directory(liba::to_wide(big_folder().string()));
    for (auto _ : state) {
        if (!dialog.files().on_key_down(skinner::Down)) dialog.files().on_key_down(skinner::Home);
        plat::update_window(dialog.get_window());
    }
}
BENCHMARK(BM_FileBrowserScrollStep10k)->Unit(benchmark::kMicrosecond);

}  // namespace
