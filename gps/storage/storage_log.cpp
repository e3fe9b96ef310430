#include "gps/storage/storage_log.h"

#include <cstdio>
#include <mutex>

#include "base/log.h"
#include "base/text.h"

namespace gps {

namespace {
std::function<void(const std::wstring&)>& hook() {
    static std::function<void(const std::wstring&)> h;
    return h;
}
}  // namespace

void set_storage_log_hook(std::function<void(const std::wstring&)> h) { hook() = std::move(h); }

void storage_log(const std::wstring& text) {
    // Lines may come from several threads (an export copying files while
    // the track opens); a hook may log again.
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> hold(lock);
    liba::log_stream() << text;
    if (hook()) hook()(text);
}

bool storage_log_wanted() { return hook() || dynamic_cast<liba::TextOStreamEmpty*>(&liba::log_stream()) == nullptr; }

void show_storage_log_on_stderr() {
    set_storage_log_hook([](const std::wstring& text) {
        if (text.compare(0, 7, L"render:") != 0 && text.compare(0, 7, L"Track::") != 0)
            std::fputs(liba::to_narrow(text).c_str(), stderr);
    });
}

}  // namespace gps
