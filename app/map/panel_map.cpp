/*
 * PanelMap lays out the map control and its overlay controls in its own container and keeps them
 * in step with the current plug-in's transformation. The plug-in is asked of the host at every
 * use, and each method does nothing while there is none. Document hints refresh the scale bar, the
 * destination arrow, the follow button and the map drawing. Clicks on the zoom buttons and the
 * follow button change the transformation or the follow setting, and each GPS fix turns the
 * compass.
 */
#include "app/map/panel_map.h"

#include "app/map/map_host.h"
#include "app/map/plugin_library.h"
#include "skinner/core/screen.h"

namespace map {

PanelMap::PanelMap(Document& document, MapHost* host, skinner::Container* owner, const std::wstring& name)
    : skinner::ControlPanel(owner, name, skinner::kModeNormal), gps::Control(&document.group()), document_(document),
      host_(host), zoom_in_(get_container(), L"btnZoomIn", skinner::kModeNormal),
      zoom_out_(get_container(), L"btnZoomOut", skinner::kModeNormal),
      follow_(get_container(), L"follow", skinner::kModeNormal),
      state_(&document.group(), get_container(), L"stateGPS", skinner::kModeNormal),
      scale_(get_container(), L"scale", skinner::kModeNormal),
      map_(document, host, get_container(), L"map", skinner::kModeNormal),
      compass_(get_container(), L"compass", skinner::kModeNormal),
      direction_(get_container(), L"direction", skinner::kModeNormal) {
    // From here on update() receives the document's hints, including during the rest of this
    // constructor.
    document_.attach_view(this);
    const Settings& settings = document_.settings();
    // The follow button is shown only while follow is off, so its click always switches follow on;
    // update() re-reads the setting after each view change.
    follow_.set_visible(!settings.follow);
    follow_.set_want_focus(false);
    state_.set_want_focus(false);
    // The zoom buttons take focus only on a smartphone, while the map control always takes it, so
    // the arrow keys and Enter reach the map.
    const bool smartphone = skinner::is_smartphone();
    zoom_in_.set_want_focus(smartphone);
    zoom_out_.set_want_focus(smartphone);
    map_.set_want_focus(true);
    // The scale bar starts at kFirstResolution (100) until the first map, transformation or
    // direction hint gives it the plug-in's scale.
    scale_.set_resolution(kFirstResolution);
    // The bar speaks the user's units from the start, not only after the
    // next change of the measure setting.
    scale_.set_measure(settings.measure);
    update_rect();
}

PanelMap::~PanelMap() = default;

PluginLibrary* PanelMap::plugin() const { return host_ ? host_->current_plugin() : nullptr; }

void PanelMap::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
    if (sender == &zoom_in_ || sender == &zoom_out_) {
        zoom(sender == &zoom_out_);
    } else if (sender == &follow_) {
        Settings& settings = document_.settings();
        settings.set_follow(!settings.follow);
    } else {
        skinner::ControlPanel::on_click(sender, info);
    }
}

// Only the scale changes: centre and angle stay, and the size passed is the map control's own
// size.
void PanelMap::zoom(bool out) {
    PluginLibrary* p = plugin();
    if (!p) return;
    Transformation& t = p->transformation;
    const double scale = t.zoom(t.scale(), out);
    const skinner::Point size = map_size();
    t.set(t.longitude(), t.latitude(), scale, t.angle(), size.x, size.y);
}

void PanelMap::update(const Hint& hint) {
    PluginLibrary* p = plugin();
    if (!p) return;
    // The branches exclude each other, so a hint with a map, transformation or direction flag does
    // not also refresh the measure in the same call.
    if (hint.map || hint.transformation || hint.direction) {
        Transformation& t = p->transformation;
        scale_.set_resolution(t.scale());
        const skinner::Point size = map_size();
        // The view centre is half the map control's size; for example, a 240 by 300 control gives
        // (120, 150).
        direction_.update(skinner::Point{size.x / 2, size.y / 2}, document_.settings().get_direction().position, t);
        follow_.set_visible(!document_.settings().follow);
        map_.invalidate();
    } else if (hint.measure) {
        scale_.set_measure(document_.settings().measure);
    } else if (hint.marks || hint.track) {
        // A mark added or removed, a track loaded or unloaded: the map shows it.
        map_.invalidate();
    }
}

void PanelMap::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    if (PluginLibrary* p = plugin()) compass_.update(point, &p->transformation);
}

}  // namespace map
