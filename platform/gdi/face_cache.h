#pragma once
// The system text engine's resolutions of a family, weight and slant to a
// font file, kept across runs so that a start-up whose fonts are all known
// does not read fontconfig's whole configuration.
//
// The file holds the resolutions and what they depend on: the settings that
// steer fontconfig (its environment variables, the locale, the home and XDG
// folders, the program's name) and, for every font folder, configuration
// file and configuration folder fontconfig reads (and the user's places that
// would be read once they exist) and every resolved font file, whether it
// exists, its modification time and its size. It is trusted only while all
// of these are unchanged, as fontconfig's own caches are: installing or
// removing a font changes its folder's time, so the next start asks
// fontconfig again. A missing, stale or damaged file is ignored.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat::gdi_detail {

struct FaceFile {
    std::string path;
    int index = 0;
};

class FaceCache {
public:
    // Reads file; true when it is well formed and still valid. Otherwise
    // the cache is empty and not valid.
    bool load(const std::string& file);
    bool valid() const { return valid_; }
    // The resolution recorded for this program, family, weight and slant.
    bool find(const std::string& family, bool bold, bool italic, FaceFile& out) const;

    // Starts afresh from what fontconfig reads now (after its configuration
    // was read, which began at read_started, seconds since the epoch): the
    // settings and these paths are recorded as they are now. Not valid when a
    // path changed after read_started (fontconfig may have seen it before).
    void rebuild(const std::vector<std::string>& paths, double read_started);
    // Records a resolution (its file is watched too). False when it cannot
    // be kept (a name with a line break or tab, a cache that is not valid).
    bool add(const std::string& family, bool bold, bool italic, const FaceFile& face);
    // Whether add() changed anything since load or the last save.
    bool changed() const { return changed_; }
    // Writes the cache (replacing the file safely, making its folder).
    bool save(const std::string& file);

    // The cache file: <cache folder>/wayrune/fonts.cache; empty when there
    // is no cache folder.
    static std::string default_file();
    // The user's font and configuration places fontconfig reads when they
    // exist (recorded as missing otherwise).
    static std::vector<std::string> user_places();

private:
    struct Watched {
        std::string path;
        char kind = '-';  // 'f' file, 'd' folder, '-' missing
        int64_t mtime_ns = 0;
        int64_t size = 0;
    };
    static Watched look_at(const std::string& path);
    static std::string key(const std::string& family, bool bold, bool italic);

    std::vector<std::pair<std::string, std::string>> settings_;
    std::vector<Watched> watched_;
    std::map<std::string, FaceFile> faces_;
    bool valid_ = false;
    bool changed_ = false;
};

}  // namespace plat::gdi_detail
