#include "plugins/qzr/debug_log.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/sys/folders.h"

namespace qzr {

std::string DebugLog::default_path() {
    const std::string cache = plat::cache_folder();
    return cache.empty() ? std::string() : cache + "/wayrune/kq_log.log";
}

namespace {

// The path, once its folder is there (made private when missing); empty
// when it cannot be made.
std::string with_its_folder(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !plat::make_folders(path.substr(0, slash), 0700))
        return std::string();
    return path;
}

}  // namespace

DebugLog::DebugLog(const std::string& path, size_t rotate_bytes)
    : file_(with_its_folder(path), rotate_bytes < kBufferSize ? kBufferSize : rotate_bytes) {}

DebugLog::~DebugLog() { flush(); }

void DebugLog::flush() {
    if (buffer_.empty()) return;
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void DebugLog::write(const char* data, size_t size) {
    if (!file_.is_open() || size == 0) return;
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    if (buffer_.size() + size > kBufferSize) flush();
    if (size >= kBufferSize) {
        file_.write(data, size);
        return;
    }
    buffer_.append(data, size);
}

DebugLog& DebugLog::operator<<(const char* text) {
    if (text) write(text, std::strlen(text));
    return *this;
}

DebugLog& DebugLog::operator<<(const std::string& text) {
    write(text.data(), text.size());
    return *this;
}

DebugLog& DebugLog::operator<<(int32_t value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    write(buf, static_cast<size_t>(r.ptr - buf));
    return *this;
}

DebugLog& DebugLog::operator<<(double value) {
    char buf[400];  // "%f" of the largest double: 309 digits and six decimals
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return *this;
    write(buf, static_cast<size_t>(r.ptr - buf));
    return *this;
}

DebugLog& debug_log() {
    // Made at the first use and deliberately never destroyed: the order of
    // static destructors across shared objects at exit is not fixed.
    static DebugLog* log = [] {
        auto* made = new DebugLog(DebugLog::default_path());
        std::atexit([] { debug_log().flush(); });
        return made;
    }();
    return *log;
}

}  // namespace qzr
