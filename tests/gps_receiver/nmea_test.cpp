// NMEA driver: framing, checksums, the three parsers, the epoch rule, and
// hostile input.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/receiver/nmea.h"
#include "gps/receiver/nmea_capture.h"

namespace {

// "$" + body + "*HH" + ending, with the right checksum.
std::string nmea(const std::string& body, const char* ending = "\r\n") {
    // The checksum is the XOR of every body byte taken as unsigned, so it stays within 0..255 and
    // "%02X" always gives two upper-case digits that fit hex[4] with the terminator. For example,
    // the body "AB" gives 0x41 ^ 0x42 = 0x03, so the result is "$AB*03\r\n".
    int sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex + ending;
}

// Keeps every callback in arrival order so tests can check counts and sequences. states stores
// get_state() as read during on_state, so it holds the state the driver reports, not a value
// passed in.
struct Recorder : gps::Driver::Listener {
    void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override { fixes.push_back(p); }
    void on_state(gps::Driver* d) override { states.push_back(d->get_state()); }
    void on_sentence(gps::Driver*, const std::wstring& text) override { sentences.push_back(text); }
    std::vector<gps::GPSPoint> fixes;
    std::vector<int> states;
    std::vector<std::wstring> sentences;
};

// rec is declared before driver, so it is built first and destroyed last; the driver never holds a
// pointer to a listener that is already gone.
struct Fixture : ::testing::Test {
    Recorder rec;
    gps::DriverNMEA driver{&rec};
    // Hands the whole string to the driver in a single receive call.
    void feed(const std::string& bytes) { driver.receive(bytes.data(), static_cast<int32_t>(bytes.size())); }
};

// Two epochs, at 22:53:08 and 22:53:09, each with an RMC and a GGA, then an RMC at :10. A fix is
// reported only when a sentence of a later epoch arrives, so these five sentences give two fixes
// and leave the :10 epoch pending.
const std::string kRmc1 = "GPRMC,225308,A,4527.458,S,16709.165,E,010.0,094.5,060601,024.1,E";
const std::string kGga1 = "GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,";
const std::string kRmc2 = "GPRMC,225309,A,4527.460,S,16709.170,E,011.0,095.0,060601,024.1,E";
const std::string kGga2 = "GPGGA,225309,4527.460,S,16709.170,E,1,06,1.9,14.9,M,1.1,M,,";
const std::string kRmc3 = "GPRMC,225310,A,4527.462,S,16709.175,E,012.0,096.0,060601,024.1,E";

// Runs once with RMC first and once with GGA first. Either order must merge the GGA's satellites,
// height and dilution into the RMC's fix.
TEST_F(Fixture, EachEpochIsReportedOnceWithMergedValues) {
    for (bool gga_first : {false, true}) {
        Recorder r;
        gps::DriverNMEA d(&r);
        std::string bytes = gga_first ? nmea(kGga1) + nmea(kRmc1) + nmea(kGga2) + nmea(kRmc2) + nmea(kRmc3)
                                      : nmea(kRmc1) + nmea(kGga1) + nmea(kRmc2) + nmea(kGga2) + nmea(kRmc3);
        d.receive(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(r.fixes.size(), 2u) << gga_first;
        const gps::GPSPoint& f = r.fixes[0];
        // 4527.458,S is 45 degrees and 27.458 minutes, which is 45.4576333, negated for south.
        EXPECT_NEAR(f.latitude, -(45 + 27.458 / 60), 1e-12);
        EXPECT_NEAR(f.longitude, 167 + 9.165 / 60, 1e-12);
        // Speed is knots converted to m/s (10 kn gives about 5.144 m/s). Course is degrees
        // converted to radians (94.5 degrees gives about 1.6493).
        EXPECT_NEAR(f.speed, 10.0 * 0.5144444444444445, 1e-12);
        EXPECT_NEAR(f.course, 94.5 * M_PI / 180, 1e-12);
        EXPECT_EQ(f.n_satellites, 5);
        EXPECT_DOUBLE_EQ(f.height, 14.7);
        EXPECT_DOUBLE_EQ(f.pdop, 2.1);
        // The date field 060601 gives day 6, month 6, year 2001, and the time 225308 gives second
        // 8.
        EXPECT_EQ(f.date_time.year(), 2001);
        EXPECT_EQ(f.date_time.day(), 6);
        EXPECT_EQ(f.date_time.second(), 8);
        EXPECT_EQ(r.fixes[1].n_satellites, 6);
        EXPECT_EQ(d.get_state(), gps::POSITION);
        // The stored position is the last fix that was reported, not the pending :10 epoch.
        EXPECT_EQ(d.get_position(), r.fixes[1]);
    }
}

// A chunk size of 1 byte proves that partial sentences carry over between receive calls.
TEST_F(Fixture, ChunksSplitAnywhereGiveTheSameResult) {
    std::string bytes = nmea(kRmc1) + nmea(kGga1) + nmea(kRmc2) + nmea(kGga2) + nmea(kRmc3);
    for (std::size_t chunk : {1u, 2u, 7u, 50u}) {
        Recorder r;
        gps::DriverNMEA d(&r);
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            std::string part = bytes.substr(i, chunk);
            d.receive(part.data(), static_cast<int32_t>(part.size()));
        }
        EXPECT_EQ(r.fixes.size(), 2u) << chunk;
        // All five sentences are passed on raw, including the trailing RMC whose epoch is never
        // closed.
        EXPECT_EQ(r.sentences.size(), 5u) << chunk;
    }
}

TEST_F(Fixture, FramingAcceptsCrLfLfAndCrAndLowerCaseChecksums) {
    // The whole sentence is lower-cased, but only its two checksum digits are used below.
    std::string lower = nmea(kRmc2);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string lower_sum = nmea(kRmc2);
    // Swaps in only the lower-case hex digits, which sit just before "\r\n". The body stays
    // upper-case, so the checksum still matches it.
    lower_sum.replace(lower_sum.size() - 4, 2, lower.substr(lower.size() - 4, 2));
    feed(nmea(kRmc1, "\n") + lower_sum + nmea(kRmc3, "\r"));
    EXPECT_EQ(rec.sentences.size(), 3u);
    EXPECT_EQ(rec.fixes.size(), 2u);
    // The raw text is "$" plus the body, without "*HH" and without the line end, widened to
    // wchar_t.
    EXPECT_EQ(rec.sentences[0], L"$" + std::wstring(kRmc1.begin(), kRmc1.end()));
}

// A listener that takes no raw sentences hears the same fixes and states
// (line ends mixed, blank lines and stray bytes between sentences).
TEST_F(Fixture, ListenerWithoutSentencesHearsTheSameReports) {
    // The only change from Recorder is that this listener declines raw sentences.
    struct Quiet : Recorder {
        bool wants_sentences() const override { return false; }
    };
    // Mixes "\r\r\n", blank lines, a stray "junk\r" and "\n\r" between sentences. Exactly five
    // sentences must still come through.
    const std::string bytes = nmea(kRmc1, "\r\r\n") + "\n\n" + nmea(kGga1, "\n") + "junk\r" + nmea(kRmc2, "\r") +
                              nmea(kGga2, "\n\r") + nmea(kRmc3);
    for (std::size_t chunk : {1u, 3u, 64u, 1000u}) {
        Recorder loud;
        Quiet quiet;
        gps::DriverNMEA a(&loud), b(&quiet);
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            const std::string part = bytes.substr(i, chunk);
            a.receive(part.data(), static_cast<int32_t>(part.size()));
            b.receive(part.data(), static_cast<int32_t>(part.size()));
        }
        EXPECT_EQ(loud.sentences.size(), 5u) << chunk;
        EXPECT_TRUE(quiet.sentences.empty()) << chunk;
        // Declining raw sentences must not change the fixes or states reported.
        EXPECT_EQ(loud.fixes, quiet.fixes) << chunk;
        EXPECT_EQ(loud.states, quiet.states) << chunk;
        EXPECT_EQ(loud.fixes.size(), 2u) << chunk;
    }
}

// Each input is refused in one way: a changed checksum digit, no "*" at all, a non-hex digit 'G',
// a body with no star, and an empty body. No raw sentence and no state change may follow.
TEST_F(Fixture, BadSentencesAreDroppedSilently) {
    std::string wrong_sum = nmea(kRmc1);
    // Index size-3 is the second checksum digit, just before "\r\n".
    wrong_sum[wrong_sum.size() - 3] ^= 1;
    std::string no_star = "$" + kRmc1 + "\r\n";
    std::string bad_digit = nmea(kRmc1);
    // Index size-4 is the first checksum digit.
    bad_digit[bad_digit.size() - 4] = 'G';
    feed(wrong_sum + no_star + bad_digit + "$GP\r\n" + "$*00\r\n");
    EXPECT_TRUE(rec.sentences.empty());
    EXPECT_TRUE(rec.states.empty());
    EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
}

// The expected sum is built with signed char, as the driver's comparison implies. The lone byte
// 0xE9 sign-extends, so the sum is negative and cannot equal any two-digit hex value. Only its low
// byte is printed.
TEST_F(Fixture, OddCountOfHighBytesNeverPassesTheChecksum) {
    std::string body = "GPTXT,\xE9";
    int sum = 0;
    for (char c : body) sum ^= static_cast<signed char>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    feed("$" + body + "*" + hex + "\r\n");
    EXPECT_TRUE(rec.sentences.empty());
    // nmea() sums unsigned bytes. With two high bytes the sign-extended upper bits of the driver's
    // sum cancel, so the sums agree. The text C3 A9 comes out as the single character U+00E9.
    feed(nmea("GPTXT,\xC3\xA9"));  // two high bytes: the signs cancel
    ASSERT_EQ(rec.sentences.size(), 1u);
    EXPECT_EQ(rec.sentences[0], L"$GPTXT,\u00E9");
}

// A "$" inside an unfinished sentence drops the partial one. The two inner RMCs are kept, and
// RMC1's fix is reported when RMC2 starts the next epoch.
TEST_F(Fixture, ReceiverRestartInsideASentenceKeepsTheInnerSentence) {
    feed("$GPGSV,3,1,11,23,87,270,,18,48,073,,15,43,151," + nmea(kRmc1) + nmea(kRmc2));
    EXPECT_EQ(rec.sentences.size(), 2u);
    EXPECT_EQ(rec.fixes.size(), 1u);
}

// 5001 bytes with no line end fill the buffer only up to kMaxPending. After a line end, parsing
// resumes. Bytes with no "$" before them are never buffered.
TEST_F(Fixture, BufferStaysBounded) {
    feed("$" + std::string(5000, 'x'));
    EXPECT_EQ(driver.pending_bytes(), gps::DriverNMEA::kMaxPending);
    feed("\r\n" + nmea(kRmc1));
    EXPECT_EQ(rec.sentences.size(), 1u);
    feed(std::string(3000, 'y'));
    EXPECT_EQ(driver.pending_bytes(), 0u);
}

// The second void RMC adds no entry, so a state is reported only when it changes. A GGA with fix
// quality 0 moves the state back.
TEST_F(Fixture, StateMovesAndIsReportedOnChange) {
    feed(nmea("GPTXT,01,01,02,hello"));
    feed(nmea("GPRMC,225308,V,,,,,,,060601,,"));
    feed(nmea("GPRMC,225309,V,,,,,,,060601,,"));
    feed(nmea(kRmc1));
    feed(nmea("GPGGA,225310,,,,,0,00,,,M,,M,,"));
    EXPECT_EQ(rec.states, (std::vector<int>{2, 3, 4, 3}));
}

// GGA sentences alone set the state to POSITION, but without an RMC no epoch is dated, so nothing
// is reported.
TEST_F(Fixture, GgaOnlyStreamsReachPositionButReportNothing) {
    feed(nmea(kGga1) + nmea(kGga2) + nmea("GPGGA,225310,4527.462,S,16709.175,E,1,06,1.9,14.9,M,1.1,M,,"));
    EXPECT_EQ(driver.get_state(), gps::POSITION);
    EXPECT_TRUE(rec.fixes.empty());
}

// RMC alone gives fixes in which satellites and height stay 0.
TEST_F(Fixture, RmcOnlyStreamsReportFixesWithoutHeightOrSatellites) {
    feed(nmea(kRmc1) + nmea(kRmc2));
    ASSERT_EQ(rec.fixes.size(), 1u);
    EXPECT_EQ(rec.fixes[0].n_satellites, 0);
    EXPECT_EQ(rec.fixes[0].height, 0.0);
}

// The :09 void RMC closes RMC1's epoch and reports it. The :10 one reports that same last valid
// fix again while the state is NO_POSITION.
TEST_F(Fixture, LostFixRepeatsTheLastValidFixWhileTheStateIsNoPosition) {
    feed(nmea(kRmc1) + nmea("GPRMC,225309,V,,,,,,,060601,,") + nmea("GPRMC,225310,V,,,,,,,060601,,"));
    ASSERT_EQ(rec.fixes.size(), 2u);
    EXPECT_EQ(rec.fixes[0], rec.fixes[1]);
    EXPECT_EQ(driver.get_state(), gps::NO_POSITION);
}

// Without a listener the state still changes, but get_position stays a default GPSPoint.
TEST_F(Fixture, NoListenerMovesTheStateButStoresNoPosition) {
    gps::DriverNMEA d(nullptr);
    std::string bytes = nmea(kRmc1) + nmea(kRmc2) + nmea(kRmc3);
    d.receive(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(d.get_state(), gps::POSITION);
    EXPECT_EQ(d.get_position(), gps::GPSPoint());
}

// An empty course or speed (a receiver standing still) keeps the last value,
// so a compass does not swing to north.
TEST_F(Fixture, EmptySpeedAndCourseKeepTheLastValue) {
    // The middle RMC has empty speed and course. Its fix, the second one reported, must carry the
    // first fix's values.
    feed(nmea(kRmc1) + nmea("GPRMC,225309,A,4527.460,S,16709.170,E,,,060601,,") + nmea(kRmc3));
    ASSERT_EQ(rec.fixes.size(), 2u);
    EXPECT_NEAR(rec.fixes[1].course, rec.fixes[0].course, 1e-12);
    EXPECT_NEAR(rec.fixes[1].speed, rec.fixes[0].speed, 1e-12);
}

// Field cases, each an RMC at 12:00:00 followed by one at 12:00:01 so that
// an accepted one is reported.
struct FieldCase {
    const char* name;
    const char* fields;  // after "GPRMC,120000,A,"
    bool accepted;
    double lat, lon, course_deg;
};

// For each case, the RMC at 12:00:01 closes the case's epoch, so an accepted case gives exactly
// one fix. 4807.038 gives 48 + 7.038/60 = 48.1173. An empty hemisphere letter is read as south or
// west. A course of 370 becomes 10 and -90 becomes 270. 18060.000 is above 180 degrees and is
// refused. 310294 is 31 February and is refused.
TEST_F(Fixture, CoordinateAndRangeCases) {
    const FieldCase cases[] = {
        {"plain", "4807.038,N,01131.000,E,0.0,10.0,230394", true, 48.1173, 11.516666666666667, 10.0},
        {"south-west", "4807.038,S,01131.000,W,0.0,10.0,230394", true, -48.1173, -11.516666666666667, 10.0},
        {"empty letter", "4807.038,,01131.000,,0.0,10.0,230394", true, -48.1173, -11.516666666666667, 10.0},
        {"13-byte coordinate", "4404.1237962,N,12118.8472460,W,0.0,10.0,230394", true, 44.06872993666667,
         -121.31412076666667, 10.0},
        {"few decimals", "4807.0,N,01131.5,E,0.0,10.0,230394", true, 48.11666666666667, 11.525, 10.0},
        {"course folded", "4807.038,N,01131.000,E,0.0,370.0,230394", true, 48.1173, 11.516666666666667, 10.0},
        {"negative course", "4807.038,N,01131.000,E,0.0,-90.0,230394", true, 48.1173, 11.516666666666667, 270.0},
        {"latitude 91", "9100.000,N,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"longitude 181", "4807.038,N,18100.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"180 deg 60 min", "4807.038,N,18060.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"minutes 60", "4860.000,N,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"no point", "4807038,N,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"two digits before point", "07.038,N,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"sign in coordinate", "-4807.038,N,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
        {"negative speed", "4807.038,N,01131.000,E,-1.0,10.0,230394", false, 0, 0, 0},
        {"bad date", "4807.038,N,01131.000,E,0.0,10.0,310294", false, 0, 0, 0},
        {"month 13", "4807.038,N,01131.000,E,0.0,10.0,011394", false, 0, 0, 0},
        {"too few fields", "4807.038,N,01131.000,E,0.0,10.0", false, 0, 0, 0},
        {"long letter", "4807.038,NN,01131.000,E,0.0,10.0,230394", false, 0, 0, 0},
    };
    for (const FieldCase& c : cases) {
        Recorder r;
        gps::DriverNMEA d(&r);
        std::string bytes = nmea(std::string("GPRMC,120000,A,") + c.fields) +
                            nmea("GPRMC,120001,A,4807.038,N,01131.000,E,0.0,10.0,230394");
        d.receive(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!c.accepted) {
            EXPECT_TRUE(r.fixes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.fixes.size(), 1u) << c.name;
        EXPECT_NEAR(r.fixes[0].latitude, c.lat, 1e-9) << c.name;
        EXPECT_NEAR(r.fixes[0].longitude, c.lon, 1e-9) << c.name;
        // Converts the course back to degrees so it can be compared with course_deg.
        EXPECT_NEAR(r.fixes[0].course * 180 / M_PI, c.course_deg, 1e-9) << c.name;
    }
}

TEST_F(Fixture, TimeFieldCases) {
    // Refused times: hour 24, minute 60, five digits, a letter, second 60, a sign, and a negative
    // fraction.
    const char* refused[] = {"246000", "125960", "12000", "1200a0", "120060", "12-000", "120000.-5"};
    for (const char* t : refused) {
        Recorder r;
        gps::DriverNMEA d(&r);
        std::string bytes = nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,0.0,10.0,230394") +
                            nmea("GPRMC,120001,A,4807.038,N,01131.000,E,0.0,10.0,230394");
        d.receive(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_TRUE(r.fixes.empty()) << t;
    }
    feed(nmea("GPRMC,120000.70,A,4807.038,N,01131.000,E,0.0,10.0,230394") +
         nmea("GPRMC,120001,A,4807.038,N,01131.000,E,0.0,10.0,230394"));
    ASSERT_EQ(rec.fixes.size(), 1u);
    // The fraction .70 of a second becomes 700 milliseconds.
    EXPECT_EQ(rec.fixes[0].date_time.milliseconds(), 700);
}

// A group of three GSV sentences. The table is indexed by PRN, so the highest PRN, 32, gives 33
// entries. An entry never reported has snr -1 and an empty SNR field gives 0. Completing the group
// reports the state again even though it has not changed.
TEST_F(Fixture, SatelliteGroupFillsTheTableAndReportsOnTheLastSentence) {
    feed(nmea("GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,,06,04,149,00"));
    feed(nmea("GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00"));
    EXPECT_EQ(rec.states, (std::vector<int>{2}));
    feed(nmea("GPGSV,3,3,11,25,20,108,00,27,08,281,00,32,17,339,39,,,,"));
    EXPECT_EQ(rec.states, (std::vector<int>{2, 2}));
    const std::vector<gps::Satellite>& sky = driver.get_satellites();
    ASSERT_EQ(sky.size(), 33u);
    EXPECT_EQ(sky[1].elevation, 78);
    EXPECT_EQ(sky[1].azimuth, 221);
    EXPECT_EQ(sky[1].snr, 47);
    EXPECT_EQ(sky[4].snr, 0);   // empty SNR field
    EXPECT_EQ(sky[2].snr, -1);  // never reported
    EXPECT_EQ(sky[32].snr, 39);
    int filled = 0;
    for (const gps::Satellite& s : sky) filled += s.snr != -1;
    EXPECT_EQ(filled, 11);
    // A new group starts afresh.
    feed(nmea("GPGSV,1,1,01,07,10,020,30"));
    EXPECT_EQ(driver.get_satellites().size(), 8u);
}

// The trailing "1" is a signal id, not a satellite, so PRN 24 with an empty SNR is the last entry.
// PRNs -5, 99999 and 2147483647 are dropped, which leaves the table empty. PRN 1023 gives the
// maximum of 1024 entries. "4x5" makes the whole sentence refused, with no state report.
TEST_F(Fixture, SatelliteSignalIdAndHostilePrns) {
    // NMEA 4.10: a signal id after the last group.
    feed(nmea("GPGSV,1,1,02,05,45,120,33,24,07,045,,1"));
    ASSERT_EQ(driver.get_satellites().size(), 25u);
    EXPECT_EQ(driver.get_satellites()[24].snr, 0);
    // PRNs out of 1..1023 are ignored, never used as indexes.
    feed(nmea("GPGSV,1,1,03,-5,10,10,10,99999,20,20,20,2147483647,1,1,1"));
    EXPECT_TRUE(driver.get_satellites().empty());
    feed(nmea("GPGSV,1,1,01,1023,10,20,30"));
    EXPECT_EQ(driver.get_satellites().size(), 1024u);
    // No satellites at all.
    feed(nmea("GPGSV,1,1,00"));
    EXPECT_TRUE(driver.get_satellites().empty());
    // A broken group refuses the sentence.
    std::size_t before = rec.states.size();
    feed(nmea("GPGSV,1,1,01,05,4x5,120"));
    EXPECT_EQ(rec.states.size(), before);
}

// Several constellations: one table per talker, shown together; Galileo and
// BeiDou numbers move to their own ranges; a talker that falls silent drops
// out after a while. One constellation keeps the receiver's own table.
TEST_F(Fixture, SatelliteTablesOfSeveralSystemsAreMerged) {
    // PRNs 5 and 7 give 8 entries. GLONASS number 70 stays at 70, and slot 2 lands at 66. Galileo
    // 5 lands at 305, so the merged table has 306 places.
    feed(nmea("GPGSV,1,1,02,05,45,120,33,07,10,200,20"));
    EXPECT_EQ(driver.get_satellites().size(), 8u);
    feed(nmea("GLGSV,1,1,02,70,30,100,25,02,20,050,21"));
    feed(nmea("GAGSV,1,1,01,05,60,300,40,7"));
    const std::vector<gps::Satellite>& sky = driver.get_satellites();
    ASSERT_EQ(sky.size(), 306u);
    EXPECT_EQ(sky[5].snr, 33);  // GPS 5
    EXPECT_EQ(sky[7].snr, 20);
    EXPECT_EQ(sky[70].snr, 25);   // GLONASS 70
    EXPECT_EQ(sky[66].snr, 21);   // GLONASS slot 2
    EXPECT_EQ(sky[305].snr, 40);  // Galileo 5
    EXPECT_EQ(sky[305].azimuth, 300);
    // After kStaleGroups + 1 GPS groups with no GLONASS or Galileo, those tables drop out. Only
    // GPS is left, and the highest PRN, 5, gives 6 places.
    for (int i = 0; i < gps::SkyMerger::kStaleGroups + 1; ++i) feed(nmea("GPGSV,1,1,01,05,45,121,34"));
    EXPECT_EQ(driver.get_satellites().size(), 6u);  // only GPS left
    EXPECT_EQ(driver.get_satellites()[5].azimuth, 121);
}

// Where two systems claim one place the freshest group wins, within one
// group the lower number; the table shown stays the last complete one while
// the next group is being collected.
TEST_F(Fixture, MergedPlacesGoToTheFreshestGroup) {
    // Each step feeds one sentence, then checks the SNR at place in the merged table.
    struct Step {
        std::string sentence;
        int place, snr;  // of the merged table afterwards
    };
    const std::vector<Step> steps = {
        {"GLGSV,1,1,02,06,30,100,25,70,20,050,21", 70, 21},  // one system: its own table
        {"GPGSV,1,1,01,70,45,120,33", 70, 33},               // GPS 70, fresher
        {"GAGSV,1,1,01,05,60,300,40", 70, 33},               // another system between
        {"GLGSV,1,1,02,06,30,100,26,70,20,050,22", 70, 26},  // slot 6 (70) before number 70, now the freshest
        {"GPGSV,2,1,02,70,45,120,34", 70, 26},               // a group begun, not complete
        {"GPGSV,2,2,02,71,10,010,11", 70, 34},
    };
    // The two-part GPS group leaves place 70 at 26 until its second sentence completes the group.
    for (const Step& step : steps) {
        feed(nmea(step.sentence));
        const std::vector<gps::Satellite>& sky = driver.get_satellites();
        ASSERT_GT(sky.size(), static_cast<std::size_t>(step.place)) << step.sentence;
        EXPECT_EQ(sky[static_cast<std::size_t>(step.place)].snr, step.snr) << step.sentence;
    }
    EXPECT_EQ(driver.get_satellites().size(), 306u);
    EXPECT_EQ(driver.get_satellites()[305].snr, 40);
}

// Sentences of one epoch stay pending until finish() reports them. A second finish() reports
// nothing more.
TEST_F(Fixture, FinishReportsTheLastEpochOnce) {
    feed(nmea(kRmc1) + nmea(kGga1));
    EXPECT_TRUE(rec.fixes.empty());
    driver.finish();
    ASSERT_EQ(rec.fixes.size(), 1u);
    EXPECT_EQ(rec.fixes[0].n_satellites, 5);
    driver.finish();
    EXPECT_EQ(rec.fixes.size(), 1u);
}

// A receiver that falls silent: its last epoch is reported while the state
// still says so, then the driver is as a new one on a silent receiver; what
// comes later is taken afresh, with nothing of before the silence in it.
TEST_F(Fixture, SilentReceiverFallsBackToNothingReceived) {
    // The trailing "$GPRMC,2253" leaves partial bytes pending, which receiver_silent must discard.
    feed(nmea("GPGSV,1,1,02,05,45,120,33,07,10,200,20") + nmea(kRmc1) + nmea(kGga1) + "$GPRMC,2253");
    ASSERT_EQ(driver.get_state(), gps::POSITION);
    ASSERT_FALSE(driver.get_satellites().empty());
    // Records the state seen while on_position runs. This proves the last epoch is reported before
    // the state falls back.
    struct StateAtFix : Recorder {
        void on_position(gps::Driver* d, const gps::GPSPoint& p, const liba::DateTime& t) override {
            Recorder::on_position(d, p, t);
            at_fix.push_back(d->get_state());
        }
        std::vector<int> at_fix;
    } seen;
    // The fallback reports go to the new listener.
    driver.set_listener(&seen);
    driver.receiver_silent();
    ASSERT_EQ(seen.fixes.size(), 1u);
    EXPECT_EQ(seen.at_fix, (std::vector<int>{gps::POSITION}));
    EXPECT_EQ(seen.fixes[0].n_satellites, 5);
    EXPECT_EQ(seen.states, (std::vector<int>{gps::UNKNOWN}));
    EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
    EXPECT_TRUE(driver.get_satellites().empty());
    EXPECT_EQ(driver.get_position(), gps::GPSPoint());
    EXPECT_EQ(driver.pending_bytes(), 0u);
    // Nothing more to fall back from: no second report.
    driver.receiver_silent();
    EXPECT_EQ(seen.states.size(), 1u);
    EXPECT_EQ(seen.fixes.size(), 1u);
    // Back: a GGA alone gives no fix (no RMC has dated an epoch since), and
    // the first epoch reported is the new one, never the one before.
    feed(nmea(kGga2));
    EXPECT_EQ(driver.get_state(), gps::POSITION);
    EXPECT_EQ(seen.fixes.size(), 1u);
    // RMC3 closes the :09 epoch. Its fix has second 9 and latitude 27.460 minutes, so nothing from
    // before the silence is mixed in.
    feed(nmea(kRmc2) + nmea(kRmc3));
    ASSERT_EQ(seen.fixes.size(), 2u);
    EXPECT_NEAR(seen.fixes[1].latitude, -(45 + 27.460 / 60), 1e-12);
    EXPECT_EQ(seen.fixes[1].date_time.second(), 9);
    EXPECT_EQ(seen.states, (std::vector<int>{gps::UNKNOWN, gps::POSITION}));
}

// Real captures with bytes flipped, dropped and repeated at random (a fixed
// seed): nothing out of range may come out, and the buffer stays bounded.
TEST(NmeaHostile, MutatedCapturesGiveOnlyValidReports) {
    std::string capture;
    ASSERT_TRUE(gps::load_nmea_capture(WR_TEST_DATA_DIR "/nmea/ublox-neo-m9n-nmea.log", capture));
    // A 32-bit linear congruential generator with a fixed seed, so every run applies the same
    // mutations. It returns the upper 24 bits of the state.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    struct Checker : gps::Driver::Listener {
        void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override {
            ok = ok && p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180 &&
                 p.course >= 0 && p.course < 2 * M_PI && p.speed >= 0;
            ++fixes;
        }
        // The satellite table must never grow past 1024 places.
        void on_state(gps::Driver* d) override { ok = ok && d->get_satellites().size() <= 1024; }
        bool ok = true;
        int fixes = 0;
    };
    for (int round = 0; round < 20; ++round) {
        std::string bytes = capture;
        for (int i = 0; i < 200; ++i) {
            // The four kinds of change are: a random byte, dropping up to 7 bytes, copying in up
            // to 39 bytes from elsewhere, and a framing character.
            std::size_t at = next() % bytes.size();
            switch (next() % 4) {
                case 0: bytes[at] = static_cast<char>(next()); break;
                case 1: bytes.erase(at, next() % 8); break;
                case 2: bytes.insert(at, bytes.substr(next() % bytes.size(), next() % 40)); break;
                default: bytes[at] = "$*,\r\n"[next() % 5]; break;
            }
        }
        Checker c;
        gps::DriverNMEA d(&c);
        // The chunk size is 1 to 600 bytes, so sentences split at varying points.
        std::size_t chunk = 1 + next() % 600;
        for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
            d.receive(bytes.data() + pos, static_cast<int32_t>(std::min(chunk, bytes.size() - pos)));
            // Checked after every call, not only at the end.
            ASSERT_LE(d.pending_bytes(), gps::DriverNMEA::kMaxPending);
        }
        EXPECT_TRUE(c.ok) << round;
    }
}

// Inputs that broke or could break the driver (hostile ranges, endless
// lines, nested starts), kept as fixtures; fuzzer finds join them.
TEST(NmeaHostile, FixturesGiveOnlyValidReports) {
    // Each fixture file is fed in chunks of 512 bytes. Range limits on fixes and table size must
    // hold.
    const char* names[] = {"huge_prn.nmea",    "out_of_range_coordinates.nmea", "many_groups.nmea",
                           "no_line_end.nmea", "nul_and_high_bytes.nmea",       "nested_dollars.nmea"};
    for (const char* name : names) {
        std::string bytes;
        ASSERT_TRUE(gps::load_nmea_capture(std::string(WR_TEST_SOURCE_DIR "/fuzz_fixtures/") + name, bytes)) << name;
        Recorder r;
        gps::DriverNMEA d(&r);
        gps::feed_in_chunks(d, bytes, 512);
        EXPECT_LE(d.pending_bytes(), gps::DriverNMEA::kMaxPending) << name;
        EXPECT_LE(d.get_satellites().size(), 1024u) << name;
        for (const gps::GPSPoint& p : r.fixes) {
            EXPECT_TRUE(p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180) << name;
            // Speed must also be finite and below 1e5.
            EXPECT_TRUE(std::isfinite(p.speed) && p.speed < 1e5 && p.course >= 0 && p.course < 2 * M_PI) << name;
        }
        // This fixture must still give its two fixes.
        if (std::string(name) == "nested_dollars.nmea") {
            EXPECT_EQ(r.fixes.size(), 2u);
        }
        // This fixture must give exactly one fix.
        if (std::string(name) == "out_of_range_coordinates.nmea") {
            EXPECT_EQ(r.fixes.size(), 1u);
        }
    }
}

}  // namespace
