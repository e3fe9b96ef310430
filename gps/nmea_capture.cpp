/*
 * Reads receiver captures with their comment lines dropped, and turns what a driver reports into
 * JSON lines. CaptureCommentFilter keeps its line state between calls, so a capture can be
 * filtered in pieces: CaptureReader reads a file, or standard input for "-", chunk by chunk
 * through one filter, and load_nmea_capture gathers the pieces under a size limit.
 * JsonReportListener formats fixes, states and satellite tables with fix_json, state_json and
 * sky_json. feed_chunks hands bytes to a DriverNMEA in pieces of a fixed size, and feed_in_chunks
 * then finishes the driver.
 */
#include "gps/nmea_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gps {

namespace {

// Compares only elevation, azimuth and snr, position by position.
bool same_table(const std::vector<Satellite>& a, const std::vector<Satellite>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].elevation != b[i].elevation || a[i].azimuth != b[i].azimuth || a[i].snr != b[i].snr) return false;
    }
    return true;
}

}  // namespace

void CaptureCommentFilter::filter(const char* data, std::size_t n, std::string& out) {
    std::size_t pos = 0;
    while (pos < n) {
        // A line is judged by its first byte, which may come in a later call than the newline
        // before it.
        if (line_start_) {
            in_comment_ = data[pos] == '#';
            line_start_ = false;
        }
        const void* nl = std::memchr(data + pos, '\n', n - pos);
        // end is one past the newline, or n when the line runs past this piece; in_comment_ then
        // carries over to the next call.
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1 : n;
        if (!in_comment_) out.append(data + pos, end - pos);
        if (nl) line_start_ = true;
        pos = end;
    }
}

std::string strip_capture_comments(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    CaptureCommentFilter().filter(bytes.data(), bytes.size(), out);
    return out;
}

CaptureReader::CaptureReader(const std::string& path) : buffer_(kChunk) {
    // Standard input, descriptor 0; own_ is not set here, so it is never closed.
    if (path == "-") {
        fd_ = 0;
        return;
    }
    // A failed open leaves fd_ negative, so next answers false at once.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    own_ = fd_ >= 0;
}

CaptureReader::~CaptureReader() {
    if (own_) ::close(fd_);
}

bool CaptureReader::next(std::string& out) {
    out.clear();
    if (fd_ < 0 || failed_) return false;
    ssize_t r;
    do {
        r = ::read(fd_, buffer_.data(), buffer_.size());
    } while (r < 0 && errno == EINTR);
    // Only a read error sets failed_; end of file just answers false, which load_nmea_capture
    // tells apart through failed().
    if (r < 0) failed_ = true;
    if (r <= 0) return false;
    filter_.filter(buffer_.data(), static_cast<std::size_t>(r), out);
    return true;
}

bool load_nmea_capture(const std::string& path, std::string& out, std::size_t max_bytes) {
    CaptureReader reader(path);
    if (!reader.is_open()) return false;
    std::string all, piece;
    while (reader.next(piece)) {
        all += piece;
        // Gives up as soon as the gathered bytes pass max_bytes, leaving out untouched.
        if (all.size() > max_bytes) return false;
    }
    if (reader.failed()) return false;
    out.swap(all);
    return true;
}

std::string fix_json(const GPSPoint& p) {
    const liba::DateTime& t = p.date_time;
    char buffer[400];
    // p.course is multiplied by 180/π, turning radians into the degrees the line carries.
    std::snprintf(buffer, sizeof buffer,
                  "{\"class\":\"FIX\",\"time\":\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\",\"lat\":%.9f,\"lon\":%.9f,"
                  "\"height\":%.3f,\"speed\":%.3f,\"course\":%.4f,\"sats\":%d,\"pdop\":%.2f}",
                  t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second(), t.milliseconds(), p.latitude,
                  p.longitude, p.height, p.speed, p.course * 57.29577951308232, static_cast<int>(p.n_satellites),
                  p.pdop);
    return buffer;
}

std::string sky_json(const std::vector<Satellite>& satellites) {
    std::string out = "{\"class\":\"SKY\",\"satellites\":[";
    bool first = true;
    // A satellite's position in the vector is printed as its prn; entries with snr -1 are skipped,
    // and first keeps commas only between printed entries.
    for (std::size_t prn = 0; prn < satellites.size(); ++prn) {
        const Satellite& s = satellites[prn];
        if (s.snr == -1) continue;
        char buffer[120];
        std::snprintf(buffer, sizeof buffer, "%s{\"prn\":%zu,\"el\":%d,\"az\":%d,\"snr\":%d}", first ? "" : ",", prn,
                      s.elevation, s.azimuth, s.snr);
        out += buffer;
        first = false;
    }
    out += "]}";
    return out;
}

std::string state_json(DriverState state) {
    return "{\"class\":\"STATE\",\"state\":" + std::to_string(static_cast<int>(state)) + "}";
}

void JsonReportListener::report(std::string line) {
    if (sink_)
        sink_(line);
    else
        lines.push_back(std::move(line));
}

void JsonReportListener::on_position(Driver*, const GPSPoint& point, const liba::DateTime&) { report(fix_json(point)); }

// A state change reports STATE, then SKY only if the table differs; an unchanged state is a
// renewed table and always reports SKY. last_sky_ is only updated when SKY is reported.
void JsonReportListener::on_state(Driver* driver) {
    DriverState state = driver->get_state();
    const std::vector<Satellite>& sky = driver->get_satellites();
    bool changed = state != last_state_;
    if (changed) report(state_json(state));
    if (!changed || !same_table(sky, last_sky_)) {
        report(sky_json(sky));
        last_sky_ = sky;
    }
    last_state_ = state;
}

std::string capture_epoch_time(const std::string& line) {
    // Fields are read at fixed places: "$", two talker letters, three type letters.
    // "$GPRMC,123519,A,..." gives "123519".
    if (line.size() < 7 || line[0] != '$') return "";
    const std::string type = line.substr(3, 3);
    if (type != "RMC" && type != "GGA") return "";
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return "";
    const std::size_t next = line.find(',', comma + 1);
    // With no second comma the rest of the line is the field.
    return line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
}

void feed_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size) {
    // A chunk size of 0 becomes 512; with 0 the loop would never advance.
    if (chunk_size == 0) chunk_size = 512;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk_size) {
        // The last piece may be shorter: 1000 bytes in 512-byte pieces give 512, then 488.
        std::size_t n = std::min(chunk_size, bytes.size() - pos);
        driver.receive(bytes.data() + pos, static_cast<int32_t>(n));
    }
}

void feed_in_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size) {
    // Finished only after every byte has been received.
    feed_chunks(driver, bytes, chunk_size);
    driver.finish();
}

}  // namespace gps
