#include "skinner/core/shared_language.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "base/path.h"

namespace skinner {

namespace {

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns;
    }
};

bool stamp_of(const std::wstring& path, Stamp& out) {
    struct stat st {};
    if (::stat(liba::path_expanded_narrow(path).c_str(), &st) != 0) return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.size = st.st_size;
    out.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

struct Loaded {
    Stamp stamp;
    std::weak_ptr<const liba::StringTranslator> texts;
};

}  // namespace

std::shared_ptr<const liba::StringTranslator> load_shared_language(const std::wstring& path) {
    static std::mutex lock;
    static std::map<std::wstring, Loaded> loaded;
    Stamp stamp;
    const bool stamped = stamp_of(path, stamp);
    std::lock_guard<std::mutex> hold(lock);
    if (stamped) {
        auto it = loaded.find(path);
        if (it != loaded.end() && it->second.stamp == stamp) {
            if (auto texts = it->second.texts.lock()) return texts;
        }
    }
    auto fresh = std::make_shared<liba::StringTranslator>();
    if (!fresh->load(path)) return nullptr;
    // A file whose stamp could not be read, or that changed while it was
    // read, is not shared: the next load reads it again.
    Stamp after;
    if (stamped && stamp_of(path, after) && after == stamp)
        loaded[path] = Loaded{stamp, fresh};
    else
        loaded.erase(path);
    return fresh;
}

}  // namespace skinner
