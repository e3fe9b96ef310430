// Fuzzes the KMZ reader: marks, track listing and extraction of an archive
// made of the input bytes, and the KML reader on the bytes themselves.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/text.h"
#include "gps/archive/kml.h"

namespace {

// The scratch folder lives as long as the process and is removed at its exit,
// so fuzz runs leave nothing behind in /dev/shm or the temp folder.
struct Scratch {
    std::string dir;
    Scratch() {
        // tmpfs when there is one: every extraction syncs its files.
        std::string base = std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                               : std::filesystem::temp_directory_path().string();
        dir = base + "/wr-fuzz-kmz-XXXXXX";
        if (!::mkdtemp(dir.data())) std::abort();
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::string& scratch() {
    static Scratch s;
    return s.dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gps::Marks marks;
    gps::read_kml_marks(text, marks);
    for (const gps::Mark& m : marks.marks) {
        std::wstring coords = m.name.wide();
        gps::parse_coordinates(coords, marks.marks.front().position);
    }

    const std::string archive = scratch() + "/in.kmz";
    const std::string target = scratch() + "/target";
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        gps::GoogleEarthKMZ in(liba::to_wide(archive));
        in.read_marks(marks);
        for (const std::wstring& name : in.list_tracks()) in.extract(name, liba::to_wide(target));
        for (const std::wstring& entry : in.list_entries()) in.extract_entry(entry, liba::to_wide(target));
    }
    // Nothing may appear beside the archive but the target folder.
    for (const auto& e : std::filesystem::directory_iterator(scratch())) {
        std::string n = e.path().filename().string();
        if (n != "in.kmz" && n != "target") std::abort();
    }
    return 0;
}
