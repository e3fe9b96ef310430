// nmea_dump FILE...: runs receiver captures through the NMEA driver in
// 512-byte chunks and prints one JSON line per report (FIX, SKY, STATE).
// Lines starting with "#" are comments and skipped. "-" reads standard input.
// The capture is read in pieces and every line printed as it comes, so a
// capture of any size runs in bounded memory.
#include <cstdio>
#include <cstring>
#include <string>

#include "gps/nmea_capture.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: nmea_dump FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        gps::CaptureReader reader(argv[i]);
        if (!reader.is_open()) {
            std::fprintf(stderr, "nmea_dump: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        gps::JsonReportListener listener([](const std::string& line) { std::printf("%s\n", line.c_str()); });
        gps::DriverNMEA driver(&listener);
        std::string piece;
        while (reader.next(piece)) gps::feed_chunks(driver, piece, 512);
        driver.finish();
        if (reader.failed()) {
            std::fprintf(stderr, "nmea_dump: read error in %s\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
