// Fuzzes DriverNMEA::receive. The first byte chooses the chunk size, the rest
// is the stream. Every report must be in range; the buffer stays bounded.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gps/receiver/nmea.h"

namespace {

// Aborting makes the fuzzer record the input as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

struct Checker : gps::Driver::Listener {
    void on_position(gps::Driver*, const gps::GPSPoint& p, const liba::DateTime&) override {
        check(p.latitude >= -90.0 && p.latitude <= 90.0);
        check(p.longitude >= -180.0 && p.longitude <= 180.0);
        // The course must lie in [0, 2π); the constant is 2π.
        check(p.course >= 0.0 && p.course < 6.283185307179587);
        check(p.speed >= 0.0 && std::isfinite(p.speed));
        check(std::isfinite(p.height) && std::isfinite(p.pdop));
        // Every in-range point goes through encode_record and decode_record, so both see fuzzed
        // values.
        uint8_t record[gps::kPointRecordSize];
        p.encode_record(record);
        gps::GPSPoint back;
        back.decode_record(record);
    }
    void on_state(gps::Driver* d) override {
        check(d->get_state() >= gps::NO_DATA && d->get_state() <= gps::POSITION);
        // The satellite list may hold at most kMaxPrn + 1 entries.
        check(d->get_satellites().size() <= static_cast<std::size_t>(gps::kMaxPrn) + 1);
    }
    void on_sentence(gps::Driver*, const std::wstring& text) override { check(!text.empty() && text[0] == L'$'); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // % binds before *, so the size is 1 + (b % 64) * 8: b = 3 gives 25, b = 63 gives 505.
    std::size_t chunk = 1 + data[0] % 64 * 8;
    Checker checker;
    gps::DriverNMEA driver(&checker);
    // The stream starts after the size byte; min shortens the last chunk.
    for (std::size_t pos = 1; pos < size; pos += chunk) {
        std::size_t n = std::min(chunk, size - pos);
        driver.receive(data + pos, static_cast<int32_t>(n));
        // The pending buffer is checked after every chunk, not only at the end.
        check(driver.pending_bytes() <= gps::DriverNMEA::kMaxPending);
    }
    driver.finish();
    return 0;
}
