#pragma once
// The GPS display controls where the program's skin places them: the map
// panel of the main form (GPS state, compass, scale bar, the way to the
// destination, the zoom and follow buttons over an empty white map). The main
// form's own classes are not built yet: this draws their skin section with
// the framework's and the GPS library's controls, fed with one fix. (The
// dashboard has a demo of its own: tools/dashboard_demo.)
#include <string>
#include <vector>

#include "gps/marks.h"
#include "gps/point.h"
#include "gps/receiver/nmea.h"
#include "skinner/core/properties.h"

namespace demo {

struct PanelInput {
    gps::Driver* driver = nullptr;  // the receiver: its state and satellites
    gps::GPSPoint fix;              // its last fix
    gps::GPSPoint destination;      // the destination mark's position (empty: none)
    int measure = 0;                // unit system
    double resolution = 10;         // map scale, metres per pixel
};

// Shows the main form with its map panel, runs it until the script closes it.
void run_map_panel(skinner::Properties* properties, const PanelInput& input);

}  // namespace demo
