#pragma once
// Receiver captures (NMEA logs) and the JSON lines the tools print for what a
// driver reports: shared by nmea_dump, the tests and the benchmarks.
#include <string>
#include <vector>

#include "gps/nmea.h"

namespace gps {

// The bytes of a capture with its comment lines (those starting with "#")
// removed; every other byte, line endings included, stays as recorded.
// False when the file cannot be read.
bool load_nmea_capture(const std::string& path, std::string& out);
std::string strip_capture_comments(const std::string& bytes);
// The time field of an RMC or GGA line (where a new fix epoch shows), or ""
// for other lines: what paces a capture played back epoch by epoch.
std::string capture_epoch_time(const std::string& line);

// {"class":"FIX","time":"YYYY-MM-DDTHH:MM:SS.sssZ","lat":..,"lon":..,"height":..,
//  "speed":..,"course":..,"sats":..,"pdop":..} (course in degrees).
std::string fix_json(const GPSPoint& point);
// {"class":"SKY","satellites":[{"prn":..,"el":..,"az":..,"snr":..},...]}, the
// entries no sentence filled left out.
std::string sky_json(const std::vector<Satellite>& satellites);
// {"class":"STATE","state":N}
std::string state_json(DriverState state);

// A listener that collects those lines, in report order. A state call that
// does not change the state is a renewed satellite table.
class JsonReportListener : public Driver::Listener {
public:
    void on_position(Driver* driver, const GPSPoint& point, const liba::DateTime& time) override;
    void on_state(Driver* driver) override;

    std::vector<std::string> lines;

private:
    DriverState last_state_ = UNKNOWN;
    std::vector<Satellite> last_sky_;
};

// Feeds bytes to the driver in chunks of chunk_size, then finishes it.
void feed_in_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size);

}  // namespace gps
