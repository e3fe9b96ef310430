#pragma once
// One GPS fix, its two stored forms (the 32-byte track record and the XML
// element "GPSPoint"), the distance between two fixes, coordinate text and
// the distance and speed units.
#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace liba {
class StreamReader;
class StreamWriter;
class StringTranslator;
class XmlNode;
}  // namespace liba

namespace gps {

// Size of the level-0 track record.
constexpr int kPointRecordSize = 32;

// Degrees (and, for the course, radians) to the 32-bit record unit, and back.
constexpr double kAngleToRecord = 11930464.711111112;     // 2^32 / 360
constexpr double kRecordToAngle = 8.381903171539307e-08;  // 360 / 2^32

// Whether a longitude and latitude in degrees name a place: numbers, the
// latitude within a quarter turn and the longitude within a full turn.
// Anything else is no position (stored, it would draw at 0/0 or on a pole).
bool names_a_place(double longitude, double latitude);

class GPSPoint {
public:
    GPSPoint() = default;
    GPSPoint(double longitude_deg, double latitude_deg) : latitude(latitude_deg), longitude(longitude_deg) {}

    // Equal when latitude, longitude and height are exactly equal; time,
    // speed and the rest are not compared.
    bool operator==(const GPSPoint& o) const {
        return latitude == o.latitude && longitude == o.longitude && height == o.height;
    }
    bool operator!=(const GPSPoint& o) const { return !(*this == o); }

    // Straight-line distance in metres through the Earth (a chord), height
    // difference included.
    double distance(const GPSPoint& other) const;
    // The Earth-centred coordinates in metres that distance() measures
    // between, for a caller that measures from one point many times.
    struct Cartesian {
        double x = 0.0, y = 0.0, z = 0.0;
    };
    Cartesian cartesian() const { return cartesian(latitude, longitude, height); }
    static Cartesian cartesian(double latitude_deg, double longitude_deg, double height_m);
    // distance() between two points given by their Cartesian coordinates.
    static double chord(const Cartesian& a, const Cartesian& b);

    // The 32-byte record, little-endian. Values that do not fit are brought
    // into range first: longitude wrapped into [-180, 180), latitude clamped
    // to [-90, 90], the course folded into [0, 2 pi), the rest saturated.
    void encode_record(uint8_t out[kPointRecordSize]) const;
    void decode_record(const uint8_t in[kPointRecordSize]);

    // Through a stream; true when the stream's error list is empty afterwards.
    bool write_record(liba::StreamWriter& writer) const;
    bool read_record(liba::StreamReader& reader);

    // Appends a child element "GPSPoint" with the attributes "longitude",
    // "altitude" (which carries the latitude), "height", "speed",
    // "n_satellites", "course", "PDOP" and "date".
    void write_xml(const liba::XmlNode& parent) const;
    // Reads the first child "GPSPoint"; false (point unchanged) when there is
    // none. Missing or unreadable attributes leave their fields unchanged.
    bool read_xml(const liba::XmlNode& parent);

    double latitude = 0.0;     // degrees, north positive
    double longitude = 0.0;    // degrees, east positive
    double height = 0.0;       // metres
    liba::DateTime date_time;  // the receiver's date and time (year 1601 until set)
    double speed = 0.0;        // metres per second
    uint8_t n_satellites = 0;  // satellites used
    double course = 0.0;       // radians, clockwise from north
    double pdop = 0.0;         // dilution of precision (the NMEA driver stores HDOP)
};

// "N 55 45.3499'" / "S ..." (N for latitude >= 0).
std::wstring latitude_text(double latitude);
// "E ..." for longitude > 0, "W ..." otherwise (0 is written "W").
std::wstring longitude_text(double longitude);
// Appends "d mm.mmmm'" of |value|, minutes cut (not rounded) to 4 decimals.
void degrees_minutes_text(std::wstring& out, double value);

// Measurement systems.
enum MeasureSystem { SYSTEM_METRIC = 0, SYSTEM_ENGLISH = 1, SYSTEM_NAUTICAL = 2 };

// Distance units 0..6 and speed units 0..3, with their translation keys and
// factors from metres and metres per second.
constexpr int kDistanceUnitCount = 7;
constexpr int kSpeedUnitCount = 4;
extern const wchar_t* const kDistanceUnitKeys[kDistanceUnitCount];
extern const double kDistanceUnitFactors[kDistanceUnitCount];
extern const wchar_t* const kSpeedUnitKeys[kSpeedUnitCount];
extern const double kSpeedUnitFactors[kSpeedUnitCount];
extern const wchar_t* const kSystemKeys[3];

// The system's distance units, smallest first; empty for an unknown system.
std::vector<int> distance_units(int system);
// The system's one speed unit; empty for an unknown system.
std::vector<int> speed_units(int system);

// The distance in the largest unit of the system that still gives at least
// threshold (the first unit when none does), with decimals digits, then a
// blank and the translated unit name (" *" without a translator). An unknown
// system counts as metric.
std::wstring format_distance(double metres, const liba::StringTranslator* translator, int system, double threshold,
                             int decimals);

}  // namespace gps
