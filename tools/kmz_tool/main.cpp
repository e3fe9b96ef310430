// kmz_tool: exports a track with marks to a KMZ archive, imports the track of
// a KMZ archive into a folder, and lists the marks of a KMZ (or KML) file.
//
//   kmz_tool export DIR/NAME OUT.kmz [--marks FILE.kmz]... [--mark NAME|COMMENT|ICON|LAT|LON]...
//   kmz_tool import IN.kmz DIR [--as NAME]
//   kmz_tool marks IN.kmz
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "gps/archive/kml.h"
#include "gps/storage/storage_log.h"
#include "gps/storage/track.h"
#include "tools/arg_parser.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kmz_tool export DIR/NAME OUT.kmz [--marks FILE.kmz]... [--mark NAME|COMMENT|ICON|LAT|LON]...\n"
                 "       kmz_tool import IN.kmz DIR [--as NAME]\n"
                 "       kmz_tool marks IN.kmz\n");
    return 2;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t cut = text.find(sep, start);
        parts.push_back(text.substr(start, cut == std::wstring::npos ? std::wstring::npos : cut - start));
        if (cut == std::wstring::npos) return parts;
        start = cut + 1;
    }
}

bool parse_mark(const std::string& arg, gps::Mark& mark) {
    std::vector<std::wstring> f = split(liba::to_wide(arg), L'|');
    if (f.size() != 5) return false;
    double lat = 0, lon = 0;
    const wchar_t* a = f[3].c_str();
    const wchar_t* b = f[4].c_str();
    if (!liba::parse_double_wide(lat, a, a + f[3].size()) || !liba::parse_double_wide(lon, b, b + f[4].size()))
        return false;
    mark.name = f[0];
    mark.comment = f[1];
    mark.icon = f[2].empty() ? gps::IconId() : gps::IconId(1, f[2]);
    mark.position = gps::GPSPoint(lon, lat);
    return true;
}

int do_export(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::wstring track_name = liba::to_wide(argv[2]);
    const std::wstring out = liba::to_wide(argv[3]);
    gps::Marks marks;
    int failure = 0;  // the exit code of a refused value (else the usage)
    const bool read =
        wrtool::ArgParser()
            .value("--marks",
                   [&](const char* path) {
                       gps::GoogleEarthKMZ in(liba::to_wide(path));
                       if (in.read_marks(marks)) return true;
                       std::fprintf(stderr, "kmz_tool: can't read marks from %s\n", path);
                       failure = 1;
                       return false;
                   })
            .value("--mark",
                   [&](const char* text) {
                       gps::Mark m;
                       if (!parse_mark(text, m)) {
                           std::fprintf(stderr, "kmz_tool: bad mark '%s' (NAME|COMMENT|ICON|LAT|LON)\n", text);
                           failure = 2;
                           return false;
                       }
                       marks.add_mark(m);
                       return true;
                   })
            .parse(argc, argv, 4);
    if (!read) return failure ? failure : usage();
    std::string level0 = liba::path_expanded_narrow(track_name + L".0");
    if (std::FILE* f = std::fopen(level0.c_str(), "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(stderr, "kmz_tool: no track at %s\n", argv[2]);
        return 1;
    }
    // Exporting only reads the track: its files stay as they are. They go
    // into the archive while the track opens, checks its levels and has its
    // points compressed.
    gps::KMZWriter writer(out);
    std::thread files([&writer, &track_name] { writer.add_track_files(track_name); });
    gps::Track track(track_name, gps::Track::Mode::read_only);
    const int points = track.count(0);
    const unsigned char black[3] = {0, 0, 0};
    // No points, no line (another reader takes an empty one for a point at 0,0).
    if (points > 0) writer.add_track(track, 0, points, L"", L"", black, 1);
    files.join();
    for (const gps::Mark& m : marks.marks) writer.add_mark(m.position, m.name, m.comment, m.icon);
    if (!writer.finish()) {
        std::fprintf(stderr, "kmz_tool: export to %s failed\n", argv[3]);
        return 1;
    }
    std::printf("exported %d points and %d marks to %s\n", points, marks.count(), argv[3]);
    return 0;
}

// Imports the archive's first track into DIR, under its own name or NAME.
int do_import(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--as") == 0 && argv[5][0] != '\0')) return usage();
    gps::GoogleEarthKMZ in(liba::to_wide(argv[2]));
    if (!in.is_open()) {
        std::fprintf(stderr, "kmz_tool: %s is not a readable KMZ archive\n", argv[2]);
        return 1;
    }
    const std::wstring folder = liba::to_wide(argv[3]);
    std::error_code ec;
    std::filesystem::create_directories(argv[3], ec);
    std::vector<std::wstring> tracks = in.list_tracks();
    if (tracks.empty()) {
        std::fprintf(stderr, "kmz_tool: %s holds no track\n", argv[2]);
        return 1;
    }
    const std::wstring name = argc == 6 ? liba::to_wide(argv[5]) : tracks.front();
    const std::wstring target = liba::path_join(folder, name);
    if (!in.import_track(tracks.front(), target)) {
        std::fprintf(stderr, "kmz_tool: the track in %s could not be imported (see above)\n", argv[2]);
        return 1;
    }
    // The imported level 0 is whole: its size tells the points (opening the
    // track would check every level once more).
    std::error_code size_error;
    const auto level0_bytes = std::filesystem::file_size(liba::path_expanded_narrow(target + L".0"), size_error);
    const long long points = size_error ? 0 : static_cast<long long>(level0_bytes / gps::kPointRecordSize);
    gps::Marks marks;
    in.read_marks(marks);
    std::printf("imported track %s: %lld points, %d marks\n", liba::to_narrow(name).c_str(), points, marks.count());
    return 0;
}

int do_marks(int argc, char** argv) {
    if (argc != 3) return usage();
    gps::GoogleEarthKMZ in(liba::to_wide(argv[2]));
    gps::Marks marks;
    if (!in.read_marks(marks)) {
        std::fprintf(stderr, "kmz_tool: no readable marks in %s\n", argv[2]);
        return 1;
    }
    for (const gps::Mark& m : marks.marks)
        std::printf("%.*s\t%.*s\t%.6f\t%.6f\t%.*s\n", static_cast<int>(m.name.utf8().size()), m.name.utf8().data(),
                    static_cast<int>(m.icon.name.utf8().size()), m.icon.name.utf8().data(), m.position.latitude,
                    m.position.longitude, static_cast<int>(m.comment.utf8().size()), m.comment.utf8().data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // What the library logs (refusals, damaged files) is shown to the user.
    gps::show_storage_log_on_stderr();
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "export") == 0) return do_export(argc, argv);
    if (std::strcmp(argv[1], "import") == 0) return do_import(argc, argv);
    if (std::strcmp(argv[1], "marks") == 0) return do_marks(argc, argv);
    return usage();
}
