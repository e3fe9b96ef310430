#pragma once
// What the qzr plug-in keeps between the host's calls: at most one loaded
// map, the canvas with the last picture of it, the view size, and the plain
// transformation used while no map is loaded. The twelve exported functions
// are thin calls into the one instance (entry_points.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/window.h"
#include "plugins/qzr/canvas.h"
#include "plugins/qzr/map.h"
#include "plugins/qzr/transformation.h"

namespace plat {
class Dc;
}

namespace qzr {

class PluginState {
public:
    PluginState();

    int menu_item_name(int index, wchar_t* buffer, int buffer_length) const;
    int menu_do_action(int index, plat::Window owner);
    int restore_last_state();
    int free_state();
    void map_draw(plat::Dc* dc);
    void bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2) const;
    int transformation_set(double longitude, double latitude, double scale, double angle, double width, double height);
    void transformation_get(double* longitude, double* latitude, double* scale, double* angle);
    int to_screen(double longitude, double latitude, double* x, double* y);
    int from_screen(double x, double y, double* longitude, double* latitude);
    double scale_step(double scale, int direction) const;

    // Opens and reads the map at path (UTF-8). A file that cannot be opened
    // changes nothing; one that cannot be read leaves no map at all. A map
    // read in full becomes the current one and its path is stored in the
    // registry value "path".
    bool just_load_map(const std::string& path);

    const CVMap* map() const { return current_map_.get(); }
    bool view_painted() const { return view_painted_; }
    const CVCanvas& canvas() const { return canvas_; }

private:
    std::unique_ptr<CVMap> current_map_;
    CVCanvas canvas_;
    int32_t view_width_ = 0, view_height_ = 0;
    bool view_painted_ = false;
    CVTransformation plain_;
};

// The plug-in's one state, made at the first call and never destroyed (the
// order of static destructors across shared objects at exit is not fixed).
PluginState& plugin_state();

}  // namespace qzr
