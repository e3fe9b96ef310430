/*
 * Turns NMEA capture files into driver input, and driver output into JSON lines. CaptureReader
 * reads a file or standard input in chunks and passes each through a CaptureCommentFilter, which
 * drops lines starting with '#' and keeps its line-start state across chunks. load_nmea_capture
 * gathers the whole filtered text up to a size limit. feed_chunks hands bytes to a DriverNMEA in
 * fixed-size pieces. JsonReportListener turns the driver's callbacks into FIX, STATE and SKY lines
 * written by LineWriter, which are appended to one string, passed to a sink or kept in lines.
 */
#include "gps/receiver/nmea_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace gps {

namespace {

// Compares elevation, azimuth and snr entry by entry; used is not compared, so a change only in
// used does not count as a new sky.
bool same_table(const std::vector<Satellite>& a, const std::vector<Satellite>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].elevation != b[i].elevation || a[i].azimuth != b[i].azimuth || a[i].snr != b[i].snr) return false;
    }
    return true;
}

}  // namespace

// Whether a line is a comment is decided at its first byte and kept in in_comment_ until its
// newline, even when the line spans several calls; a dropped line loses its newline too.
void CaptureCommentFilter::filter(const char* data, std::size_t n, std::string& out) {
    std::size_t pos = 0;
    while (pos < n) {
        if (line_start_) {
            // For "#x\n$GP...\n" the first line is dropped whole and the second is copied with its
            // newline.
            in_comment_ = data[pos] == '#';
            line_start_ = false;
        }
        const void* nl = std::memchr(data + pos, '\n', n - pos);
        // end is one past the newline, or n when the chunk ends mid-line; the rest of that line
        // arrives in the next call.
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
    // "-" reads standard input (descriptor 0), which own_ leaves false so it is never closed.
    if (path == "-") {
        fd_ = 0;
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // On a failed open fd_ stays negative, so next answers false at once.
    own_ = fd_ >= 0;
}

CaptureReader::~CaptureReader() {
    if (own_) ::close(fd_);
}

// False at end of input, when never opened, or after a read error (failed_ then stays set); a
// chunk made only of comment lines still answers true with an empty piece.
bool CaptureReader::next(std::string& out) {
    out.clear();
    out.reserve(buffer_.size());  // a piece never holds more than was read
    if (fd_ < 0 || failed_) return false;
    ssize_t r;
    do {
        r = ::read(fd_, buffer_.data(), buffer_.size());
    } while (r < 0 && errno == EINTR);
    if (r < 0) failed_ = true;
    if (r <= 0) return false;
    filter_.filter(buffer_.data(), static_cast<std::size_t>(r), out);
    return true;
}

// All or nothing: out is left unchanged when the file will not open, a read fails, or the text
// passes max_bytes; the limit is checked after each piece is added.
bool load_nmea_capture(const std::string& path, std::string& out, std::size_t max_bytes) {
    CaptureReader reader(path);
    if (!reader.is_open()) return false;
    std::string all, piece;
    while (reader.next(piece)) {
        all += piece;
        if (all.size() > max_bytes) return false;
    }
    if (reader.failed()) return false;
    out.swap(all);
    return true;
}

namespace {

// Writes a JSON line through a small buffer of its own, handed to the string
// in one piece when full and at the end: printf-style numbers without printf
// and no bounds check per byte (room is made before each part of the line).
class LineWriter {
public:
    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kMostFixed = 400;  // the widest double with 9 decimals fits

    explicit LineWriter(std::string& out) : out_(out) {}
    // Spilling here hands the rest of the line to out when the writer goes out of scope.
    ~LineWriter() { spill(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // At least n (<= kSize) bytes writable.
    void room(std::size_t n) {
        // A spill empties the buffer, so after room(n) the next n bytes fit; text, ch, integer,
        // padded and fixed do no check of their own.
        if (static_cast<std::size_t>(buffer_ + kSize - p_) < n) spill();
    }
    template <std::size_t N>
    void text(const char (&s)[N]) {
        std::memcpy(p_, s, N - 1);
        p_ += N - 1;
    }
    void ch(char c) { *p_++ = c; }
    // "%d"; at most 20 bytes.
    void integer(long long v) {
        // For 42, u is below 100 so no hundreds digit is written, then 4 and 2.
        if (v >= 0 && v < 1000) {
            // Through a local pointer: a store through p_ could change p_
            // itself as far as the compiler knows, so it would reload it.
            const unsigned u = static_cast<unsigned>(v);
            char* p = p_;
            if (u >= 100) *p++ = static_cast<char>('0' + u / 100);
            if (u >= 10) *p++ = static_cast<char>('0' + u / 10 % 10);
            *p++ = static_cast<char>('0' + u % 10);
            p_ = p;
            return;
        }
        p_ = std::to_chars(p_, p_ + 24, v).ptr;
    }
    // "%0<width>d", width 1..4; at most 12 bytes.
    void padded(int v, int width) {
        if (v < 0 || v >= 10000) {
            // Negative or five-digit values go through snprintf, which zero-pads to width as
            // printf does.
            p_ += std::snprintf(p_, 24, "%0*d", width, v);
            return;
        }
        // padded(7, 2): digits are "0007", at most 4 - 2 = 2 leading zeros are skipped, giving
        // "07"; padded(2024, 4) skips none.
        char digits[4] = {static_cast<char>('0' + v / 1000), static_cast<char>('0' + v / 100 % 10),
                          static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
        int skip = 0;
        while (skip < 4 - width && digits[skip] == '0') ++skip;
        std::memcpy(p_, digits + skip, static_cast<std::size_t>(4 - skip));
        p_ += 4 - skip;
    }
    // "%.<precision>f", precision 0..9; at most kMostFixed bytes.
    void fixed(double v, int precision) {
        if (std::isfinite(v) && fixed_fast(v, precision)) return;
        int n = std::snprintf(p_, kMostFixed, "%.*f", precision, v);
        // snprintf answers the length it wanted; the clamp keeps p_ within what was written, less
        // the terminator.
        p_ += std::clamp(n, 0, static_cast<int>(kMostFixed) - 1);
    }

private:
    // The common case in integer arithmetic: |v| scaled by 10^precision
    // stays below 2^43 and is off the exact product by at most half a unit
    // in its last place (a relative 2^-53); unless that leaves it within
    // reach of a tie (.5), rounding it gives the digits printf gives. False
    // (nothing written) otherwise: printf writes the rare rest.
    bool fixed_fast(double v, int precision) {
        static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        static constexpr uint64_t kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
        if (precision < 0 || precision > 9) return false;
        const double x = std::fabs(v) * kScale[precision];
        // 8e12 is below 2^43, so whole converts to uint64_t exactly.
        if (!(x < 8.0e12)) return false;
        const double whole = std::floor(x);
        const double part = x - whole;
        // fixed(1.25, 1): x is exactly 12.5, a tie, so printf decides; fixed(1.26, 1): x is about
        // 12.6, part is above 0.5, n = 13, written as "1.3".
        if (std::fabs(part - 0.5) <= x * 4.5e-16) return false;  // four times the error
        const uint64_t n = static_cast<uint64_t>(whole) + (part > 0.5 ? 1 : 0);
        // signbit keeps the minus sign for -0.0 and for negatives that round to zero, as printf
        // does.
        if (std::signbit(v)) *p_++ = '-';
        p_ = std::to_chars(p_, p_ + 24, n / kTen[precision]).ptr;
        if (precision == 0) return true;
        *p_++ = '.';
        uint64_t decimals = n % kTen[precision];
        // Decimals are written right to left so their leading zeros stay: n = 1005 with precision
        // 3 gives "1" and "005".
        for (int i = precision; i > 0; --i) {
            p_[i - 1] = static_cast<char>('0' + decimals % 10);
            decimals /= 10;
        }
        p_ += precision;
        return true;
    }

    void spill() {
        out_.append(buffer_, p_);
        p_ = buffer_;
    }

    std::string& out_;
    char buffer_[kSize];
    char* p_ = buffer_;
};

}  // namespace

void append_fix_json(std::string& out, const GPSPoint& p) {
    const liba::DateTime& t = p.date_time;
    LineWriter w(out);  // the whole line fits: six numbers and fewer than 200 other bytes
    static_assert(6 * LineWriter::kMostFixed + 200 < LineWriter::kSize);
    w.text("{\"class\":\"FIX\",\"time\":\"");
    w.padded(t.year(), 4);
    w.ch('-');
    w.padded(t.month(), 2);
    w.ch('-');
    w.padded(t.day(), 2);
    w.ch('T');
    w.padded(t.hour(), 2);
    w.ch(':');
    w.padded(t.minute(), 2);
    w.ch(':');
    w.padded(t.second(), 2);
    w.ch('.');
    w.padded(t.milliseconds(), 3);
    w.text("Z\",\"lat\":");
    w.fixed(p.latitude, 9);
    w.text(",\"lon\":");
    w.fixed(p.longitude, 9);
    w.text(",\"height\":");
    w.fixed(p.height, 3);
    w.text(",\"speed\":");
    w.fixed(p.speed, 3);
    w.text(",\"course\":");
    // course is held in radians; the factor is 180/pi, giving degrees.
    w.fixed(p.course * 57.29577951308232, 4);
    w.text(",\"sats\":");
    w.integer(p.n_satellites);
    w.text(",\"pdop\":");
    w.fixed(p.pdop, 2);
    w.ch('}');
}

std::string fix_json(const GPSPoint& point) {
    std::string out;
    append_fix_json(out, point);
    return out;
}

void append_sky_json(std::string& out, const std::vector<Satellite>& satellites) {
    LineWriter w(out);
    w.text("{\"class\":\"SKY\",\"satellites\":[");
    bool first = true;
    // The index is the PRN; entries with snr -1 were never filled and are left out, so the array
    // may be empty.
    for (std::size_t prn = 0; prn < satellites.size(); ++prn) {
        const Satellite& s = satellites[prn];
        if (s.snr == -1) continue;
        // 160 bytes covers the prefix and four integers of at most 20 bytes each.
        w.room(160);  // one entry
        if (first)
            w.text("{\"prn\":");
        else
            w.text(",{\"prn\":");
        w.integer(static_cast<long long>(prn));
        w.text(",\"el\":");
        w.integer(s.elevation);
        w.text(",\"az\":");
        w.integer(s.azimuth);
        w.text(",\"snr\":");
        w.integer(s.snr);
        w.ch('}');
        first = false;
    }
    w.room(8);
    w.text("]}");
}

std::string sky_json(const std::vector<Satellite>& satellites) {
    std::string out;
    append_sky_json(out, satellites);
    return out;
}

void append_state_json(std::string& out, DriverState state) {
    LineWriter w(out);
    w.text("{\"class\":\"STATE\",\"state\":");
    w.integer(static_cast<int>(state));
    w.ch('}');
}

std::string state_json(DriverState state) {
    std::string out;
    append_state_json(out, state);
    return out;
}

// With out_ set, every line is appended to that one string; otherwise line_ is cleared and reused
// for each line.
std::string& JsonReportListener::start_line() {
    if (out_) return *out_;
    line_.clear();
    return line_;
}

// A line goes to out_ followed by a newline, else to sink_ when one is set, else into lines.
void JsonReportListener::end_line() {
    if (out_)
        out_->push_back('\n');
    else if (sink_)
        sink_(line_);
    else
        lines.push_back(line_);
}

void JsonReportListener::on_position(Driver*, const GPSPoint& point, const liba::DateTime&) {
    append_fix_json(start_line(), point);
    end_line();
}

// A state change writes a STATE line, then a SKY line only if the table differs from the last one
// written; a call with no state change always writes SKY. last_sky_ holds a copy, so the
// comparison does not rely on the driver's table staying in place.
void JsonReportListener::on_state(Driver* driver) {
    DriverState state = driver->get_state();
    const std::vector<Satellite>& sky = driver->get_satellites();
    bool changed = state != last_state_;
    if (changed) {
        append_state_json(start_line(), state);
        end_line();
    }
    if (!changed || !same_table(sky, last_sky_)) {
        append_sky_json(start_line(), sky);
        end_line();
        last_sky_ = sky;
    }
    last_state_ = state;
}

// Answers the text between the first and second comma of an RMC or GGA sentence, or an empty
// string for any other line; "$GPRMC,123519,A,..." gives "123519".
std::string capture_epoch_time(const std::string& line) {
    if (line.size() < 7 || line[0] != '$') return "";
    const std::string type = line.substr(3, 3);
    if (type != "RMC" && type != "GGA") return "";
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return "";
    const std::size_t next = line.find(',', comma + 1);
    return line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
}

void feed_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size,
                 const std::function<void()>& after_each) {
    // A chunk size of zero would never advance pos, so 512 is used instead.
    if (chunk_size == 0) chunk_size = 512;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk_size) {
        std::size_t n = std::min(chunk_size, bytes.size() - pos);
        driver.receive(bytes.data() + pos, static_cast<int32_t>(n));
        // after_each runs once per chunk, after the driver has made every listener call for that
        // chunk.
        if (after_each) after_each();
    }
}

void feed_in_chunks(DriverNMEA& driver, const std::string& bytes, std::size_t chunk_size) {
    feed_chunks(driver, bytes, chunk_size);
    // finish reports the epoch still pending when the bytes run out.
    driver.finish();
}

}  // namespace gps
