#pragma once
// The GPS display controls where the program's skins place them: the map
// panel of the main form (GPS state, compass, scale bar, the way to the
// destination, the zoom and follow buttons over an empty white map) and the
// dashboard with its three slots, each showing a gadget from the gadget skins
// (speedometer, direction, clock, sky view, compass). The main form's own
// classes are not built yet: this draws their skin sections with the
// framework's and the GPS library's controls, fed with one fix.
#include <string>
#include <vector>

#include "gps/marks.h"
#include "gps/nmea.h"
#include "gps/point.h"
#include "skinner/core/properties.h"

namespace demo {

struct PanelInput {
    std::wstring skin_folder;       // holds Gadgets.skin and GadgetsBig.skin
    std::wstring language;          // the language file, or empty
    gps::Driver* driver = nullptr;  // the receiver: its state and satellites
    gps::GPSPoint fix;              // its last fix
    gps::GPSPoint destination;      // the destination mark's position (empty: none)
    std::wstring destination_name;
    gps::IconId destination_icon;
    int measure = 0;         // unit system
    double resolution = 10;  // map scale, metres per pixel
    // The gadget sections of the slots: top, lower left, lower right.
    std::wstring gadgets[3] = {L"GadgetTopSpeedometer", L"GadgetWatch", L"GadgetSky"};
};

// Shows the main form with its map panel, runs it until the script closes it.
void run_map_panel(skinner::Properties* properties, const PanelInput& input);
// Shows the main form with its dashboard, runs it until the script closes it.
void run_dashboard(skinner::Properties* properties, const PanelInput& input);

}  // namespace demo
