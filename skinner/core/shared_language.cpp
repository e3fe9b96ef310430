#include "skinner/core/shared_language.h"

#include <map>
#include <mutex>

#include "base/file.h"

namespace skinner {

namespace {

struct Loaded {
    os::PathStatus stamp;
    std::weak_ptr<const liba::StringTranslator> texts;
};

}  // namespace

std::shared_ptr<const liba::StringTranslator> load_shared_language(const std::wstring& path) {
    static std::mutex lock;
    static std::map<std::wstring, Loaded> loaded;
    const os::PathStatus stamp = os::path_status(path);
    const bool stamped = stamp.found;
    std::lock_guard<std::mutex> hold(lock);
    if (stamped) {
        auto it = loaded.find(path);
        if (it != loaded.end() && it->second.stamp.same_file_state(stamp)) {
            if (auto texts = it->second.texts.lock()) return texts;
        }
    }
    auto fresh = std::make_shared<liba::StringTranslator>();
    if (!fresh->load(path)) return nullptr;
    // A file whose stamp could not be read, or that changed while it was
    // read, is not shared: the next load reads it again.
    const os::PathStatus after = os::path_status(path);
    if (stamped && after.found && after.same_file_state(stamp))
        loaded[path] = Loaded{stamp, fresh};
    else
        loaded.erase(path);
    return fresh;
}

}  // namespace skinner
