#pragma once
// The map panel ("panelMap" of the main form): the map control and what lies
// over it (zoom buttons, a follow button, the GPS state, the scale bar, a
// compass and the way to the destination mark). As a view of the Document it
// keeps the scale bar, the destination arrow and the follow button in step
// with the map view; as a GPS listener it turns the compass with each fix.
//
// The view size the plug-in is told is always the map control's own size
// (map_size()), for zooming as for everything else; the destination arrow
// takes half that size as the view's centre.
#include <string>

#include "app/document/document.h"
#include "app/map/control_map.h"
#include "gps/controls/gauges.h"
#include "gps/controls/state_controls.h"
#include "gps/receiver/control_group.h"
#include "skinner/controls/button.h"
#include "skinner/controls/panel.h"

namespace map {

class MapHost;

class PanelMap : public skinner::ControlPanel, public liba::Document<Document, Hint>::View, public gps::Control {
public:
    // Built in the main form's container from the skin section its
    // FormTemplate names; a view of the document and a listener of its GPS
    // group from here on.
    PanelMap(Document& document, MapHost* host, skinner::Container* owner, const std::wstring& name);
    ~PanelMap() override;

    // The map control's width and height: the size of the map view.
    skinner::Point map_size() const { return map_.get_size(); }

    // Zoom in or out one of the plug-in's steps; follow on or off.
    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void update(const Hint& hint) override;
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;

    ControlMap& map_control() { return map_; }
    skinner::ControlButton& zoom_in_button() { return zoom_in_; }
    skinner::ControlButton& zoom_out_button() { return zoom_out_; }
    skinner::ControlButton& follow_button() { return follow_; }
    gps::controls::ControlGPSState& gps_state() { return state_; }
    gps::controls::ControlMapScale& scale_bar() { return scale_; }
    gps::controls::ControlCompass& compass() { return compass_; }
    gps::controls::ControlDirection& direction() { return direction_; }

    static constexpr double kFirstResolution = 100.0;

private:
    PluginLibrary* plugin() const;
    void zoom(bool out);

    Document& document_;
    MapHost* host_;
    skinner::ControlButton zoom_in_;
    skinner::ControlButton zoom_out_;
    skinner::ControlButton follow_;
    gps::controls::ControlGPSState state_;
    gps::controls::ControlMapScale scale_;
    ControlMap map_;
    gps::controls::ControlCompass compass_;
    gps::controls::ControlDirection direction_;
};

}  // namespace map
