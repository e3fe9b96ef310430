/*
 * Filters the driver's position fixes before passing them to the group's listeners. While the
 * current track's storage is closed, the fixes stay in the filter; zero coordinates are dropped.
 */
#include "app/document/gps_group.h"

#include "app/document/document.h"
#include "app/document/track.h"

void ControlGPSGroupFilteredAndTrackLogging::on_position(gps::Driver* driver, const gps::GPSPoint& point,
                                                         const liba::DateTime& time) {
    if (!driver || driver->get_state() != gps::POSITION) return;
    filter_.push(point);
    const Track* track = document_.track();
    if (track && track->is_storage_closed()) return;
    gps::GPSPoint p;
    while (filter_.pop(p))
        if (p.latitude != 0.0 && p.longitude != 0.0) gps::ControlGroup::on_position(driver, p, time);
}
