// Fuzz target: any bytes as the ten level files of a track. Checking,
// opening read-only and drawing must change nothing; opening for recording,
// appending and flushing must leave files the check finds consistent. When
// the first length byte is odd the files also get a seal made to fit them,
// whatever they hold: the openings then trust it, and must still neither
// crash nor read out of bounds (the levels it vouches for may stay as they
// are, so the check is not asked then).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "gps/storage/track.h"
#include "gps/storage/track_check.h"
#include "gps/storage/track_seal.h"

namespace {

// The scratch folder, in memory where the system offers it (the track syncs
// on every flush); a plain array so that it outlives the exit handler.
char g_folder[64];

void remove_scratch() {
    for (int l = 0; l < gps::kTrackLevels; ++l)
        std::remove((std::string(g_folder) + "/t." + std::to_string(l)).c_str());
    std::remove((std::string(g_folder) + "/t.seal").c_str());
    rmdir(g_folder);
}

const char* scratch_folder() {
    if (!g_folder[0]) {
        std::snprintf(g_folder, sizeof g_folder, "%s/fuzz-track-XXXXXX",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!mkdtemp(g_folder)) std::abort();
        std::atexit(remove_scratch);
    }
    return g_folder;
}

std::string read_all(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    } else {
        out = "<missing>";
    }
    return out;
}

class CountLines : public gps::Track::LineProcessor {
public:
    void on_line(const gps::TrackPosition&, const gps::TrackPosition&) override { ++lines; }
    int lines = 0;
};

}  // namespace

// The input: ten lengths (one byte each, see below; 255 leaves the level missing),
// then the bytes the levels share in turn, then points to append.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < gps::kTrackLevels) return 0;
    const std::string base = std::string(scratch_folder()) + "/t";
    size_t at = gps::kTrackLevels;
    for (int l = 0; l < gps::kTrackLevels; ++l) {
        const std::string path = base + "." + std::to_string(l);
        std::remove(path.c_str());
        if (data[l] == 255) continue;
        // Whole 8-byte steps (level 0 records are 32 bytes, the others 16),
        // and 3 bytes more when the high bit is set: torn records.
        const size_t want = static_cast<size_t>(data[l] & 0x7F) * 8 + (data[l] >> 7) * 3;
        const size_t n = want < size - at ? want : size - at;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (n) std::fwrite(data + at, 1, n, f);
        std::fclose(f);
        at += n;
    }
    std::remove(gps::seal_path(base).c_str());
    const bool forged = (data[0] & 1) != 0;
    if (forged) {
        int fds[gps::kTrackLevels];
        std::int64_t sizes[gps::kTrackLevels];
        for (int l = 0; l < gps::kTrackLevels; ++l) {
            const std::string path = base + "." + std::to_string(l);
            fds[l] = open(path.c_str(), O_RDONLY);
            struct stat st;
            sizes[l] = fds[l] >= 0 && fstat(fds[l], &st) == 0
                           ? st.st_size / gps::Track::record_size(l) * gps::Track::record_size(l)
                           : 0;
        }
        gps::TrackSeal seal;
        if (gps::make_seal(fds, sizes, seal)) gps::write_seal(gps::seal_path(base), seal);
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    std::string before[gps::kTrackLevels];
    for (int l = 0; l < gps::kTrackLevels; ++l) before[l] = read_all(base + "." + std::to_string(l));

    const std::wstring name = liba::to_wide(base);
    gps::check_track(base).summary();
    {
        gps::Track reader(name, gps::Track::Mode::read_only);
        CountLines lines;
        reader.render(gps::Track::RenderRequest(), 1000, &lines);
        if (reader.count(0) > 0) {
            gps::TrackPosition p = reader.read_position(reader.count(0) - 1);
            gps::GPSPoint centre;
            centre.longitude = p.longitude * gps::kRecordToAngle;
            centre.latitude = p.latitude * gps::kRecordToAngle;
            reader.render(gps::Track::RenderRequest(centre, 500.0, 5.0), 1000, &lines);
        }
    }
    for (int l = 0; l < gps::kTrackLevels; ++l)
        if (read_all(base + "." + std::to_string(l)) != before[l]) std::abort();  // a reader wrote

    {
        gps::Track writer(name);
        for (; at + 8 <= size; at += 8) {
            int32_t lon, lat;
            std::memcpy(&lon, data + at, 4);
            std::memcpy(&lat, data + at + 4, 4);
            gps::GPSPoint p;
            p.longitude = (lon % 180000000) * 1e-6;
            p.latitude = (lat % 85000000) * 1e-6;
            writer.append(p, false);  // as the program records (a forced point is in no rebuild)
        }
        writer.flush();
        CountLines lines;
        writer.render(gps::Track::RenderRequest(), 1000, &lines);
    }
    const gps::TrackCheck after = gps::check_track(base);
    if (!after.ok && !forged) {
        std::fprintf(stderr, "%s\n", after.summary().c_str());
        std::abort();
    }
    return 0;
}
