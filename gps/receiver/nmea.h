#pragma once
// The GPS driver interface and the NMEA 0183 driver: bytes from a receiver in,
// fixes, a receiver state and the satellites in view out, to one listener.
#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "gps/point.h"

namespace gps {

// The receiver state.
enum DriverState : int32_t {
    UNKNOWN = 0,      // nothing recognised yet
    NO_GPS = 1,       // never set by the drivers; kept for the state pictures
    NO_DATA = 2,      // good sentences arrive, but no RMC or GGA parsed yet
    NO_POSITION = 3,  // the receiver has no fix
    POSITION = 4,     // the receiver has a fix
};

// One entry of the satellites-in-view table, indexed by PRN.
struct Satellite {
    int32_t elevation = 0;  // degrees
    int32_t azimuth = 0;    // degrees
    int32_t snr = -1;       // dB; -1: no sentence filled this entry
    bool used = false;
};

// PRNs outside 1..kMaxPrn are ignored (they would be table indexes).
constexpr int kMaxPrn = 1023;

class Driver {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A fix epoch is complete; time is the local time of the report.
        virtual void on_position(Driver* driver, const GPSPoint& point, const liba::DateTime& time) = 0;
        // The state changed, or a complete GSV group renewed the satellite table.
        virtual void on_state(Driver* driver) = 0;
        // A sentence with a good checksum, from "$" up to (not including) "*".
        virtual void on_sentence(Driver* driver, const std::wstring& text) {
            (void)driver;
            (void)text;
        }
        // False when on_sentence does nothing: the driver then spares every
        // sentence its wide copy.
        virtual bool wants_sentences() const { return true; }
    };

    virtual ~Driver() = default;
    virtual DriverState get_state() const = 0;
    // Reserved query; the NMEA driver answers 0.
    virtual uint64_t get_flags() const = 0;
    virtual GPSPoint get_position() const = 0;
    virtual const std::vector<Satellite>& get_satellites() const = 0;
};

// Whether a receiver is heard at all: false with no driver, and for a driver
// in the state of a receiver that sends nothing (before its first good
// sentence, or once the receiver was taken for gone). What its last fix
// said (speed, course) is then no longer so.
inline bool receiver_heard(const Driver* driver) { return driver != nullptr && driver->get_state() >= NO_DATA; }

// Base of the sentence parsers. text starts at "$" and ends before "*"; parse
// answers true when the sentence is of the parser's type and every field read
// was valid, and stores its results only then.
class ParserNMEA {
public:
    virtual bool parse(const char* text, int32_t length) = 0;
    virtual ~ParserNMEA() = default;
};

// $--RMC,hhmmss[.ss],status,lat,N|S,lon,E|W,speed_kn,course_deg,ddmmyy,...
class CSRMC : public ParserNMEA {
public:
    bool parse(const char* text, int32_t length) override;

    liba::DateTime date_time;
    double longitude = 0.0;
    double latitude = 0.0;
    double speed = 0.0;   // m/s; an empty field keeps the last value
    double course = 0.0;  // radians in [0, 2 pi); an empty field keeps the last value
    bool valid = false;
};

// $--GGA,hhmmss[.ss],lat,N|S,lon,E|W,quality,nsat,hdop,alt,...
class CSGGA : public ParserNMEA {
public:
    bool parse(const char* text, int32_t length) override;

    liba::DateTime date_time;  // only the time of day is set
    double longitude = 0.0;
    double latitude = 0.0;
    int32_t quality = 0;
    int32_t satellites = 0;
    double hdop = 0.0;
    double altitude = 0.0;
};

// $--GSV,total,number,in_view,{prn,el,az,snr}*[,signal_id]
// Collects a group; parse answers true on the last sentence of a group.
class CSGSV : public ParserNMEA {
public:
    bool parse(const char* text, int32_t length) override;

    std::vector<Satellite> table;
    char talker[2] = {0, 0};  // of the group collected ("GP", "GL", ...)
};

// Receivers with several constellations send one GSV group per talker, each
// starting afresh. The sky shows them together: one table per talker, merged
// (PRNs that overlap between systems are moved to their own ranges: Galileo
// 301.., BeiDou 401.., QZSS 193..); a talker not heard for a while drops out.
class SkyMerger {
public:
    // A completed group; returns the merged table.
    const std::vector<Satellite>& add(const char talker[2], const std::vector<Satellite>& table);
    const std::vector<Satellite>& merged() const { return single_ ? entries_.front().table : merged_; }

    // Groups of other talkers after which a silent talker's table is dropped.
    static constexpr int kStaleGroups = 8;

private:
    // A filled entry of a talker's table and where it lands in the merged one.
    struct Place {
        uint16_t prn;
        uint16_t at;
    };
    struct Entry {
        char talker[2];
        std::vector<Satellite> table;
        std::vector<Place> places;  // the filled entries of table that land somewhere
        long last = 0;
    };
    std::vector<Entry> entries_;  // freshest first
    std::vector<Satellite> merged_;
    std::vector<uint16_t> written_;  // the places of merged_ filled, emptied again before the next merge
    bool single_ = false;            // one talker: its table is the merged one
    long groups_ = 0;
};

class DriverNMEA : public Driver {
public:
    explicit DriverNMEA(Driver::Listener* listener = nullptr);
    ~DriverNMEA() override = default;

    void set_listener(Driver::Listener* listener) { listener_ = listener; }
    Driver::Listener* listener() const { return listener_; }

    // Consumes a chunk of received bytes; every listener call happens inside.
    void receive(const void* bytes, int32_t count);

    // End of input (a finished capture): reports the epoch in progress, which
    // would otherwise wait for the next epoch's first sentence.
    void finish();

    DriverState get_state() const override { return state_; }
    uint64_t get_flags() const override { return 0; }
    GPSPoint get_position() const override { return reported_; }
    const std::vector<Satellite>& get_satellites() const override { return sky_.merged(); }

    // Bytes received and kept for a sentence not yet complete.
    std::size_t pending_bytes() const { return buffer_.size(); }
    // Sentences with a good checksum handled so far.
    uint64_t sentences() const { return sentences_; }

    // The receiver has gone silent (unplugged, switched off): the epoch in
    // progress is reported as at the end of input, then the driver is what a
    // new one on a receiver that sends nothing is: state UNKNOWN, no
    // satellites, the default reported position, nothing half received. The
    // listener hears on_state when that changed the state or the sky. The
    // next good sentence starts afresh.
    void receiver_silent();

    // Longest run of bytes kept while no sentence end arrives.
    static constexpr std::size_t kMaxPending = 1000;

protected:
    void set_state(DriverState s) { state_ = s; }

private:
    void handle_sentence(const char* text, int32_t length);
    void epoch_test(const liba::DateTime& t);
    void report_epoch();

    CSRMC rmc_;
    CSGGA gga_;
    CSGSV gsv_;
    GPSPoint epoch_;
    bool epoch_pending_ = false;  // the epoch fix took values not yet reported
    std::string buffer_;
    SkyMerger sky_;
    GPSPoint reported_;
    DriverState state_ = UNKNOWN;
    Driver::Listener* listener_ = nullptr;
    std::wstring sentence_;  // reused for on_sentence
    uint64_t sentences_ = 0;
};

}  // namespace gps
