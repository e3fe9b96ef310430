#include "gps/receiver/nmea.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/text.h"
#include "gps/angles.h"

namespace gps {

namespace {

constexpr double kKnotToMps = 0.5144444444444445;
constexpr double kMinuteToDegree = 0.016666666666666666;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(const char* b, const char* e) {
    for (const char* p = b; p < e; ++p)
        if (!is_digit(*p)) return false;
    return b < e;
}

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// The number parsers of base/text.h with a shortcut for what receivers send:
// a field of nothing but up to nine digits (integers), or digits and one
// point (reals). The shortcut does the same arithmetic, so the values are the
// same to the last bit; anything else (signs, blanks, exponents) goes the
// long way.
bool parse_int(int& out, const char* b, const char* e) {
    if (e - b >= 1 && e - b <= 9) {
        int value = 0;
        const char* p = b;
        while (p < e && is_digit(*p)) value = value * 10 + (*p++ - '0');
        if (p == e) {
            out = value;
            return true;
        }
    }
    return liba::parse_int_narrow(out, b, e) != nullptr;
}

const char* parse_double(double& out, const char* b, const char* e) {
    const char* p = b;
    double value = 0.0;
    while (p < e && is_digit(*p)) value = value * 10.0 + static_cast<double>(*p++ - '0');
    bool any_digit = p > b;
    if (p < e && *p == '.') {
        ++p;
        double scale = 0.1;
        while (p < e && is_digit(*p)) {
            value += static_cast<double>(*p++ - '0') * scale;
            scale *= 0.1;
            any_digit = true;
        }
    }
    if (any_digit && p == e) {
        out = value;
        return p;
    }
    return liba::parse_double_narrow(out, b, e);
}

// The first comma in [p, end), or end. Fields are short: eight bytes are
// tested at a time without a call (a word's zero bytes after XOR with commas;
// the lowest flag marks the first comma exactly).
const char* find_comma(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kCommas = 0x2C2C2C2C2C2C2C2Cull, kOnes = 0x0101010101010101ull,
                           kHighs = 0x8080808080808080ull;
        for (; end - p >= 8; p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const uint64_t x = w ^ kCommas;
            const uint64_t zero = (x - kOnes) & ~x & kHighs;
            if (zero != 0) return p + (std::countr_zero(zero) >> 3);
        }
    }
    while (p < end && *p != ',') ++p;
    return p;
}

// Walks the comma-separated fields of one sentence. A field ends at the next
// comma or at the end of the text; a field that would start beyond the end
// fails, so a sentence with too few fields is refused.
class Fields {
public:
    Fields(const char* text, int32_t length) : p_(text), end_(text + length) {}

    bool next(const char*& b, const char*& e) {
        if (p_ > end_) return false;
        b = p_;
        e = find_comma(p_, end_);
        p_ = e + 1;
        return true;
    }
    // True when the last field read ended at the end of the text.
    bool done() const { return p_ > end_; }
    // True when exactly one field (no further comma) remains.
    bool one_left() {
        if (p_ > end_) return false;
        if (!looked_) {
            last_comma_ = static_cast<const char*>(::memrchr(p_, ',', static_cast<std::size_t>(end_ - p_)));
            looked_ = true;
        }
        return last_comma_ == nullptr || last_comma_ < p_;
    }

    bool address(const char* type) {
        const char *b, *e;
        return next(b, e) && e - b == 6 && b[0] == '$' && std::memcmp(b + 3, type, 3) == 0;
    }
    // Empty: unchanged; one byte: that byte; longer: failure.
    bool character(char& out) {
        const char *b, *e;
        if (!next(b, e) || e - b > 1) return false;
        if (e - b == 1) out = *b;
        return true;
    }
    // Empty: unchanged; otherwise the number at the start of the field
    // (bytes after it are ignored).
    bool integer(int32_t& out) { return number(out, parse_int); }
    bool real(double& out) {
        return number(out, [](double& v, const char* b, const char* e) {
            return parse_double(v, b, e) != nullptr && std::isfinite(v);
        });
    }
    template <class T, class Parse>
    bool number(T& out, Parse parse) {
        const char *b, *e;
        if (!next(b, e)) return false;
        if (b == e) return true;
        std::conditional_t<std::is_same_v<T, double>, double, int> v;
        if (!parse(v, b, e)) return false;
        out = v;
        return true;
    }
    // hhmmss[.sss]: hours 0-23, minutes 0-59, seconds [0, 60).
    bool time(int& hour, int& minute, double& seconds) {
        const char *b, *e;
        if (!next(b, e) || e - b < 6 || !all_digits(b, b + 6)) return false;
        int h = two_digits(b), m = two_digits(b + 2);
        double s;
        if (h > 23 || m > 59) return false;
        if (parse_double(s, b + 4, e) != e || !(s >= 0.0 && s < 60.0)) return false;
        hour = h;
        minute = m;
        // Whole milliseconds, nudged half a millisecond up so that the
        // calendar's truncation keeps them (20.70 must not become 20.699).
        seconds = (std::floor(s * 1000.0 + 0.5) + 0.5) / 1000.0;
        if (seconds >= 60.0) seconds = 59.9995;
        return true;
    }
    // ddmmyy: day 1-31, month 1-12, year + 2000 (the calendar checks the day).
    bool date(int& year, int& month, int& day) {
        const char *b, *e;
        if (!next(b, e) || e - b != 6 || !all_digits(b, e)) return false;
        int d = two_digits(b), m = two_digits(b + 2), y = two_digits(b + 4);
        if (d < 1 || d > 31 || m < 1 || m > 12) return false;
        day = d;
        month = m;
        year = 2000 + y;
        return true;
    }
    // (d)ddmm.mmmm with any number of decimals: degrees within max_degrees,
    // minutes in [0, 60). Empty: unchanged.
    bool coordinate(double& out, int max_degrees) {
        const char *b, *e;
        if (!next(b, e)) return false;
        if (b == e) return true;
        if (e - b > 32) return false;
        const char* dot = static_cast<const char*>(std::memchr(b, '.', static_cast<std::size_t>(e - b)));
        if (dot == nullptr || dot - b < 3 || !all_digits(b, dot)) return false;
        if (dot + 1 < e && !all_digits(dot + 1, e)) return false;
        int degrees = 0;
        for (const char* p = b; p < dot - 2; ++p) {
            degrees = degrees * 10 + (*p - '0');
            if (degrees > max_degrees) return false;
        }
        double minutes;
        if (parse_double(minutes, dot - 2, e) == nullptr || !(minutes >= 0.0 && minutes < 60.0)) return false;
        double value = minutes * kMinuteToDegree + degrees;
        if (value > max_degrees) return false;
        out = value;
        return true;
    }
    // lat, N|S, lon, E|W. Negated unless the letter is exactly N / E.
    bool position(double& latitude, double& longitude) {
        double lat = 0.0, lon = 0.0;
        char ns = 0, ew = 0;
        if (!coordinate(lat, 90) || !character(ns) || !coordinate(lon, 180) || !character(ew)) return false;
        latitude = ns == 'N' ? lat : -lat;
        longitude = ew == 'E' ? lon : -lon;
        return true;
    }

private:
    const char* p_;
    const char* end_;
    const char* last_comma_ = nullptr;  // the text's last comma (null: none), found on first need
    bool looked_ = false;
};

// XOR of n bytes, eight at a time.
unsigned xor_bytes(const char* p, std::size_t n) {
    uint64_t word = 0;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        word ^= w;
    }
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    unsigned x = static_cast<unsigned>(word & 0xFF);
    for (; n > 0; --n) x ^= static_cast<unsigned char>(*p++);
    return x;
}

}  // namespace

bool CSRMC::parse(const char* text, int32_t length) {
    Fields f(text, length);
    int hour = 0, minute = 0, year = 0, month = 0, day = 0;
    double seconds = 0.0, lat = 0.0, lon = 0.0;
    double knots = speed / kKnotToMps, degrees = course / kDegToRad;
    char status = 0;
    if (!f.address("RMC") || !f.time(hour, minute, seconds) || !f.character(status) || !f.position(lat, lon) ||
        !f.real(knots) || !f.real(degrees) || !f.date(year, month, day))
        return false;
    if (knots < 0.0 || knots > 1.0e5) return false;
    liba::DateTime t;
    if (!t.set_date(year, month, day) || !t.set_time(hour, minute, seconds)) return false;
    date_time = t;
    latitude = lat;
    longitude = lon;
    speed = knots * kKnotToMps;
    course = fold_course(degrees * kDegToRad);
    valid = status == 'A';
    return true;
}

bool CSGGA::parse(const char* text, int32_t length) {
    Fields f(text, length);
    int hour = 0, minute = 0;
    double seconds = 0.0, lat = 0.0, lon = 0.0, h = 0.0, alt = 0.0;
    int32_t q = 0, n = 0;
    if (!f.address("GGA") || !f.time(hour, minute, seconds) || !f.position(lat, lon) || !f.integer(q) ||
        !f.integer(n) || !f.real(h) || !f.real(alt))
        return false;
    if (h < 0.0 || h > 1.0e4 || std::fabs(alt) > 1.0e6) return false;
    liba::DateTime t;
    if (!t.set_time(hour, minute, seconds)) return false;
    date_time = t;
    latitude = lat;
    longitude = lon;
    quality = q;
    satellites = n;
    hdop = h;
    altitude = alt;
    return true;
}

bool CSGSV::parse(const char* text, int32_t length) {
    if (length < 12) return false;
    Fields f(text, length);
    int32_t total = 0, number = 0, in_view = 0;
    if (!f.address("GSV") || !f.integer(total) || !f.integer(number) || !f.integer(in_view)) return false;
    if (number == 1 || talker[0] != text[1] || talker[1] != text[2]) table.clear();
    talker[0] = text[1];
    talker[1] = text[2];
    // A sentence may end after the counts (no satellites), or after any
    // group; NMEA 4.10 appends one more field, the signal id.
    while (!f.done() && !f.one_left()) {
        int32_t prn = -1, elevation = 0, azimuth = 0, snr = 0;
        if (!f.integer(prn) || !f.integer(elevation) || !f.integer(azimuth) || !f.integer(snr)) return false;
        if (prn >= 1 && prn <= kMaxPrn) {
            if (table.size() <= static_cast<std::size_t>(prn)) table.resize(static_cast<std::size_t>(prn) + 1);
            table[static_cast<std::size_t>(prn)] = Satellite{elevation, azimuth, snr, false};
        }
    }
    return number == total;
}

namespace {

// Where a talker's PRNs land in the merged table: PRNs up to limit move up
// by offset (GLONASS slot numbers, Galileo, BeiDou, QZSS), the rest stay.
struct PrnShift {
    int limit = 0;
    int offset = 0;
};

PrnShift prn_shift(const char talker[2]) {
    auto is = [talker](const char* t) { return talker[0] == t[0] && talker[1] == t[1]; };
    if (is("GL")) return {32, 64};
    if (is("GA")) return {99, 300};
    if (is("GB") || is("BD")) return {99, 400};
    if (is("GQ")) return {10, 192};
    return {};
}

}  // namespace

const std::vector<Satellite>& SkyMerger::add(const char talker[2], const std::vector<Satellite>& table) {
    ++groups_;
    // The entries stay ordered freshest first: the talker heard now moves to
    // the front, the others keep their order.
    auto mine = std::find_if(entries_.begin(), entries_.end(),
                             [talker](const Entry& e) { return e.talker[0] == talker[0] && e.talker[1] == talker[1]; });
    if (mine == entries_.end())
        entries_.insert(entries_.begin(), Entry{{talker[0], talker[1]}, {}, {}, 0});
    else
        std::rotate(entries_.begin(), mine, mine + 1);
    Entry& fresh = entries_.front();
    fresh.table = table;  // into the room the talker's last table had
    fresh.last = groups_;
    fresh.places.clear();
    const PrnShift shift = prn_shift(talker);
    for (std::size_t prn = 1; prn < table.size(); ++prn) {
        if (table[prn].snr == -1) continue;
        const int at = static_cast<int>(prn) + (static_cast<int>(prn) <= shift.limit ? shift.offset : 0);
        if (at >= 1 && at <= kMaxPrn)
            fresh.places.push_back(Place{static_cast<uint16_t>(prn), static_cast<uint16_t>(at)});
    }
    const long now = groups_;
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [now](const Entry& e) { return now - e.last > kStaleGroups; }),
        entries_.end());
    // One constellation: its table as the receiver sent it, not copied again.
    single_ = entries_.size() == 1;
    if (single_) return entries_.front().table;
    // Several: the table made again in place, as long as the highest place
    // filled, filled freshest first, which wins where two systems claim one
    // place (and within one table the lower PRN).
    for (uint16_t at : written_) merged_[at] = Satellite{};
    written_.clear();
    std::size_t size = 0;
    for (const Entry& e : entries_)
        for (const Place& place : e.places) size = std::max(size, static_cast<std::size_t>(place.at) + 1);
    merged_.resize(size);
    for (const Entry& e : entries_) {
        for (const Place& place : e.places) {
            Satellite& slot = merged_[place.at];
            if (slot.snr != -1) continue;
            slot = e.table[place.prn];
            written_.push_back(place.at);
        }
    }
    return merged_;
}

DriverNMEA::DriverNMEA(Driver::Listener* listener) : listener_(listener) {}

void DriverNMEA::receive(const void* bytes, int32_t count) {
    if (count > 0) buffer_.append(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    const char* const data = buffer_.data();
    const std::size_t size = buffer_.size();
    std::size_t pos = 0;
    // The next CR and the next LF at or after pos (npos: none in the
    // buffer): each is searched for again only once pos has passed it.
    std::size_t next_cr = 0, next_lf = 0;
    auto find_from = [data, size](char c, std::size_t from) {
        const void* hit = from < size ? std::memchr(data + from, c, size - from) : nullptr;
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : std::string::npos;
    };
    for (;;) {
        const void* hit = pos < size ? std::memchr(data + pos, '$', size - pos) : nullptr;
        if (hit == nullptr) {
            buffer_.clear();
            return;
        }
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        // A sentence ends at CR or LF, whichever comes first.
        if (next_cr != std::string::npos && next_cr <= pos) next_cr = find_from('\r', pos);
        if (next_lf != std::string::npos && next_lf <= pos) next_lf = find_from('\n', pos);
        const std::size_t end = std::min(next_cr, next_lf);
        if (end == std::string::npos) {
            std::size_t keep_from = pos;
            if (size - pos > kMaxPending) keep_from = size - kMaxPending;
            buffer_.erase(0, keep_from);
            return;
        }
        // A receiver that restarts mid-sentence leaves a "$" inside: the
        // sentence starts at the last one.
        const char* s = static_cast<const char*>(::memrchr(data + pos, '$', end - pos));
        std::size_t u = static_cast<std::size_t>(data + end - s);
        pos = end;
        if (u < 6) continue;
        if (s[u - 3] != '*') continue;
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int high = hex(s[u - 2]), low = hex(s[u - 1]);
        // The bytes between "$" and "*" XORed as signed chars: a sum with
        // bit 7 set comes out negative and never matches.
        const int sum = static_cast<signed char>(xor_bytes(s + 1, u - 4));
        if (high < 0 || low < 0 || high * 16 + low != sum) continue;
        handle_sentence(s, static_cast<int32_t>(u - 3));
    }
}

void DriverNMEA::handle_sentence(const char* text, int32_t length) {
    ++sentences_;
    if (listener_ && listener_->wants_sentences()) {
        sentence_.clear();
        bool ascii = true;
        for (int32_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(text[i]) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii)
            sentence_.assign(text, text + length);
        else
            liba::widen_range(sentence_, text, text + length);
        listener_->on_sentence(this, sentence_);
    }
    DriverState previous = state_;
    if (state_ < NO_DATA) state_ = NO_DATA;
    bool renewed = false;
    // Only the parser of the sentence's own type is asked (the others would
    // refuse its address).
    auto of_type = [text, length](const char* type) { return length >= 6 && std::memcmp(text + 3, type, 3) == 0; };
    if (of_type("RMC") && rmc_.parse(text, length)) {
        epoch_test(rmc_.date_time);
        if (rmc_.valid) {
            state_ = POSITION;
            epoch_.date_time = rmc_.date_time;
            epoch_.latitude = rmc_.latitude;
            epoch_.longitude = rmc_.longitude;
            epoch_.speed = rmc_.speed;
            epoch_.course = rmc_.course;
            epoch_pending_ = true;
        } else {
            state_ = NO_POSITION;
        }
    } else if (of_type("GGA") && gga_.parse(text, length)) {
        epoch_test(gga_.date_time);
        if (gga_.quality != 0) {
            state_ = POSITION;
            liba::DateTime t = epoch_.date_time;
            if (t.set_time(gga_.date_time.hour(), gga_.date_time.minute(), gga_.date_time.seconds()))
                epoch_.date_time = t;
            epoch_.latitude = gga_.latitude;
            epoch_.longitude = gga_.longitude;
            epoch_.n_satellites = static_cast<uint8_t>(gga_.satellites & 0xFF);
            epoch_.height = gga_.altitude;
            epoch_.pdop = gga_.hdop;
            epoch_pending_ = true;
        } else {
            state_ = NO_POSITION;
        }
    } else if (of_type("GSV") && gsv_.parse(text, length)) {
        sky_.add(gsv_.talker, gsv_.table);
        renewed = true;
    }
    if ((state_ != previous || renewed) && listener_) listener_->on_state(this);
}

void DriverNMEA::epoch_test(const liba::DateTime& t) {
    const liba::DateTime& e = epoch_.date_time;
    if (e.hour() == t.hour() && e.minute() == t.minute() && e.seconds() == t.seconds()) return;
    report_epoch();
}

void DriverNMEA::finish() {
    if (epoch_pending_) report_epoch();
}

void DriverNMEA::receiver_silent() {
    finish();
    const bool changed = state_ != UNKNOWN || !sky_.merged().empty();
    rmc_ = CSRMC();
    gga_ = CSGGA();
    gsv_ = CSGSV();
    epoch_ = GPSPoint();
    epoch_pending_ = false;
    buffer_.clear();
    sky_ = SkyMerger();
    reported_ = GPSPoint();
    state_ = UNKNOWN;
    if (changed && listener_) listener_->on_state(this);
}

// Reports the epoch fix once an RMC has given it a date.
void DriverNMEA::report_epoch() {
    if (epoch_.date_time.year() == liba::DateTime().year() || listener_ == nullptr) return;
    reported_ = epoch_;
    epoch_pending_ = false;
    listener_->on_position(this, reported_, liba::DateTime::now());
}

}  // namespace gps
