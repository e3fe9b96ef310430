// Fuzz target: any bytes as a receiver capture. Read from a file in pieces,
// the capture must come out as the comment filter makes of the whole bytes,
// and the driver must take it chunk by chunk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gps/nmea.h"
#include "gps/nmea_capture.h"

namespace {

// The capture file, in memory where the system offers it; a plain array so
// that it outlives the exit handler.
char g_path[64];

void remove_capture() { std::remove(g_path); }

const char* capture_path() {
    if (!g_path[0]) {
        std::snprintf(g_path, sizeof g_path, "%s/fuzz-capture-XXXXXX",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        const int fd = mkstemp(g_path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit(remove_capture);
    }
    return g_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FILE* f = std::fopen(capture_path(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    gps::CaptureReader reader(capture_path());
    if (!reader.is_open()) std::abort();
    std::string read, piece;
    while (reader.next(piece)) read += piece;
    if (reader.failed() || read != gps::strip_capture_comments(bytes)) std::abort();

    // The filter keeps its state across pieces: cut anywhere, the same bytes.
    const size_t cut = size ? data[0] % (size + 1) : 0;
    std::string pieces;
    gps::CaptureCommentFilter filter;
    filter.filter(bytes.data(), cut, pieces);
    filter.filter(bytes.data() + cut, size - cut, pieces);
    if (pieces != read) std::abort();

    gps::JsonReportListener listener;
    gps::DriverNMEA driver(&listener);
    gps::feed_in_chunks(driver, read, 1 + cut % 97);
    return 0;
}
