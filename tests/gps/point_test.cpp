// GPS point: equality, distance, the 32-byte record, XML and the texts.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/stream.h"
#include "base/xml.h"
#include "gps/point.h"

namespace {

// Latitude comes first here, but the constructor takes longitude first, so every call in this file
// passes (lat, lon).
gps::GPSPoint at(double lat, double lon, double height = 0.0) {
    gps::GPSPoint p(lon, lat);
    p.height = height;
    return p;
}

// Equality looks only at longitude, latitude and height. Speed, satellite count and date can all
// differ between two points that compare equal.
TEST(GpsPoint, EqualityComparesPositionAndHeightOnly) {
    EXPECT_EQ(gps::GPSPoint(), gps::GPSPoint(0.0, 0.0));
    gps::GPSPoint a = at(48.1, 11.5, 500), b = a;
    b.speed = 12;
    b.n_satellites = 7;
    ASSERT_TRUE(b.date_time.set_date(2020, 3, 18));
    EXPECT_EQ(a, b);
    b.height = 500.5;
    EXPECT_NE(a, b);
}

// Geodesic distances on the same ellipsoid (a = 6378245, f = 1/298.3); the
// first two from GeographicLib's GeodSolve, the east-west ones from the
// parallel's radius N cos(lat). The chord model must agree within 1 %: that
// catches degree/radian mix-ups, swapped axes and a wrong radius.
TEST(GpsPoint, DistanceAgreesWithGeodesicWithinOnePercent) {
    struct Case {
        double lat1, lon1, lat2, lon2, metres;
    } cases[] = {
        {46.5, 10.0, 46.509, 10.0, 1000.468},  // 0.009 deg north-south
        {0.0, 0.0, 0.001, 0.0, 110.576},       // 0.001 deg at the equator
        {0.0, 0.0, 0.0, 0.01, 1113.214},       // 0.01 deg east along the equator
        {60.0, 30.0, 60.0, 30.1, 5579.4},      // 0.1 deg east at 60 N
        {80.0, 0.0, 80.0, 0.5, 9680.6},        // 0.5 deg east at 80 N
    };
    // The tolerance is 1 % of each expected distance, for example ±10.0 m for the 1000.468 m case.
    for (const Case& c : cases) {
        double d = at(c.lat1, c.lon1).distance(at(c.lat2, c.lon2));
        EXPECT_NEAR(d, c.metres, c.metres * 0.01) << c.lat1 << " " << c.lon1;
    }
    EXPECT_EQ(at(10, 20).distance(at(10, 20)), 0.0);
    // Height counts in the distance: two points at the same place, 100 m apart in height, are 100
    // m apart.
    EXPECT_NEAR(at(0, 0).distance(at(0, 0, 100)), 100.0, 1e-6);
}

TEST(GpsPoint, RecordRoundTripKeepsEveryField) {
    gps::GPSPoint p = at(-45.457633333, 167.15275, 14.7);
    p.speed = 3.25;
    p.n_satellites = 9;
    p.course = 1.65;
    p.pdop = 2.1;
    ASSERT_TRUE(p.date_time.set_date(2001, 6, 6));
    ASSERT_TRUE(p.date_time.set_time(22, 53, 8.5));
    liba::MemoryWriter w;
    ASSERT_TRUE(p.write_record(w));
    ASSERT_EQ(w.bytes().size(), 32u);
    gps::GPSPoint q;
    liba::MemoryReader r(w.bytes());
    ASSERT_TRUE(q.read_record(r));
    // One unit of a 32-bit angle field is 360 / 2^32 degrees, about 8.4e-8, which is the most a
    // coordinate or course can lose in the record.
    double step = 360.0 / 4294967296.0;
    EXPECT_NEAR(q.latitude, p.latitude, step);
    EXPECT_GE(q.latitude, p.latitude);  // truncation moves a negative value toward 0
    EXPECT_NEAR(q.longitude, p.longitude, step);
    EXPECT_NEAR(q.height, p.height, 0.01);
    EXPECT_NEAR(q.speed, p.speed, 0.01);
    EXPECT_NEAR(q.course, p.course, step);
    EXPECT_NEAR(q.pdop, p.pdop, 0.01);
    EXPECT_EQ(q.n_satellites, 9);
    // The time is stored in full, so the tick count must come back exactly.
    EXPECT_EQ(q.date_time.ticks(), p.date_time.ticks());
}

TEST(GpsPoint, RecordLayoutIsLittleEndianWithTheTimeHighHalfFirst) {
    gps::GPSPoint p(1.0, -1.0);
    p.height = 1.0;
    p.n_satellites = 5;
    uint8_t rec[32];
    p.encode_record(rec);
    const uint8_t lon[4] = {0x60, 0x0B, 0xB6, 0x00};  // trunc(11930464.71) = 0x00B60B60
    const uint8_t lat[4] = {0xA0, 0xF4, 0x49, 0xFF};  // -11930464
    EXPECT_EQ(std::memcmp(rec, lon, 4), 0);
    EXPECT_EQ(std::memcmp(rec + 4, lat, 4), 0);
    // A height of 1.0 is stored as 100, so height is kept in hundredths, which matches the 0.01
    // tolerance of the round trip.
    EXPECT_EQ(rec[8], 100);
    EXPECT_EQ(rec[15], 5);
    EXPECT_EQ(rec[16], 0);
    ASSERT_TRUE(p.date_time.set_date(2020, 1, 1));
    p.encode_record(rec);
    uint64_t count = p.date_time.ticks();
    // The high half is at bytes 24–27 and the low half at 28–31, each little-endian. The top byte
    // is cast to 32 bits first so that shifting it by 24 cannot overflow a signed int.
    uint32_t high = rec[24] | rec[25] << 8 | rec[26] << 16 | static_cast<uint32_t>(rec[27]) << 24;
    uint32_t low = rec[28] | rec[29] << 8 | rec[30] << 16 | static_cast<uint32_t>(rec[31]) << 24;
    EXPECT_EQ((static_cast<uint64_t>(high) << 32) | low, count);
}

// Values that do not fit their field are brought into range, never
// converted out of range (which C++ leaves undefined).
TEST(GpsPoint, RecordSaturatesValuesThatDoNotFit) {
    // Longitude wraps into [-180, 180): 181 gives -179 and -540.5 gives 179.5. Latitude is clamped
    // to ±90. Course wraps by 2π. NaN gives 0, and negative speed and pdop give 0. Height stops at
    // ±2^31 hundredths (21474836.47 / -21474836.48). Speed and pdop stop at 8388607 hundredths,
    // the largest signed 24-bit value.
    struct Case {
        double lon, lat, height, speed, course, pdop;
        double want_lon, want_lat, want_height, want_speed, want_course, want_pdop;
    } cases[] = {
        {180.0, 0, 0, 0, 0, 0, -180.0, 0, 0, 0, 0, 0},
        {181.0, 95.0, 0, 0, 0, 0, -179.0, 90.0, 0, 0, 0, 0},
        {-540.5, -181.0, 0, 0, 0, 0, 179.5, -90.0, 0, 0, 0, 0},
        {0, 0, 3e7, 1e9, -0.5, 1e6, 0, 0, 21474836.47, 83886.07, 6.283185307179586 - 0.5, 83886.07},
        {NAN, NAN, NAN, NAN, NAN, NAN, 0, 0, 0, 0, 0, 0},
        {0, 0, -3e7, -5, 7.0, -1, 0, 0, -21474836.48, 0, 7.0 - 6.283185307179586, 0},
    };
    for (const Case& c : cases) {
        gps::GPSPoint p(c.lon, c.lat);
        p.height = c.height;
        p.speed = c.speed;
        p.course = c.course;
        p.pdop = c.pdop;
        uint8_t rec[32];
        p.encode_record(rec);
        gps::GPSPoint q;
        q.decode_record(rec);
        EXPECT_NEAR(q.longitude, c.want_lon, 1e-6) << c.lon;
        EXPECT_NEAR(q.latitude, c.want_lat, 1e-6) << c.lat;
        EXPECT_NEAR(q.height, c.want_height, 0.011) << c.height;
        EXPECT_NEAR(q.speed, c.want_speed, 0.011) << c.speed;
        EXPECT_NEAR(q.course, c.want_course, 1e-6) << c.course;
        EXPECT_NEAR(q.pdop, c.want_pdop, 0.011) << c.pdop;
    }
}

// A record needs 32 bytes, so 20 bytes make the read fail.
TEST(GpsPoint, ShortReadFails) {
    std::string bytes(20, '\0');
    liba::MemoryReader r(bytes);
    gps::GPSPoint p;
    EXPECT_FALSE(p.read_record(r));
}

// Latitude is written under the attribute name altitude and height with six decimals. The date is
// written as "year month day hour minute second.milliseconds".
TEST(GpsPoint, XmlRoundTripCarriesTheLatitudeInAltitude) {
    liba::XmlNode doc = liba::xml_new_document();
    liba::XmlNode root = liba::xml_add_element(doc, L"Settings");
    gps::GPSPoint p = at(55.755833, 37.617222, 150.25);
    p.speed = 1.5;
    p.n_satellites = 8;
    p.course = 0.75;
    p.pdop = 1.2;
    ASSERT_TRUE(p.date_time.set_date(2007, 6, 5));
    ASSERT_TRUE(p.date_time.set_time(9, 7, 3.04));
    p.write_xml(root);
    std::string text;
    ASSERT_TRUE(liba::xml_save_buffer(doc, text));
    EXPECT_NE(text.find("longitude=\"37.617222\" altitude=\"55.755833\" height=\"150.250000\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("n_satellites=\"8\""), std::string::npos);
    EXPECT_NE(text.find("date=\"2007 06 05 09 07 03.040\""), std::string::npos) << text;

    liba::XmlNode again = liba::xml_load_buffer(text.data(), text.size());
    gps::GPSPoint q;
    ASSERT_TRUE(q.read_xml(liba::xml_find_child(again, L"Settings")));
    // Because equality compares only position and height, the other fields are checked one by one
    // below.
    EXPECT_EQ(q, p);
    EXPECT_EQ(q.n_satellites, 8);
    EXPECT_DOUBLE_EQ(q.course, 0.75);
    EXPECT_EQ(q.date_time.ticks(), p.date_time.ticks());
}

// The reader looks for the GPSPoint child among its siblings. Attributes that are missing leave
// the fields as they were. A node without that child returns false and leaves the point unchanged.
TEST(GpsPoint, XmlReadWithoutElementOrWithPartialAttributes) {
    const char* xml = "<Settings><Other/><GPSPoint longitude=\"2.5\" altitude=\"-3.25\"/></Settings>";
    liba::XmlNode doc = liba::xml_load_buffer(xml, std::strlen(xml));
    liba::XmlNode root = liba::xml_find_child(doc, L"Settings");
    gps::GPSPoint p;
    p.height = 7;
    p.speed = 4;
    ASSERT_TRUE(p.read_xml(root));
    EXPECT_EQ(p.longitude, 2.5);
    EXPECT_EQ(p.latitude, -3.25);
    EXPECT_EQ(p.height, 7);
    EXPECT_EQ(p.speed, 4);
    gps::GPSPoint untouched = at(1, 2);
    EXPECT_FALSE(untouched.read_xml(liba::xml_find_child(root, L"Other")));
    EXPECT_EQ(untouched, at(1, 2));
}

TEST(GpsPoint, CoordinateTexts) {
    // Degrees are followed by minutes cut to four decimals, not rounded: 0.755833 × 60 = 45.34998
    // becomes 45.3499.
    EXPECT_EQ(gps::latitude_text(55.755833), L"N 55 45.3499'");
    EXPECT_EQ(gps::latitude_text(-33.5), L"S 33 30.0000'");
    EXPECT_EQ(gps::latitude_text(0.0), L"N 0 00.0000'");
    EXPECT_EQ(gps::longitude_text(0.0), L"W 0 00.0000'");
    EXPECT_EQ(gps::longitude_text(-0.5), L"W 0 30.0000'");
    EXPECT_EQ(gps::longitude_text(37.5), L"E 37 30.0000'");
}

TEST(GpsPoint, UnitsAndDistanceText) {
    EXPECT_EQ(gps::distance_units(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(gps::distance_units(2), (std::vector<int>{4, 5, 6}));
    EXPECT_TRUE(gps::distance_units(3).empty());
    EXPECT_EQ(gps::speed_units(1), (std::vector<int>{2}));
    EXPECT_TRUE(gps::speed_units(-1).empty());
    // 1500 m is shown in the larger unit as 1.5, while 900 m stays at 900.0. 0.1 m in system 1 is
    // 0.1 / 0.3048 ≈ 0.328 ft, shown as 0.33. 3704 m is 2 × 1852 m, so 2 nautical miles.
    EXPECT_EQ(gps::format_distance(1500, nullptr, 0, 1.0, 1), L"1.5 *");
    EXPECT_EQ(gps::format_distance(900, nullptr, 0, 1.0, 1), L"900.0 *");
    EXPECT_EQ(gps::format_distance(0.1, nullptr, 1, 1.0, 2), L"0.33 *");  // below every unit: feet
    EXPECT_EQ(gps::format_distance(3704, nullptr, 2, 1.0, 0), L"2 *");    // nautical miles
}

}  // namespace
