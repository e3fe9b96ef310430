// doc_replay: the program's data layer from outside, with no window. Builds
// the Settings and the Document in a program folder, feeds a receiver
// capture through a real NMEA driver (no serial port) into the Document's
// listener group and position filter, and prints every fix that was
// accepted, as the main form would receive it (which stores it as the last
// position in settings_tmp.ini).
//
//   doc_replay --app-path DIR --nmea CAPTURE [--hz N] [--flush-interval S]
//              [--logging on] [--import FILE] [--export FILE.kmz] [--save]
//
//   --app-path DIR        the program folder (settings, track folders)
//   --nmea CAPTURE        the receiver capture ("#" lines left out)
//   --hz N                N fix epochs per second of wall time (default: as
//                         fast as it goes)
//   --flush-interval S    seconds of recording between two flushes of the
//                         track (default 10)
//   --logging on          track logging on (off otherwise, as after a start)
//   --import FILE         loads a KMZ archive or ".cvx" track as the current
//                         track first
//   --export FILE.kmz     exports the current track with its marks at the end
//   --save                writes settings.ini at the end
//
// Output: one line "fix N LAT LON HEIGHT" per accepted fix (flushed at once),
// then "accepted=N points=P" (P: the points of the current track).
// Marks go to %my_documents% (XDG_DOCUMENTS_DIR, else $HOME/Documents).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/document/document.h"
#include "app/document/track.h"
#include "base/text.h"
#include "gps/receiver/nmea_capture.h"
#include "gps/storage/storage_log.h"
#include "tools/arg_parser.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: doc_replay --app-path DIR --nmea CAPTURE [--hz N] [--flush-interval S] [--logging on]\n"
                 "                  [--import FILE] [--export FILE.kmz] [--save]\n");
    return 2;
}

struct Options {
    std::string app_path, nmea, import, export_path;
    double hz = 0.0;
    double flush_interval = Document::kDefaultFlushInterval;
    bool logging = false;
    bool save = false;
};

bool positive(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out > 0.0;
}

bool parse(int argc, char** argv, Options& o) {
    const bool read = wrtool::ArgParser()
                          .flag("--save", o.save)
                          .text("--app-path", o.app_path)
                          .text("--nmea", o.nmea)
                          .text("--import", o.import)
                          .text("--export", o.export_path)
                          .value("--logging",
                                 [&](const char* text) {
                                     const std::string v = text;
                                     if (v != "on" && v != "off") return false;
                                     o.logging = v == "on";
                                     return true;
                                 })
                          .value("--hz", [&](const char* v) { return positive(v, o.hz); })
                          .value("--flush-interval", [&](const char* v) { return positive(v, o.flush_interval); })
                          .parse(argc, argv);
    return read && !o.app_path.empty() && !o.nmea.empty();
}

// Stands for the main form: hears the accepted fixes, prints them and keeps
// the last one in the settings.
class Printer : public gps::Control {
public:
    Printer(Document& document) : gps::Control(&document.group()), document_(document) {}
    void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override {
        ++accepted;
        std::printf("fix %d %.9f %.9f %.3f\n", accepted, p.latitude, p.longitude, p.height);
        std::fflush(stdout);
        document_.settings().set_last_position(p);
    }
    int accepted = 0;

private:
    Document& document_;
};

// Hands the capture to the driver one fix epoch at a time, hz epochs a second.
void feed_paced(gps::DriverNMEA& driver, const std::string& bytes, double hz) {
    std::string last_epoch;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        const std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
        const std::string line = bytes.substr(pos, end - pos);
        pos = end;
        const std::string t = gps::capture_epoch_time(line);
        if (!t.empty() && t != last_epoch) {
            if (!last_epoch.empty()) std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / hz));
            last_epoch = t;
        }
        driver.receive(line.data(), static_cast<int32_t>(line.size()));
    }
    driver.finish();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    std::string bytes;
    if (!gps::load_nmea_capture(o.nmea, bytes)) {
        std::fprintf(stderr, "doc_replay: cannot read %s\n", o.nmea.c_str());
        return 1;
    }
    ::setenv("WAYRUNE_APP_PATH", o.app_path.c_str(), 1);
    gps::show_storage_log_on_stderr();

    Document document;
    document.set_flush_interval(o.flush_interval);
    if (!o.import.empty()) document.set_track(liba::to_wide(o.import), false);
    if (o.logging) document.set_track_logging(true);
    auto driver = std::make_unique<gps::DriverNMEA>(&document.group());
    gps::DriverNMEA* nmea = driver.get();
    document.set_driver(std::move(driver));
    int accepted = 0;
    {
        Printer printer(document);
        if (o.hz > 0.0)
            feed_paced(*nmea, bytes, o.hz);
        else
            gps::feed_in_chunks(*nmea, bytes, 512);
        accepted = printer.accepted;
    }
    int status = 0;
    if (!o.export_path.empty()) {
        if (document.track()->export_kmz(liba::to_wide(o.export_path))) {
            std::printf("exported %s\n", o.export_path.c_str());
        } else {
            std::fprintf(stderr, "doc_replay: export to %s failed\n", o.export_path.c_str());
            status = 1;
        }
    }
    if (o.save) document.settings().save();
    std::printf("accepted=%d points=%d\n", accepted, document.track()->storage()->count(0));
    return status;
}
