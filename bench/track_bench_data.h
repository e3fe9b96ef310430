#pragma once
// Test tracks for the track and KMZ benchmarks: a walk of n points with
// 1-10 m steps and a slowly turning heading (it meanders over about 2000 km), made once per process in a
// scratch folder on tmpfs (the temp folder when /dev/shm is missing), or in
// the folder WR_BENCH_DIR names (to measure another file system, e.g. ext4).
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/text.h"
#include "gps/point.h"
#include "gps/storage/track.h"

namespace track_bench {

// The scratch folder, made at the first call and removed with everything in
// it when the program ends (the object that removes it owns the path).
inline const std::string& scratch_root() {
    struct Root {
        std::string path;
        bool made = false;
        Root() {
            const char* chosen = ::getenv("WR_BENCH_DIR");
            const std::string base = chosen && *chosen ? std::string(chosen)
                                     : std::filesystem::exists("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path().string();
            std::string tmpl = base + "/wr-track-bench-XXXXXX";
            made = ::mkdtemp(tmpl.data()) != nullptr;
            path = made ? tmpl : std::filesystem::temp_directory_path().string();
        }
        ~Root() {
            std::error_code ec;
            if (made) std::filesystem::remove_all(path, ec);
        }
    };
    static Root root;
    return root.path;
}

// The walk's i-th point, deterministic.
struct Walk {
    double lon = 24.9, lat = 60.2, heading = 1.57;
    unsigned seed = 42;
    gps::GPSPoint next() {
        seed = seed * 1664525u + 1013904223u;
        double step = 1.0 + (seed >> 8) % 10;
        heading += (static_cast<double>((seed >> 16) & 0xFF) - 127.5) * 0.0001;
        lat += step * std::cos(heading) / 111321.0;
        lon += step * std::sin(heading) / (111321.0 * std::cos(lat * 0.017453292519943295));
        gps::GPSPoint p(lon, lat);
        p.height = 20 + (seed >> 24) % 50;
        p.speed = step;
        return p;
    }
};

// The base name of a ready track of n points (levels built).
inline std::wstring track_of(int n) {
    static std::map<int, std::wstring> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    std::string dir = scratch_root() + "/t" + std::to_string(n);
    std::filesystem::create_directories(dir);
    std::wstring name = liba::to_wide(dir + "/~");
    {
        gps::Track t(name);
        t.clear();
        Walk w;
        unsigned char rec[gps::kPointRecordSize];
        for (int i = 0; i < n; ++i) {
            w.next().encode_record(rec);
            t.level(0)->write(rec, gps::kPointRecordSize);
        }
        t.level(0)->flush();
        t.rebuild_levels();
    }
    made[n] = name;
    return name;
}

}  // namespace track_bench
