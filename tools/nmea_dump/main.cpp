// nmea_dump FILE...: runs receiver captures through the NMEA driver in
// 512-byte chunks and prints one JSON line per report (FIX, SKY, STATE).
// Lines starting with "#" are comments and skipped.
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
        std::string bytes;
        if (!gps::load_nmea_capture(argv[i], bytes)) {
            std::fprintf(stderr, "nmea_dump: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        gps::JsonReportListener listener;
        gps::DriverNMEA driver(&listener);
        gps::feed_in_chunks(driver, bytes, 512);
        for (const std::string& line : listener.lines) std::printf("%s\n", line.c_str());
    }
    return status;
}
