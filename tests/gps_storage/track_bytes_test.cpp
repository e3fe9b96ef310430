// The bytes a recording leaves in the level files, against a plain
// reference written from the file format: every point in level 0, level L
// (1..9) taking a point when it lies at least 4^(L-1) metres (GPSPoint's
// distance between the stored positions) from the last point level L took,
// or when level L is empty, and stopping at the first level that refuses.
// However the recorder speeds up its tests, its files must stay these bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "gps/storage/record_bytes.h"
#include "gps/storage/track.h"
#include "storage_test_util.h"

using namespace storage_test;

namespace {

struct Reference {
    std::string files[gps::kTrackLevels];
    gps::GPSPoint last[gps::kTrackLevels];
    int count[gps::kTrackLevels] = {};

    void append(const gps::GPSPoint& p, bool force) {
        unsigned char rec[gps::kPointRecordSize];
        p.encode_record(rec);
        files[0].append(reinterpret_cast<const char*>(rec), sizeof rec);
        // The position as level 0 keeps it.
        gps::GPSPoint stored;
        stored.longitude = gps::get_i32(rec) * gps::kRecordToAngle;
        stored.latitude = gps::get_i32(rec + 4) * gps::kRecordToAngle;
        stored.height = gps::get_i32(rec + 8) * 0.01;
        const int index = count[0]++;
        for (int l = 1; l < gps::kTrackLevels; ++l) {
            const double metres = std::pow(4.0, l - 1);
            if (!force && count[l] > 0 && stored.distance(last[l]) < metres) break;
            unsigned char out[gps::kLevelRecordSize];
            gps::put_i32(out, gps::get_i32(rec));
            gps::put_i32(out + 4, gps::get_i32(rec + 4));
            gps::put_i32(out + 8, index);
            gps::put_i32(out + 12, l == 1 ? index : count[l - 1] - 1);
            files[l].append(reinterpret_cast<const char*>(out), sizeof out);
            last[l] = stored;
            ++count[l];
        }
    }
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drive with steps from a few centimetres to hundreds of kilometres,
// heights that rise and fall, a pass over the 180th meridian and one near
// the pole, and now and then a value no record can hold.
std::vector<gps::GPSPoint> drive(int n) {
    std::vector<gps::GPSPoint> out;
    double lon = 179.9, lat = 60.0, height = 12.0;
    unsigned seed = 2024;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double step = 0.05 * std::pow(2.0, static_cast<double>((seed >> 10) % 23));
        const double heading = ((seed >> 16) & 0x3FF) * (6.283185307179586 / 1024.0);
        lat += step * std::cos(heading) / 111321.0;
        lon += step * std::sin(heading) / (111321.0 * std::max(0.01, std::cos(lat * 0.017453292519943295)));
        if (lat > 89.99) lat = 89.99;
        if (lat < -89.99) lat = -89.99;
        height += ((seed >> 4) % 7) - 3.0;
        gps::GPSPoint p(lon, lat);
        p.height = height;
        p.speed = step;
        p.n_satellites = static_cast<std::uint8_t>(seed % 13);
        if (i == n / 3) lat = 89.95;
        if (i % 997 == 500) p.longitude = 190.0;  // wrapped by the record
        if (i % 1499 == 700) p.height = std::nan("");
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(TrackBytes, RecordingWritesTheFilesTheFormatCallsFor) {
    ScratchDir dir;
    const std::vector<gps::GPSPoint> points = drive(6000);
    Reference ref;
    {
        // Recorded in three sittings (the second and third resume the files,
        // with no remembered last points), with a few forced points in the
        // last (an opening for recording makes the levels equal a rebuild
        // again, which knows nothing of forcing).
        std::size_t i = 0;
        for (std::size_t stop : {std::size_t{2500}, std::size_t{2501}, points.size()}) {
            gps::Track t(dir.wfile("~"));
            for (; i < stop; ++i) {
                const bool force = i > 2501 && i % 1777 == 3;
                ASSERT_TRUE(t.append(points[i], force)) << i;
                ref.append(points[i], force);
            }
        }
    }
    for (int l = 0; l < gps::kTrackLevels; ++l) {
        const std::string got = read_all(dir.file("~." + std::to_string(l)));
        EXPECT_EQ(got.size(), ref.files[l].size()) << "level " << l;
        EXPECT_TRUE(got == ref.files[l]) << "level " << l << " differs";
    }
    EXPECT_GT(ref.count[5], 10) << "the drive reaches the higher levels";
}
