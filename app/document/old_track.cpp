// Import of the older single-file track format (".cvx"), little-endian:
//   int32 format; int32 x 4 unused; when format is 1, two unused doubles;
//   int32 count; then count records of 64 bytes: double latitude (radians),
//   double longitude (radians), double height (metres), 40 unused bytes.
// A record whose latitude or longitude names no place is skipped (and
// counted in the log), never stored as a point at 0/0.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/document/track.h"
#include "base/file.h"
#include "base/log.h"
#include "gps/point.h"

namespace {

constexpr int kRecordSize = 64;
constexpr double kDegreesPerRadian = 57.29577951308232;

std::int32_t get_i32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

double get_f64(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads exactly n bytes; false at a short read.
bool read_exact(os::File& file, unsigned char* out, int n) {
    int got = 0;
    while (got < n) {
        const int r = file.read(out + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

// Whether a point record holds the height as it is (in centimetres, 32 bits);
// the record encoder stores others as 0 (not a number) or its nearest limit.
bool height_storable(double metres) { return std::isfinite(metres) && std::fabs(metres * 100.0) <= 2147483647.0; }

}  // namespace

Track::OldImport Track::import_old(const std::wstring& path, gps::Track& storage) {
    os::File file(path, 0);
    unsigned char header[40] = {};
    OldImport result;
    std::int64_t count = 0;
    std::int64_t header_size = 24;
    if (file.ok() && read_exact(file, header, 20)) {
        const bool with_doubles = get_i32(header) == 1;
        header_size = with_doubles ? 40 : 24;
        if (read_exact(file, header + 20, static_cast<int>(header_size) - 20))
            count = get_i32(header + header_size - 4);
    }
    // A count larger than the file can hold is cut to what is there.
    const std::int64_t bytes = file.size64();
    if (count > 0 && bytes >= 0) {
        const std::int64_t room = (bytes - header_size) / kRecordSize;
        if (count > room) count = room < 0 ? 0 : room;
    }
    gps::AppendReadFile* level0 = storage.level(0);
    unsigned char record[kRecordSize];
    for (std::int64_t i = 0; i < count && level0; ++i) {
        if (!read_exact(file, record, kRecordSize)) break;
        gps::GPSPoint point;
        point.latitude = get_f64(record) * kDegreesPerRadian;
        point.longitude = get_f64(record + 8) * kDegreesPerRadian;
        point.height = get_f64(record + 16);
        if (!gps::names_a_place(point.longitude, point.latitude)) {
            ++result.skipped;
            continue;
        }
        if (!height_storable(point.height)) ++result.heights_held;
        std::uint8_t out[gps::kPointRecordSize];
        point.encode_record(out);
        if (level0->write(out, gps::kPointRecordSize) != gps::kPointRecordSize) break;
        ++result.points;
    }
    storage.flush();
    storage.rebuild_levels();
    if (result.skipped > 0)
        liba::log_stream() << L"import old track '" << path << L"': " << result.skipped
                           << L" records skipped (their latitude or longitude names no place)\n";
    if (result.heights_held > 0)
        liba::log_stream() << L"import old track '" << path << L"': " << result.heights_held
                           << L" heights out of range stored as 0 or the nearest storable height\n";
    return result;
}
