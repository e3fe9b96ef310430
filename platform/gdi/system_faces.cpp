// The system text engine's choice of font files: from the cache of earlier
// runs' resolutions (face_cache.h), else from fontconfig.
//
// fontconfig reads its whole configuration (tens of XML files, many
// milliseconds) before its first match, and its library (with the XML parser
// it needs) costs start-up time and memory just by being loaded. So it is
// opened at run time, only when the cache cannot serve: when the cache is
// missing or stale at start, its reading begins at once on a worker thread
// and overlaps the rest of the start-up; the first match waits for it (where
// no thread can be started it runs then, in the caller). A start whose fonts
// are all in the cache neither loads nor reads it.
#include <fontconfig/fontconfig.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/face_cache.h"
#include "platform/gdi/text_engine.h"
#include "platform/sys/module.h"

namespace plat::gdi_detail {
namespace {

// The fontconfig functions used here, looked up in the library at run time.
struct Fontconfig {
    decltype(&::FcInit) init = nullptr;
    decltype(&::FcFini) fini = nullptr;
    decltype(&::FcPatternCreate) pattern_create = nullptr;
    decltype(&::FcPatternDestroy) pattern_destroy = nullptr;
    decltype(&::FcPatternAddString) add_string = nullptr;
    decltype(&::FcPatternAddInteger) add_integer = nullptr;
    decltype(&::FcPatternAddBool) add_bool = nullptr;
    decltype(&::FcPatternGetString) get_string = nullptr;
    decltype(&::FcPatternGetInteger) get_integer = nullptr;
    decltype(&::FcConfigSubstitute) substitute = nullptr;
    decltype(&::FcDefaultSubstitute) default_substitute = nullptr;
    decltype(&::FcFontMatch) font_match = nullptr;
    decltype(&::FcConfigGetConfigFiles) config_files = nullptr;
    decltype(&::FcConfigGetConfigDirs) config_dirs = nullptr;
    decltype(&::FcConfigGetFontDirs) font_dirs = nullptr;
    decltype(&::FcStrListNext) list_next = nullptr;
    decltype(&::FcStrListDone) list_done = nullptr;
};

bool bind_fontconfig(Module m, Fontconfig& f) {
    return module_function(m, "FcInit", f.init) && module_function(m, "FcFini", f.fini) &&
           module_function(m, "FcPatternCreate", f.pattern_create) &&
           module_function(m, "FcPatternDestroy", f.pattern_destroy) &&
           module_function(m, "FcPatternAddString", f.add_string) &&
           module_function(m, "FcPatternAddInteger", f.add_integer) &&
           module_function(m, "FcPatternAddBool", f.add_bool) &&
           module_function(m, "FcPatternGetString", f.get_string) &&
           module_function(m, "FcPatternGetInteger", f.get_integer) &&
           module_function(m, "FcConfigSubstitute", f.substitute) &&
           module_function(m, "FcDefaultSubstitute", f.default_substitute) &&
           module_function(m, "FcFontMatch", f.font_match) &&
           module_function(m, "FcConfigGetConfigFiles", f.config_files) &&
           module_function(m, "FcConfigGetConfigDirs", f.config_dirs) &&
           module_function(m, "FcConfigGetFontDirs", f.font_dirs) && module_function(m, "FcStrListNext", f.list_next) &&
           module_function(m, "FcStrListDone", f.list_done);
}

// The library once opened (by fontconfig() below), for the release at exit.
std::atomic<const Fontconfig*> g_opened{nullptr};

// The library (opened at the first call); nullptr when it or one of the
// functions is missing.
const Fontconfig* fontconfig() {
    std::string why;
    const Fontconfig* fc = open_library_once<Fontconfig>(WR_FONTCONFIG_SONAME, bind_fontconfig, why);
    if (fc) g_opened = fc;
    return fc;
}

struct SystemFaces {
    std::mutex mutex;
    FaceCache cache;
    std::string cache_file;
    bool loaded = false;
    bool save_at_exit = false;
    std::atomic<bool> fontconfig_started{false};
    double read_started = 0;  // set by the reader before it reads
};

SystemFaces& system_faces() {
    // Deliberately leaked: fonts may be opened until process exit.
    static SystemFaces* s = new SystemFaces;
    return *s;
}

double seconds_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Starts fontconfig's reading (once). Its caches are released at exit, after
// the reading is over, so that leak checkers stay quiet: FcFini is
// registered before the future exists, and so runs after the future's end
// waited.
const std::shared_future<bool>& fontconfig_start() {
    static const std::shared_future<bool> ready = [] {
        system_faces().fontconfig_started = true;
        std::atexit([] {
            if (const Fontconfig* fc = g_opened.load()) fc->fini();
        });
        // The library is opened by the worker too: loading it is part of the cost.
        return std::async(std::launch::async | std::launch::deferred,
                          [] {
                              const Fontconfig* fc = fontconfig();
                              system_faces().read_started = seconds_now();
                              return fc && fc->init() == FcTrue;
                          })
            .share();
    }();
    return ready;
}

// Reads the cache once; starts fontconfig's reading when it cannot serve.
void load_cache(SystemFaces& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.cache_file = FaceCache::default_file();
    if (s.cache_file.empty() || !s.cache.load(s.cache_file)) (void)fontconfig_start();
}

void append_strings(const Fontconfig& fc, FcStrList* list, std::vector<std::string>& out) {
    if (!list) return;
    while (FcChar8* p = fc.list_next(list)) out.emplace_back(reinterpret_cast<const char*>(p));
    fc.list_done(list);
}

// Everything fontconfig read (or would read once it exists).
std::vector<std::string> fontconfig_inputs(const Fontconfig& fc) {
    std::vector<std::string> paths;
    append_strings(fc, fc.config_files(nullptr), paths);
    append_strings(fc, fc.config_dirs(nullptr), paths);
    append_strings(fc, fc.font_dirs(nullptr), paths);
    for (std::string& p : FaceCache::user_places()) paths.push_back(std::move(p));
    return paths;
}

// fontconfig's best match for a family, weight and slant; false when none.
bool fontconfig_match(const Fontconfig& fc, const std::string& family, bool bold, bool italic, FaceFile& out) {
    FcPattern* pat = fc.pattern_create();
    if (!pat) return false;
    fc.add_string(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fc.add_integer(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc.add_integer(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc.add_bool(pat, FC_SCALABLE, FcTrue);
    fc.substitute(nullptr, pat, FcMatchPattern);
    fc.default_substitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.font_match(nullptr, pat, &result);
    fc.pattern_destroy(pat);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool ok = fc.get_string(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.path = reinterpret_cast<const char*>(file);
        if (fc.get_integer(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    fc.pattern_destroy(match);
    return ok;
}

}  // namespace

void start_system_fonts() {
    SystemFaces& s = system_faces();
    std::lock_guard<std::mutex> lock(s.mutex);
    load_cache(s);
}

bool resolve_system_face(const std::string& family, bool bold, bool italic, FaceFile& out) {
    SystemFaces& s = system_faces();
    std::lock_guard<std::mutex> lock(s.mutex);
    load_cache(s);
    if (s.cache.find(family, bold, italic, out)) return true;
    if (!fontconfig_start().get()) return false;
    const Fontconfig& fc = *fontconfig();
    if (!fontconfig_match(fc, family, bold, italic, out)) return false;
    // A cache that did not serve this start is made afresh from what
    // fontconfig read; then this resolution joins it. It is written once, at
    // exit (a cache file need not survive a crash: the next start redoes it).
    if (!s.cache.valid()) s.cache.rebuild(fontconfig_inputs(fc), s.read_started);
    if (s.cache.add(family, bold, italic, out) && s.cache.changed() && !s.save_at_exit) {
        s.save_at_exit = true;
        std::atexit([] {
            SystemFaces& f = system_faces();
            std::lock_guard<std::mutex> l(f.mutex);
            if (f.cache.changed()) f.cache.save(f.cache_file);
        });
    }
    return true;
}

bool fontconfig_was_read() { return system_faces().fontconfig_started; }

}  // namespace plat::gdi_detail
