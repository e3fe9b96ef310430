#pragma once
// Receiver captures (NMEA logs) and the JSON lines the tools print for what a
// driver reports: shared by nmea_dump, the tests and the benchmarks.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gps/receiver/nmea.h"

namespace gps {

// Leaves out the comment lines of a capture (those starting with "#") from
// bytes that arrive in pieces; every other byte, line endings included,
// stays as recorded. Keeps two flags, whatever the line lengths.
class CaptureCommentFilter {
public:
    // Appends the bytes of data that are not comments to out.
    void filter(const char* data, std::size_t n, std::string& out);

private:
    bool line_start_ = true;
    bool in_comment_ = false;
};

// Reads a capture front to back in pieces of at most kChunk bytes of the
// file, comments left out: memory stays bounded whatever the file holds.
class CaptureReader {
public:
    static constexpr std::size_t kChunk = 16384;

    // "-" reads standard input.
    explicit CaptureReader(const std::string& path);
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The descriptor, for a caller that waits for input with a time limit.
    int descriptor() const { return fd_; }
    // The next piece (possibly empty when it was all comment); false at the
    // end of the input or when a read failed (failed() tells).
    bool next(std::string& out);
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    bool own_ = false;
    bool failed_ = false;
    std::vector<char> buffer_;
    CaptureCommentFilter filter_;
};

// The whole capture in memory, comments left out, for small captures (tests,
// benchmarks); false when it cannot be read or holds more than max_bytes.
bool load_nmea_capture(const std::string& path, std::string& out, std::size_t max_bytes = 64u << 20);
std::string strip_capture_comments(const std::string& bytes);
// The time field of an RMC or GGA line (where a new fix epoch shows), or ""
// for other lines: what paces a capture played back epoch by epoch.
std::string capture_epoch_time(const std::string& line);

// {"class":"FIX","time":"YYYY-MM-DDTHH:MM:SS.sssZ","lat":..,"lon":..,"height":..,
//  "speed":..,"course":..,"sats":..,"pdop":..} (course in degrees).
std::string fix_json(const GPSPoint& point);
void append_fix_json(std::string& out, const GPSPoint& point);
// {"class":"SKY","satellites":[{"prn":..,"el":..,"az":..,"snr":..},...]}, the
// entries no sentence filled left out.
std::string sky_json(const std::vector<Satellite>& satellites);
void append_sky_json(std::string& out, const std::vector<Satellite>& satellites);
// {"class":"STATE","state":N}
std::string state_json(DriverState state);
void append_state_json(std::string& out, DriverState state);

// A listener that collects those lines, in report order (or hands each to a
// sink as it comes, or appends each with its "\n" to a string, keeping none). A state call that does not change the
// state is a renewed satellite table.
class JsonReportListener : public Driver::Listener {
public:
    JsonReportListener() = default;
    explicit JsonReportListener(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
    // The caller empties *out when it likes; it outlives the listener.
    explicit JsonReportListener(std::string* out) : out_(out) {}
    void on_position(Driver* driver, const GPSPoint& point, const liba::DateTime& time) override;
    void on_state(Driver* driver) override;
    bool wants_sentences() const override { return false; }

    std::vector<std::string> lines;

private:
    std::string& start_line();  // where the next line is written
    void end_line();            // hands the line on

    std::string line_;  // the line being built, reused
    std::function<void(const std::string&)> sink_;
    std::string* out_ = nullptr;
    DriverState last_state_ = UNKNOWN;
    std::vector<Satellite> last_sky_;
};

// Feeds bytes to the driver in chunks of chunk_size, then finishes it.
void feed_in_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size);
// Feeds bytes to the driver in chunks of chunk_size, without finishing it;
// after_each, when given, runs after every chunk (say, to write out what the
// listeners gathered).
void feed_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size,
                 const std::function<void()>& after_each = nullptr);

}  // namespace gps
