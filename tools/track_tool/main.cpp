// track_tool: records a track from an NMEA capture through the real driver
// and position filter, dumps level files, and checks a track's consistency.
//
//   track_tool record --from-nmea CAPTURE DIR/NAME [--flush-interval SECONDS] [--sync-delay SECONDS]
//   track_tool dump DIR/NAME [--level N] [--json]
//   track_tool check DIR/NAME [--repair]
//
// record reads the capture as it comes ("-" is standard input, which may be
// a receiver feeding it live) and flushes the track every --flush-interval
// seconds (default 10), with the syncs behind, and at the end, as the program
// does while recording: a kill loses at most the fixes of the last interval.
// --sync-delay makes every sync of a level file that much slower (a slow
// card, for tests). dump and check only read the files. check compares every
// level with level 0, whatever the seal says (an opening trusts the sealed
// part, which a crash cannot touch, so a change made there in place from
// outside is found here); --repair then opens the track for recording, which
// cuts a torn level 0, rebuilds every level that differs and seals it, and
// checks it again: the exit status is that of the last check.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "base/text.h"
#include "gps/point.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "gps/storage/track_check.h"

#if __has_include("gps/receiver/position_filter.h") && __has_include("gps/receiver/nmea_capture.h")
#define TRACK_TOOL_RECORD 1
#include "gps/receiver/nmea.h"
#include "gps/receiver/nmea_capture.h"
#include "gps/receiver/position_filter.h"
#include "tools/arg_parser.h"
#endif

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: track_tool record --from-nmea CAPTURE DIR/NAME [--flush-interval SECONDS] [--sync-delay SECONDS]\n"
        "       track_tool dump DIR/NAME [--level N] [--json]\n"
        "       track_tool check DIR/NAME [--repair]\n");
    return 2;
}

#ifdef TRACK_TOOL_RECORD
// The application's GPS road: driver -> filter -> track.
class Recorder : public gps::Driver::Listener {
public:
    explicit Recorder(gps::Track& track) : track_(track) {}
    void on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) override {
        filter_.push(point);
        gps::GPSPoint p;
        while (filter_.pop(p)) {
            if (track_.append(p, false))
                ++appended;
            else
                ++failed;
        }
    }
    void on_state(gps::Driver*) override {}
    int appended = 0;
    int failed = 0;

private:
    gps::Track& track_;
    gps::PositionFilter filter_;
};
#endif

// A number of seconds in (0, 86400] (the delay may be 0).
bool seconds_option(const char* text, double& out, bool zero_allowed) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && (out > 0 || (zero_allowed && out == 0)) && out <= 86400;
}

int do_record(int argc, char** argv) {
    if (argc < 5 || argc % 2 == 0) return usage();
    if (std::strcmp(argv[2], "--from-nmea") != 0) return usage();
    double interval = 10.0, sync_delay = 0.0;
    if (!wrtool::ArgParser()
             .value("--flush-interval", [&](const char* v) { return seconds_option(v, interval, false); })
             .value("--sync-delay", [&](const char* v) { return seconds_option(v, sync_delay, true); })
             .parse(argc, argv, 5))
        return usage();
    if (sync_delay > 0)
        gps::AppendReadFile::set_sync_hook([sync_delay](int fd) {
            std::this_thread::sleep_for(std::chrono::duration<double>(sync_delay));
            return ::fdatasync(fd);
        });
#ifdef TRACK_TOOL_RECORD
    gps::CaptureReader reader(argv[3]);
    if (!reader.is_open()) {
        std::fprintf(stderr, "track_tool: can't read %s\n", argv[3]);
        return 1;
    }
    gps::Track track(liba::to_wide(argv[4]));
    if (!track.is_open() || !track.level(0)->ok()) {
        std::fprintf(stderr, "track_tool: can't open the track %s\n", argv[4]);
        return 1;
    }
    Recorder recorder(track);
    gps::DriverNMEA driver;
    driver.set_listener(&recorder);
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
    auto next_flush = clock::now() + period;
    bool flush_failed = false;
    std::string piece;
    for (;;) {
        // Wait for input no longer than the next flush is due.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_flush - clock::now()).count();
        pollfd p{reader.descriptor(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
        if (ready > 0) {
            if (!reader.next(piece)) break;
            gps::feed_chunks(driver, piece, 512);
        }
        if (clock::now() >= next_flush) {
            if (!track.flush_behind()) flush_failed = true;
            next_flush = clock::now() + period;
        }
    }
    driver.finish();
    if (reader.failed()) std::fprintf(stderr, "track_tool: read error in %s\n", argv[3]);
    if (!track.flush() || flush_failed || recorder.failed) {
        std::fprintf(stderr, "track_tool: %d points could not be written\n", recorder.failed);
        return 1;
    }
    std::printf("recorded %d points into %s\n", track.count(0), argv[4]);
    return reader.failed() ? 1 : 0;
#else
    (void)interval;
    (void)sync_delay;
    std::fprintf(stderr, "track_tool: recording is not available in this build\n");
    return 1;
#endif
}

int do_dump(int argc, char** argv) {
    if (argc < 3) return usage();
    int level = 0;
    bool json = false;
    if (!wrtool::ArgParser().integer("--level", level).flag("--json", json).parse(argc, argv, 3)) return usage();
    if (level < 0 || level >= gps::kTrackLevels) return usage();
    // Read the file as it lies: dumping never changes a track.
    std::string path = std::string(argv[2]) + "." + std::to_string(level);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "track_tool: can't read %s\n", path.c_str());
        return 1;
    }
    const int rs = gps::Track::record_size(level);
    unsigned char rec[32];
    for (long index = 0; in.read(reinterpret_cast<char*>(rec), rs); ++index) {
        if (level == 0) {
            gps::GPSPoint p;
            p.decode_record(rec);
            std::string time;
            p.date_time.to_text(time);
            if (json)
                std::printf(
                    "{\"index\":%ld,\"lat\":%.9f,\"lon\":%.9f,\"height\":%.2f,\"speed\":%.2f,\"course\":%.6f,"
                    "\"satellites\":%d,\"pdop\":%.2f,\"time\":\"%s\"}\n",
                    index, p.latitude, p.longitude, p.height, p.speed, p.course, p.n_satellites, p.pdop, time.c_str());
            else
                std::printf("%ld %.9f %.9f %.2f %.2f %.6f %d %.2f %s\n", index, p.latitude, p.longitude, p.height,
                            p.speed, p.course, p.n_satellites, p.pdop, time.c_str());
        } else {
            gps::LevelRecord r;
            r.decode(rec);
            double lat = r.latitude * gps::kRecordToAngle, lon = r.longitude * gps::kRecordToAngle;
            if (json)
                std::printf("{\"index\":%ld,\"lat\":%.9f,\"lon\":%.9f,\"point\":%d,\"parent\":%d}\n", index, lat, lon,
                            r.point_index, r.parent_index);
            else
                std::printf("%ld %.9f %.9f %d %d\n", index, lat, lon, r.point_index, r.parent_index);
        }
    }
    return 0;
}

int do_check(int argc, char** argv) {
    bool repair = false;
    if (argc < 3 || !wrtool::ArgParser().flag("--repair", repair).parse(argc, argv, 3)) return usage();
    gps::TrackCheck c = gps::check_track(argv[2]);
    std::printf("%s\n", c.summary().c_str());
    if (c.ok || !repair) return c.ok ? 0 : 1;
    // Levels 1..9 are made from level 0: without it there is nothing to
    // repair them from (and nothing is cut).
    std::FILE* level0 = std::fopen((std::string(argv[2]) + ".0").c_str(), "rb");
    if (!level0) {
        std::fprintf(stderr, "track_tool: no level 0 at %s to repair the track from\n", argv[2]);
        return 1;
    }
    std::fclose(level0);
    {
        gps::Track track(liba::to_wide(argv[2]));
        if (!track.check_levels_whole() || !track.flush())
            std::fprintf(stderr, "track_tool: the track %s could not be repaired\n", argv[2]);
    }
    c = gps::check_track(argv[2]);
    std::printf("after the repair: %s\n", c.summary().c_str());
    return c.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // What the library logs (refusals, damaged files) is shown to the user.
    gps::show_storage_log_on_stderr();
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "record") == 0) return do_record(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0) return do_dump(argc, argv);
    if (std::strcmp(argv[1], "check") == 0) return do_check(argc, argv);
    return usage();
}
