/*
 * Holds the arithmetic behind one GPS fix. Geodetic coordinates become Earth-centred Cartesian
 * ones on the Krasovsky ellipsoid, so a distance is a straight chord. A fix is packed into a
 * 32-byte little-endian record through saturate, put and get, each value first brought into range,
 * and the stream and XML forms wrap that. The rest writes angles as degree-and-minute text and
 * metres in a chosen unit, through tables of keys and factors indexed by the numbers that
 * distance_units and speed_units return.
 */
#include "gps/point.h"

#include <cmath>

#include "base/stream.h"
#include "base/text.h"
#include "base/translator.h"
#include "base/xml_attr.h"
#include "gps/angles.h"

namespace gps {

bool names_a_place(double longitude, double latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 360.0;
}

namespace {

// Krasovsky ellipsoid.
constexpr double kSemiMajor = 6378245.0;
// The polar semi-axis, 6356863 m.
constexpr double kSemiMinor = kSemiMajor - 21382.0;

// Geocentric radius of the ellipse at the geodetic latitude whose cosine
// and sine are c and s.
double earth_radius(double c, double s) {
    double a2c = kSemiMajor * kSemiMajor * c, b2s = kSemiMinor * kSemiMinor * s;
    double ac = kSemiMajor * c, bs = kSemiMinor * s;
    // At the equator (c = 1, s = 0) this reduces to the semi-major axis, 6378245 m; at a pole it
    // reduces to the semi-minor one, 6356863 m.
    return std::sqrt((a2c * a2c + b2s * b2s) / (ac * ac + bs * bs));
}

// trunc(v) saturated into [lo, hi]; NaN gives 0.
int64_t saturate(double v, int64_t lo, int64_t hi) {
    if (std::isnan(v)) return 0;
    // The bounds are compared as doubles before the cast, so out-of-range values never reach the
    // conversion. Example: a speed of 100000 m/s gives 1e7 cm/s, above 8388607, and saturates to
    // it.
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

// Writes the low bytes of value, least significant first; a negative value keeps its
// two's-complement bytes, which get sign-extends back.
void put(uint8_t* out, int64_t value, int bytes) {
    uint64_t u = static_cast<uint64_t>(value);
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Little-endian, sign-extended from the stored width.
int64_t get(const uint8_t* in, int bytes) {
    uint64_t u = 0;
    for (int i = 0; i < bytes; ++i) u |= static_cast<uint64_t>(in[i]) << (8 * i);
    int shift = 64 - 8 * bytes;
    // Shifting the top stored byte up to bit 63 and back spreads its sign bit: the three bytes FF
    // FF FF give -1, while FF FF 7F stays 8388607.
    return static_cast<int64_t>(u << shift) >> shift;
}

double wrap_longitude(double lon) {
    if (!std::isfinite(lon)) return 0.0;
    if (lon >= -180.0 && lon < 180.0) return lon;
    // Example: 190 gives fmod(370, 360) = 10, so -170; -190 gives fmod(-10, 360) = -10, lifted to
    // 350, so 170; exactly 180 becomes -180.
    double w = std::fmod(lon + 180.0, 360.0);
    if (w < 0) w += 360.0;
    return w - 180.0;
}

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;
// Largest value of a signed 3-byte field, so speed and PDOP stay non-negative when get
// sign-extends them.
constexpr int64_t kInt24Max = 8388607;

}  // namespace

GPSPoint::Cartesian GPSPoint::cartesian(double latitude_deg, double longitude_deg, double height_m) {
    const double phi = latitude_deg * kDegToRad, lambda = longitude_deg * kDegToRad;
    // Each sine and cosine once (the radius needs those of the latitude too).
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    // Height is added along the radius: latitude 0, longitude 0 and height 100 give (6378345, 0,
    // 0).
    const double r = earth_radius(cos_phi, sin_phi) + height_m;
    Cartesian c;
    c.x = r * cos_phi * std::cos(lambda);
    c.y = r * std::sin(lambda) * cos_phi;
    c.z = r * sin_phi;
    return c;
}

double GPSPoint::chord(const Cartesian& a, const Cartesian& b) {
    return std::sqrt((a.z - b.z) * (a.z - b.z) + (a.y - b.y) * (a.y - b.y) + (a.x - b.x) * (a.x - b.x));
}

double GPSPoint::distance(const GPSPoint& other) const { return chord(cartesian(), other.cartesian()); }

void GPSPoint::encode_record(uint8_t out[kPointRecordSize]) const {
    // A NaN or infinite latitude is stored as 0; the longitude gets the same through
    // wrap_longitude.
    double lat = std::isfinite(latitude) ? latitude : 0.0;
    if (lat > 90.0) lat = 90.0;
    if (lat < -90.0) lat = -90.0;
    // Layout: longitude, latitude, height in cm, speed in cm/s (3 bytes), satellites (2 bytes),
    // course, PDOP times 100 (3 bytes), then the file time's high and low halves. Longitude -180
    // scales to exactly -2147483648, the lowest int32.
    put(out + 0, saturate(wrap_longitude(longitude) * kAngleToRecord, kInt32Min, kInt32Max), 4);
    put(out + 4, saturate(lat * kAngleToRecord, kInt32Min, kInt32Max), 4);
    put(out + 8, saturate(height * 100.0, kInt32Min, kInt32Max), 4);
    put(out + 12, saturate(speed * 100.0, 0, kInt24Max), 3);
    put(out + 15, n_satellites, 2);
    put(out + 17, saturate(fold_course(course) * kAngleToRecord, kInt32Min, kInt32Max), 4);
    put(out + 21, saturate(pdop * 100.0, 0, kInt24Max), 3);
    const os::FileTime& ft = date_time.file_time();
    put(out + 24, ft.high, 4);
    put(out + 28, ft.low, 4);
}

void GPSPoint::decode_record(const uint8_t in[kPointRecordSize]) {
    // Each field is scaled back by the inverse of its encoding factor, so angles return in steps
    // of about 8.4e-8 and height, speed and PDOP in hundredths.
    longitude = static_cast<double>(get(in + 0, 4)) * kRecordToAngle;
    latitude = static_cast<double>(get(in + 4, 4)) * kRecordToAngle;
    height = static_cast<double>(get(in + 8, 4)) * 0.01;
    speed = static_cast<double>(get(in + 12, 3)) * 0.01;
    n_satellites = static_cast<uint8_t>(get(in + 15, 2) & 0xFF);
    course = static_cast<double>(get(in + 17, 4)) * kRecordToAngle;
    pdop = static_cast<double>(get(in + 21, 3)) * 0.01;
    os::FileTime ft;
    ft.high = static_cast<uint32_t>(get(in + 24, 4));
    ft.low = static_cast<uint32_t>(get(in + 28, 4));
    liba::DateTime t;
    // A count the calendar cannot hold leaves the zero date-time.
    if (t.set_file_time(ft))
        date_time = t;
    else
        date_time = liba::DateTime();
}

bool GPSPoint::write_record(liba::StreamWriter& writer) const {
    uint8_t record[kPointRecordSize];
    encode_record(record);
    // A stream already in error is not written to; a short count adds this message only when the
    // stream has not recorded an error of its own.
    if (writer.ok() && writer.write(record, kPointRecordSize) != kPointRecordSize && writer.ok())
        writer.add_error(L"short write of a point record");
    return writer.ok();
}

bool GPSPoint::read_record(liba::StreamReader& reader) {
    uint8_t record[kPointRecordSize];
    if (!reader.ok()) return false;
    int got = reader.read(record, kPointRecordSize);
    if (got != kPointRecordSize) {
        if (reader.ok()) reader.add_error(L"short read of a point record");
        return false;
    }
    decode_record(record);
    return reader.ok();
}

void GPSPoint::write_xml(const liba::XmlNode& parent) const {
    liba::XmlNode e = liba::xml_add_element(parent, L"GPSPoint");
    if (!e) return;
    liba::set_attribute_double(e, L"longitude", longitude);
    liba::set_attribute_double(e, L"altitude", latitude);
    liba::set_attribute_double(e, L"height", height);
    liba::set_attribute_double(e, L"speed", speed);
    liba::set_attribute_int(e, L"n_satellites", static_cast<int>(n_satellites));
    liba::set_attribute_double(e, L"course", course);
    liba::set_attribute_double(e, L"PDOP", pdop);
    std::string date;
    date_time.to_text(date);
    liba::set_attribute_text(e, L"date", liba::to_wide(date));
}

bool GPSPoint::read_xml(const liba::XmlNode& parent) {
    liba::XmlNode e;
    for (liba::XmlNode child = liba::xml_first_child(parent); child && !e; child = liba::xml_next_sibling(child))
        if (liba::xml_node_name(child) == L"GPSPoint") e = child;
    if (!e) return false;
    liba::get_attribute_double(e, L"longitude", longitude);
    liba::get_attribute_double(e, L"altitude", latitude);
    liba::get_attribute_double(e, L"height", height);
    liba::get_attribute_double(e, L"speed", speed);
    int n = n_satellites;
    // Masked to the low byte: an attribute of 300 stores 44.
    if (liba::get_attribute_int(e, L"n_satellites", n)) n_satellites = static_cast<uint8_t>(n & 0xFF);
    liba::get_attribute_double(e, L"course", course);
    liba::get_attribute_double(e, L"PDOP", pdop);
    std::wstring date;
    // The date is parsed only when the attribute exists; the true result does not depend on it or
    // on any other attribute.
    if (liba::get_attribute_text(e, L"date", date)) date_time.parse(date.data(), date.data() + date.size());
    return true;
}

void degrees_minutes_text(std::wstring& out, double value) {
    double v = std::fabs(value);
    if (!std::isfinite(v)) v = 0.0;
    double d = std::trunc(v);
    // Minutes are split into tens t, units u and a fraction f so each prints as one digit: 45.35
    // minutes gives t = 4, u = 5 and f about 0.35, and a value under ten keeps its leading zero,
    // as in 05.
    double m = (v - d) * 60.0;
    double t = std::trunc(m * 0.1);
    double g = m - t * 10.0;
    double u = std::trunc(g);
    double f = g - u;
    auto digit = [](double x) {
        int n = static_cast<int>(x);
        if (n < 0) n = 0;
        if (n > 9) n = 9;
        return static_cast<wchar_t>(L'0' + n);
    };
    out += liba::to_wide(liba::double_to_text_fixed(d, 0));
    out += L' ';
    out += digit(t);
    out += digit(u);
    out += L'.';
    // Each pass moves the next decimal into the units place and cuts it off, so the fraction is
    // truncated, never rounded.
    for (int i = 0; i < 4; ++i) {
        f *= 10.0;
        double dig = std::trunc(f);
        out += digit(dig);
        f -= dig;
    }
    out += L'\'';
}

std::wstring latitude_text(double latitude) {
    std::wstring out = latitude >= 0 ? L"N " : L"S ";
    degrees_minutes_text(out, latitude);
    return out;
}

std::wstring longitude_text(double longitude) {
    std::wstring out = longitude > 0 ? L"E " : L"W ";
    degrees_minutes_text(out, longitude);
    return out;
}

const wchar_t* const kDistanceUnitKeys[kDistanceUnitCount] = {
    L"UNIT_METER",           L"UNIT_KILOMETER",      L"UNIT_FOOT",          L"UNIT_MILE",
    L"UNIT_NAUTICAL_FATHOM", L"UNIT_NAUTICAL_CABLE", L"UNIT_NAUTICAL_MILE",
};
const double kDistanceUnitFactors[kDistanceUnitCount] = {
    1.0, 0.001, 3.2808399, 0.000621371192, 0.546806649, 0.005396118, 0.0005399568,
};
const wchar_t* const kSpeedUnitKeys[kSpeedUnitCount] = {
    L"UNIT_METER_PER_SECOND",
    L"UNIT_KILOMETER_PER_HOUR",
    L"UNIT_MILE_PER_HOUR",
    L"UNIT_KNOT",
};
const double kSpeedUnitFactors[kSpeedUnitCount] = {1.0, 3.6, 2.23693629, 1.94384449};
const wchar_t* const kSystemKeys[3] = {L"SYSTEM_METRIC", L"SYSTEM_ENGLISH", L"SYSTEM_NAUTICAL"};

std::vector<int> distance_units(int system) {
    switch (system) {
        case SYSTEM_METRIC: return {0, 1};
        case SYSTEM_ENGLISH: return {2, 3};
        case SYSTEM_NAUTICAL: return {4, 5, 6};
        default: return {};
    }
}

std::vector<int> speed_units(int system) {
    switch (system) {
        case SYSTEM_METRIC: return {1};
        case SYSTEM_ENGLISH: return {2};
        case SYSTEM_NAUTICAL: return {3};
        default: return {};
    }
}

std::wstring format_distance(double metres, const liba::StringTranslator* translator, int system, double threshold,
                             int decimals) {
    std::vector<int> units = distance_units(system);
    if (units.empty()) units = distance_units(SYSTEM_METRIC);
    std::size_t chosen = 0;
    // There is no break, so the last unit that reaches threshold wins. Metric with threshold 1:
    // 2500 m gives 2.5 km, while 800 m gives 0.8 km, below 1, so it stays in metres.
    for (std::size_t i = 1; i < units.size(); ++i) {
        if (metres * kDistanceUnitFactors[units[i]] >= threshold) chosen = i;
    }
    double value = metres * kDistanceUnitFactors[units[chosen]];
    std::wstring text = liba::to_wide(liba::format_fixed(value, decimals, 0));
    if (translator) {
        text += L' ';
        text += translator->translate(kDistanceUnitKeys[units[chosen]], L"");
    } else {
        text += L" *";
    }
    return text;
}

}  // namespace gps
