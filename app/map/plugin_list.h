#pragma once
// The program's map plug-ins: entry 0 the empty plug-in and entry 1 the qzr
// plug-in of the plug-in folder (both made even when they cannot be used),
// then every other plug-in file found below that folder, in the order the
// folder walk reports them. At most one entry is current. The list is built
// once (discover) and lives as long as its owner, the main form; a plug-in
// is never unloaded.
//
// The choice at start falls back to the empty plug-in when the configured
// one cannot be used, and ends the program through the fatal report when
// the empty plug-in cannot be used either. Every entry's transformation
// tells the listener given here of each change of the map view.
#include <memory>
#include <string>
#include <vector>

#include "app/map/plugin_library.h"
#include "gps/point.h"

namespace map {

class PluginList {
public:
    static constexpr int kNone = 0;
    static constexpr int kQzr = 1;

    explicit PluginList(TransformationListener* listener);
    ~PluginList();
    PluginList(const PluginList&) = delete;
    PluginList& operator=(const PluginList&) = delete;

    // Builds the list from the plug-in folder: the two default plug-ins,
    // then every other regular plug-in file below it (sub-folders included;
    // a file with a default plug-in's name is skipped wherever it lies). No
    // entry is current afterwards.
    void discover(const std::wstring& folder);
    // Makes current the first usable entry whose path is setting (compared
    // as paths: macros expanded, case ignored); without one the empty
    // plug-in, said in the log. The fatal report when that cannot be used
    // either.
    void choose(const std::wstring& setting);
    // The current plug-in takes up its last state (for qzr the map the
    // registry names), then the view: the centre and angle of view, the
    // plug-in's scale step nearest to scale, on a map view of width x height.
    void restore(const gps::GPSPoint& view, double scale, int width, int height);

    // Runs menu item `item` of entry `index` (the current plug-in frees its
    // state first); the entry becomes current when it accepts and is
    // answered. Refused or cancelled, the plug-in current before takes up its
    // last state again in the view it had, and null is answered; so it is
    // for an index out of the list or an entry that cannot be used (nothing
    // is called then).
    PluginLibrary* run_menu_item(int index, int item, plat::Window owner);
    // Stores path as the qzr plug-in's map (store_map_path) and makes the
    // qzr plug-in current on it: the current plug-in frees its state first,
    // then qzr takes up its last state (it reads the map the registry names).
    // When the qzr plug-in cannot be used, only the path is stored and false
    // is answered.
    bool open_qzr_map(const std::wstring& path);

    PluginLibrary* current() const;
    int current_index() const { return current_; }
    // Forgets the current entry (at the owner's end).
    void clear_current() { current_ = -1; }
    const std::vector<std::unique_ptr<PluginLibrary>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    // Deletes the entries from the last to the first; none is current.
    void drop_entries();

    TransformationListener* listener_;
    std::vector<std::unique_ptr<PluginLibrary>> entries_;
    int current_ = -1;
};

}  // namespace map

// The map path for the qzr plug-in: the registry value it reads when it
// restores its state.
bool store_map_path(const std::wstring& path);
