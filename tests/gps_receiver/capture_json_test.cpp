// The JSON lines of the capture tools: numbers written as printf writes them
// ("%.9f", "%.3f", "%04d", ...), byte for byte, whatever the value, and the
// listener's ways of handing lines on agree.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/receiver/nmea_capture.h"
#include "tests/support/run_command.h"

namespace {

// The lines as printf formats them.
std::string printf_fix(const gps::GPSPoint& p) {
    // Reference line built with snprintf; fix_json must match it byte for byte.
    const liba::DateTime& t = p.date_time;
    char buffer[4096];
    // The course is multiplied by 180/π, so it is held in radians and written in degrees. The
    // 4096-byte buffer holds six fields of about 320 characters each at -1.797e308.
    std::snprintf(buffer, sizeof buffer,
                  "{\"class\":\"FIX\",\"time\":\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\",\"lat\":%.9f,\"lon\":%.9f,"
                  "\"height\":%.3f,\"speed\":%.3f,\"course\":%.4f,\"sats\":%d,\"pdop\":%.2f}",
                  t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second(), t.milliseconds(), p.latitude,
                  p.longitude, p.height, p.speed, p.course * 57.29577951308232, static_cast<int>(p.n_satellites),
                  p.pdop);
    return buffer;
}

// The prn written is the table index, so skipped entries (snr -1) leave gaps in the numbering. The
// flag puts a comma before every entry but the first.
std::string printf_sky(const std::vector<gps::Satellite>& satellites) {
    std::string out = "{\"class\":\"SKY\",\"satellites\":[";
    bool first = true;
    for (std::size_t prn = 0; prn < satellites.size(); ++prn) {
        const gps::Satellite& s = satellites[prn];
        if (s.snr == -1) continue;
        char buffer[120];
        std::snprintf(buffer, sizeof buffer, "%s{\"prn\":%zu,\"el\":%d,\"az\":%d,\"snr\":%d}", first ? "" : ",", prn,
                      s.elevation, s.azimuth, s.snr);
        out += buffer;
        first = false;
    }
    return out + "]}";
}

// Every number field gets the same value, with longitude negated, so both signs go through each
// format.
gps::GPSPoint point_with(double value) {
    gps::GPSPoint p;
    p.latitude = value;
    p.longitude = -value;
    p.height = value;
    p.speed = value;
    p.course = value;
    p.pdop = value;
    return p;
}

}  // namespace

TEST(CaptureJson, FixNumbersAreWhatPrintfWrites) {
    const double inf = std::numeric_limits<double>::infinity();
    // Ties of the decimal digits kept (0.125 at two decimals, 0.0005 at
    // three), values that round to a negative zero, carries into the whole
    // part, the largest doubles and the values that are no numbers.
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        0.125,
                                        0.375,
                                        2.675,
                                        0.0005,
                                        0.0015,
                                        -0.0004,
                                        -0.00049,
                                        0.9999995,
                                        9.9999999995,
                                        59.999999999,
                                        179.9999999995,
                                        1e-300,
                                        5e-324,
                                        1e6,
                                        -1e6,
                                        8.0e3,
                                        8.0e12,
                                        1e15,
                                        1e17,
                                        1e300,
                                        -1.7976931348623157e308,
                                        inf,
                                        -inf,
                                        std::nan("")};
    for (double v : values) {
        const gps::GPSPoint p = point_with(v);
        EXPECT_EQ(gps::fix_json(p), printf_fix(p)) << v;
    }
    // Scattered values of every size the fields see, and their neighbours.
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 16);
    for (int i = 0; i < 20000; ++i) {
        // The magnitudes range from about 1e-12 to 1e16.
        const double v = unit(random) * std::pow(10.0, exponent(random));
        gps::GPSPoint p = point_with(v);
        // One step toward zero, so a neighbouring double is tested alongside each value.
        p.latitude = std::nextafter(v, 0.0);
        // The cast wraps at 256, so satellite counts 0 to 255 all occur.
        p.n_satellites = static_cast<uint8_t>(i);
        // An assert here stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(gps::fix_json(p), printf_fix(p)) << v;
    }
}

TEST(CaptureJson, FixTimeFieldsArePadded) {
    struct Case {
        int year, month, day, hour, minute;
        double seconds;
    };
    const std::vector<Case> cases = {{2000, 1, 1, 0, 0, 0.0},
                                     {2099, 12, 31, 23, 59, 59.9995},
                                     {2024, 2, 29, 9, 5, 7.0455},
                                     {1601, 1, 1, 0, 0, 0.001}};
    for (const Case& c : cases) {
        gps::GPSPoint p;
        ASSERT_TRUE(p.date_time.set_date(c.year, c.month, c.day));
        ASSERT_TRUE(p.date_time.set_time(c.hour, c.minute, c.seconds));
        EXPECT_EQ(gps::fix_json(p), printf_fix(p));
    }
}

TEST(CaptureJson, SkyEntriesAreWhatPrintfWrites) {
    std::vector<gps::Satellite> table(1024);
    table[1] = {0, 0, 0, false};
    table[9] = {-5, 359, 99, true};
    table[99] = {90, 100, 1000, false};
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int.
    table[100] = {-2147483647 - 1, 2147483647, -2, false};
    table[1023] = {12, 345, 2147483647, false};
    EXPECT_EQ(gps::sky_json(table), printf_sky(table));
    // With no satellites only the frame is written: {"class":"SKY","satellites":[]}.
    EXPECT_EQ(gps::sky_json({}), printf_sky({}));
    // A table larger than one piece of the writer's buffer.
    std::vector<gps::Satellite> full(1024, gps::Satellite{-90, -359, 2147483647, false});
    EXPECT_EQ(gps::sky_json(full), printf_sky(full));
    EXPECT_EQ(gps::state_json(gps::POSITION), "{\"class\":\"STATE\",\"state\":4}");
}

// The same capture goes through two listeners: one collects lines, the other appends them to a
// string. The string must keep its "kept\n" prefix and get each collected line plus a newline.
TEST(CaptureJson, LinesAppendedToAStringMatchTheCollectedLines) {
    std::string capture;
    ASSERT_TRUE(gps::load_nmea_capture(std::string(WR_TEST_DATA_DIR) + "/nmea/bu353-glonass.log", capture));
    gps::JsonReportListener collected;
    gps::DriverNMEA a(&collected);
    gps::feed_in_chunks(a, capture, 512);
    std::string appended = "kept\n";
    gps::JsonReportListener appending(&appended);
    gps::DriverNMEA b(&appending);
    gps::feed_in_chunks(b, capture, 512);
    std::string joined = "kept\n";
    for (const std::string& line : collected.lines) joined += line + "\n";
    // More than ten lines, so the two outputs cannot both be trivially empty.
    ASSERT_GT(collected.lines.size(), 10u);
    EXPECT_EQ(appended, joined);
}

#ifdef WR_NMEA_DUMP
// A full disk is an error, not a quiet success.
TEST(CaptureJson, DumpReportsAFailedWrite) {
    const std::string capture = std::string(WR_TEST_DATA_DIR) + "/nmea/garmin48.log";
    std::string err;
    // 2>&1 comes first, so stderr reaches the captured output while stdout goes to /dev/full,
    // where every write fails.
    EXPECT_EQ(wrtest::run_command(std::string(WR_NMEA_DUMP) + " '" + capture + "' 2>&1 >/dev/full", &err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    // The same run into /dev/null succeeds, so the failure above comes from the write alone.
    EXPECT_EQ(wrtest::run_command(std::string(WR_NMEA_DUMP) + " '" + capture + "' >/dev/null"), 0);
}
#endif
