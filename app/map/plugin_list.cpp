#include "app/map/plugin_list.h"

#include "base/fatal.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"

namespace map {

namespace {

std::wstring module_name(const wchar_t* stem) { return std::wstring(stem) + plat::kModuleSuffixWide; }

// Collects plug-in files below the plug-in folder: regular files only, so a
// link dropped there cannot load a library from elsewhere.
class PluginFinder : public os::Finder {
public:
    bool on_file(const std::wstring& path) override {
        if (os::is_regular_file(path, false)) files.push_back(path);
        return true;
    }
    std::vector<std::wstring> files;
};

}  // namespace

PluginList::PluginList(TransformationListener* listener) : listener_(listener) {}

PluginList::~PluginList() { drop_entries(); }

void PluginList::drop_entries() {
    current_ = -1;
    while (!entries_.empty()) entries_.pop_back();
}

PluginLibrary* PluginList::current() const {
    if (current_ < 0 || current_ >= static_cast<int>(entries_.size())) return nullptr;
    return entries_[static_cast<size_t>(current_)].get();
}

void PluginList::discover(const std::wstring& folder) {
    const std::wstring none_name = module_name(L"none"), qzr_name = module_name(L"qzr");
    PluginFinder finder;
    os::Finder::find(finder, liba::path_expanded(folder), L"*" + std::wstring(plat::kModuleSuffixWide), L"*", true);
    drop_entries();
    entries_.push_back(std::make_unique<PluginLibrary>(liba::path_join(folder, none_name), listener_));
    entries_.push_back(std::make_unique<PluginLibrary>(liba::path_join(folder, qzr_name), listener_));
    for (const std::wstring& path : finder.files) {
        const std::wstring name = liba::path_file_name(path);
        if (name == none_name || name == qzr_name) continue;
        liba::log_stream() << L"PLUGIN = '" << path << L"' ";
        entries_.push_back(std::make_unique<PluginLibrary>(path, listener_));
        liba::log_stream() << L" valid = '" << entries_.back()->is_valid() << L"'\n";
    }
}

void PluginList::choose(const std::wstring& setting) {
    current_ = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (liba::path_equal(entries_[i]->path(), setting) && entries_[i]->is_valid()) {
            current_ = static_cast<int>(i);
            return;
        }
    }
    liba::log_stream() << L"No map plugin has selected\n";
    // A configured plug-in that cannot be used must not end every later
    // start: the empty plug-in takes its place while it can.
    if (entries_.empty() || !entries_[kNone]->is_valid())
        liba::fatal_error(L"Formmain::find_map_plugins", L"No map plugin selected\n");
    liba::log_stream() << L"The map plugin '" << setting << L"' is not usable; the empty plugin '"
                       << entries_[kNone]->path() << L"' is used\n";
    current_ = kNone;
}

void PluginList::restore(const gps::GPSPoint& view, double scale, int width, int height) {
    PluginLibrary* p = current();
    if (!p) return;
    p->restore_last_state();
    Transformation& t = p->transformation;
    const double s = t.normalize_scale(scale);
    t.set(view.longitude, view.latitude, s, view.course, width, height);
    liba::log_stream() << L"PLUGIN scale before ='" << scale << L"' after ='" << s << L"' after2 = '" << t.scale()
                       << L"'\n";
}

PluginLibrary* PluginList::run_menu_item(int index, int item, plat::Window owner) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
    PluginLibrary* entry = entries_[static_cast<size_t>(index)].get();
    // A plug-in that cannot be used is never called (it offers no entries).
    if (!entry->is_valid()) return nullptr;
    liba::log_stream() << L"load new map menu ( " << index << L" " << item << L" )\n";
    PluginLibrary* previous = current();
    if (previous) previous->free_state();
    if (entry->do_menu_action(item, owner) != 0) {
        current_ = index;
        return entry;
    }
    if (previous) {
        // Refused or cancelled: the plug-in that was current takes up its
        // last state again (for qzr the map it had open), in the view it had.
        previous->restore_last_state();
        previous->transformation.reapply();
    }
    return nullptr;
}

bool PluginList::open_qzr_map(const std::wstring& path) {
    if (entries_.size() <= kQzr || !entries_[kQzr]->is_valid()) {
        store_map_path(path);
        return false;
    }
    if (PluginLibrary* p = current()) p->free_state();
    store_map_path(path);
    current_ = kQzr;
    entries_[kQzr]->restore_last_state();
    return true;
}

}  // namespace map

bool store_map_path(const std::wstring& path) {
    return liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, path);
}
