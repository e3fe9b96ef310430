#pragma once
// A program folder of its own for one test: %app_path%, %my_documents%, the
// registry and the runtime folder all inside a fresh temporary folder; and a
// driver whose state the test sets, to feed fixes into the Document's group.
#include <stdlib.h>

#include <string>
#include <vector>

#include "gps/receiver/nmea.h"
#include "tests/support/temp_dir.h"

namespace wrtest {

class AppFolder : public TempDir {
public:
    AppFolder() : TempDir("wr-doc") {
        use_as_environment();
        ::setenv("XDG_DOCUMENTS_DIR", file("docs").c_str(), 1);
    }
    std::string docs(const std::string& name) const { return file("docs/" + name); }
};

class StateDriver : public gps::Driver {
public:
    gps::DriverState state = gps::POSITION;
    gps::DriverState get_state() const override { return state; }
    uint64_t get_flags() const override { return 0; }
    gps::GPSPoint get_position() const override { return gps::GPSPoint(); }
    const std::vector<gps::Satellite>& get_satellites() const override { return sky_; }

private:
    std::vector<gps::Satellite> sky_;
};

// A plausible fix for the position filter: seconds after a fixed start,
// walking north-east slowly.
inline gps::GPSPoint walking_fix(int second, double lat = 50.84, double lon = 4.347) {
    gps::GPSPoint p(lon + second * 1e-5, lat + second * 1e-5);
    p.height = 100.0;
    p.n_satellites = 6;
    p.pdop = 1.2;
    p.speed = 1.4;
    p.course = 0.6;
    p.date_time.set_date(2024, 5, 1);
    p.date_time.set_time(10, second / 60, second % 60);
    return p;
}

}  // namespace wrtest
