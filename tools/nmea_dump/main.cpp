// nmea_dump FILE...: runs receiver captures through the NMEA driver in
// 512-byte chunks and prints one JSON line per report (FIX, SKY, STATE).
// Lines starting with "#" are comments and skipped. "-" reads standard input.
// The capture is read in pieces and the lines gathered into one small buffer
// written out whenever it fills, so a capture of any size runs in bounded
// memory, and little of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gps/receiver/nmea_capture.h"

namespace {

// Output gathered in memory is written once it passes this size (checked
// after every 512 bytes of input, which rarely give more than a few KiB).
constexpr std::size_t kFlushAt = 16 * 1024;

// Writes out and empties it; false when the write failed.
bool write_out(std::string& out) {
    bool ok = out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: nmea_dump FILE...\n");
        return 2;
    }
    int status = 0;
    bool written = true;
    std::string out;
    out.reserve(2 * kFlushAt);
    for (int i = 1; i < argc; ++i) {
        gps::CaptureReader reader(argv[i]);
        if (!reader.is_open()) {
            written = write_out(out) && written;
            std::fprintf(stderr, "nmea_dump: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        gps::JsonReportListener listener(&out);
        gps::DriverNMEA driver(&listener);
        std::string piece;
        const auto flush_full = [&] {
            if (out.size() >= kFlushAt) written = write_out(out) && written;
        };
        while (reader.next(piece)) gps::feed_chunks(driver, piece, 512, flush_full);
        driver.finish();
        if (reader.failed()) {
            written = write_out(out) && written;
            std::fprintf(stderr, "nmea_dump: read error in %s\n", argv[i]);
            status = 1;
        }
    }
    written = write_out(out) && written;
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "nmea_dump: cannot write the output\n");
        status = 1;
    }
#if defined(__SANITIZE_ADDRESS__)
    return status;  // the leak check runs at exit
#else
    // Everything is written: leave at once. The libraries' exit handlers
    // would only free what the system takes back anyway, and running them
    // loads pages of every library, a tenth of the tool's peak memory.
    std::_Exit(status);
#endif
}
