// Fuzz target: any bytes as a receiver capture. Read from a file in pieces,
// the capture must come out as the comment filter makes of the whole bytes,
// and the driver must take it chunk by chunk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "gps/receiver/nmea.h"
#include "gps/receiver/nmea_capture.h"

namespace {

const char* capture_path() { return fuzz::scratch_file("fuzz-capture"); }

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
