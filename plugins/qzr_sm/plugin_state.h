#pragma once
// What the Smartphone build of the qzr plug-in keeps between the host's
// calls: at most one map, the projection, the view, and its own picture of the
// map. The twelve exported functions are thin calls into the one instance
// (entry_points.cpp).
//
// MapDraw paints the map into the picture only after the transformation was
// set again (or on the first MapDraw); every MapDraw then copies the picture
// to the device context it is given. No device context of the host is kept
// from one paint to the next.
#include <cstdint>
#include <string>

#include "platform/core/window.h"
#include "plugins/qzr_sm/map.h"
#include "plugins/qzr_sm/projection.h"

namespace plat {
class Bitmap;
class Dc;
}  // namespace plat

namespace qzr_sm {

class PluginState {
public:
    PluginState();
    ~PluginState();
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    int menu_item_name(int index, wchar_t* buffer, int buffer_length) const;
    int menu_do_action(int index, plat::Window owner);
    int restore_last_state();
    int free_state();
    void map_draw(plat::Dc* dc);
    void bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const;
    int transformation_set(double longitude, double latitude, double scale, double angle, double width, double height);
    void transformation_get(double* longitude, double* latitude, double* scale, double* angle) const;
    int to_screen(double longitude, double latitude, double* x, double* y) const;
    int from_screen(double x, double y, double* longitude, double* latitude) const;
    // The empty plug-in's scale steps.
    double scale_step(double scale, int direction) const;

    // Empties the map and reads the file at path (path macros allowed). A
    // map read in full stores its path in the registry value "path" and
    // answers 1; otherwise 0, with what was read before the failure kept. An
    // empty path answers 0 at once and keeps the current map.
    int load_map(const std::wstring& path);

    const CVMap& map() const { return map_; }
    const CVMapProjection& projection() const { return projection_; }
    const ViewRect& view_rect() const { return view_rect_; }
    bool repaint_pending() const { return repaint_pending_; }

private:
    // Makes the picture the size of the view (none for an empty view).
    void size_picture();

    CVMap map_;
    CVMapProjection projection_;
    ViewRect view_rect_;
    bool repaint_pending_ = true;
    plat::Bitmap* picture_ = nullptr;
    plat::Dc* picture_dc_ = nullptr;
};

// The plug-in's one state, made at the first call and never destroyed (the
// order of static destructors across shared objects at exit is not fixed).
PluginState& plugin_state();

// Runs the skinned file browser for a map file under the plug-in's own
// application object "FILEDIALOG" on "%app_path%/skins/dialog.skin": the
// chosen path, or empty when nothing was chosen, when the browser already
// runs, or when its skin cannot be loaded (the user is told).
std::wstring choose_map_file();

// The plug-in's log file: "qzr.txt" in the user's cache folder, written while
// the registry value "Log" is not 0.
std::wstring log_file_path();

}  // namespace qzr_sm
