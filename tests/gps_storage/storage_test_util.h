#pragma once
// Helpers shared by the track storage and archive tests: scratch folders,
// points and the storage log's lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gps/point.h"
#include "gps/storage/storage_log.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

// A fresh folder under the temp folder, removed at the end of the test.
using ScratchDir = wrtest::TempDir;

// Collects what the storage code logs while it lives.
struct LogCapture {
    LogCapture() {
        gps::set_storage_log_hook([this](const std::wstring& l) { text += l; });
    }
    ~LogCapture() { gps::set_storage_log_hook(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool has(const std::wstring& part) const { return text.find(part) != std::wstring::npos; }
    std::wstring text;
};

// A point whose longitude, latitude and height are exactly what a level-0
// record stores, so points read back compare equal.
inline gps::GPSPoint quantised(double lon, double lat, double height = 0.0) {
    gps::GPSPoint p;
    p.longitude = static_cast<std::int32_t>(lon * gps::kAngleToRecord) * gps::kRecordToAngle;
    p.latitude = static_cast<std::int32_t>(lat * gps::kAngleToRecord) * gps::kRecordToAngle;
    p.height = static_cast<std::int32_t>(height * 100.0) * 0.01;
    return p;
}

// Metres north-south to degrees, near enough for spacing test points.
constexpr double kDegreesPerMetre = 1.0 / 111321.37777777777;

inline std::uintmax_t file_size(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

}  // namespace storage_test
