#include "base/log.h"

#include "base/datetime.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/core/clock.h"
#include "platform/sys/registry.h"
#include "util/private_file.h"

#include <chrono>
#include <vector>
#include <unistd.h>

namespace liba {

namespace {

// The switch is read again when this process has written the registry
// store since, or when half a second has passed (an edit from outside): a
// log line then costs no stat of the store.
bool log_switch_on() {
    static std::mutex mutex;
    static bool known = false, on = false;
    static std::uint64_t writes = 0;
    static std::chrono::steady_clock::time_point read_at;
    const std::uint64_t writes_now = plat::reg_store_writes();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(mutex);
    if (known && writes_now == writes && now - read_at < std::chrono::milliseconds(500)) return on;
    uint32_t value = 0;
    reg_read_dword(kProgramKey, L"Log", value);
    known = true;
    on = value != 0;
    writes = writes_now;
    read_at = now;
    return on;
}

void put(TextOStream<wchar_t>& s, const std::wstring& text) { s.write(text.data(), text.data() + text.size()); }

void put_narrow(TextOStream<wchar_t>& s, const std::string& text) { put(s, to_wide(text)); }

std::mutex path_mutex;
std::wstring& log_path_override() {
    static auto* p = new std::wstring();
    return *p;
}

std::wstring log_path() {
    std::lock_guard<std::mutex> guard(path_mutex);
    std::wstring p = log_path_override();
    return p.empty() ? std::wstring(L"%app_full_name%.txt") : p;
}

}  // namespace

void set_log_path(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(path_mutex);
    log_path_override() = path;
}

TextOStream<wchar_t>& log_stream() {
    static std::mutex mutex;
    static TextOStream<wchar_t>* current = nullptr;
    static bool current_on = false;
    static auto* current_path = new std::wstring();
    bool on = log_switch_on();
    const std::wstring path = on ? log_path() : std::wstring();
    std::lock_guard<std::mutex> guard(mutex);
    if (current && on == current_on && path == *current_path) return *current;
    // The old stream stays allocated: another thread may still hold it. A
    // closed file stream writes nothing.
    // Retired streams are kept (closed) for the life of the process.
    static auto* retired = new std::vector<TextOStream<wchar_t>*>();
    if (current) retired->push_back(current);
    if (auto* file = dynamic_cast<os::TextOStreamFile<wchar_t>*>(current)) file->close();
    current_on = on;
    *current_path = path;
    if (on)
        current = new os::Log<wchar_t>(path);
    else
        current = new TextOStreamEmpty();
    return *current;
}

TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const char* text) {
    put_narrow(s, text ? std::string(text) : std::string());
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const std::string& text) {
    put_narrow(s, text);
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const wchar_t* text) {
    if (text) put(s, std::wstring(text));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const std::wstring& text) {
    put(s, text);
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, int value) {
    put_narrow(s, int_to_text(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned value) {
    put_narrow(s, std::to_string(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, long value) {
    put_narrow(s, std::to_string(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned long value) {
    put_narrow(s, std::to_string(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, long long value) {
    put_narrow(s, std::to_string(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned long long value) {
    put_narrow(s, std::to_string(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, double value) {
    put_narrow(s, double_to_text(value));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, bool value) {
    put(s, value ? std::wstring(L"true") : std::wstring(L"false"));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, Point p) {
    put_narrow(s, int_to_text(p.x) + " " + int_to_text(p.y));
    return s;
}
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const DateTime& t) {
    std::string text;
    t.to_text(text);
    put_narrow(s, text);
    return s;
}

Stopwatch::Stopwatch() : start_(plat::tick_count()) {}

double Stopwatch::elapsed() const { return static_cast<uint32_t>(plat::tick_count() - start_) * 0.001; }

double Stopwatch::restart() {
    uint32_t now = plat::tick_count();
    double seconds = static_cast<uint32_t>(now - start_) * 0.001;
    start_ = now;
    return seconds;
}

namespace {
const Stopwatch program_stopwatch;
}

double seconds_since_start() { return program_stopwatch.elapsed(); }

TickCounter::TickCounter() : start_(plat::tick_count()) {}

uint32_t TickCounter::lap() {
    uint32_t now = plat::tick_count();
    uint32_t d = now - start_;
    start_ = now;
    return d;
}

}  // namespace liba

namespace os {

TextOStreamFile<wchar_t>::TextOStreamFile(const std::wstring& path, std::uint64_t bound)
    : file_(liba::path_expanded_narrow(path), bound, std::string("\xFF\xFE", 2), 2) {}

TextOStreamFile<wchar_t>::~TextOStreamFile() { close(); }

namespace {

// What the calling thread wrote to a stream after its last line end. The
// streams of the log are never freed (a retired one is closed and kept), so
// the owner stays valid for the thread's life; the text goes out when the
// thread writes to another stream, and when the thread ends.
struct PendingLine {
    TextOStreamFile<wchar_t>* owner = nullptr;
    std::string bytes;

    void hand_out() {
        if (owner && !bytes.empty()) owner->write_bytes(bytes);
        bytes.clear();
    }
    ~PendingLine() { hand_out(); }
};

thread_local PendingLine pending_line;

}  // namespace

void TextOStreamFile<wchar_t>::write_bytes(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    file_.write(bytes.data(), bytes.size());
}

void TextOStreamFile<wchar_t>::write(const wchar_t* begin, const wchar_t* end) {
    PendingLine& line = pending_line;
    if (line.owner != this) {
        line.hand_out();
        line.owner = this;
    }
    // Out goes the text up to the last line end written now, or all of it
    // once the line grew too long.
    const wchar_t* after_line = end;
    while (after_line != begin && after_line[-1] != L'\n') --after_line;
    liba::append_utf16le(line.bytes, begin, after_line);
    std::size_t cut = after_line != begin ? line.bytes.size() : 0;
    liba::append_utf16le(line.bytes, after_line, end);
    if (cut == 0 && line.bytes.size() < kLinePiece) return;
    if (cut == 0) cut = line.bytes.size();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        file_.write(line.bytes.data(), cut);
    }
    line.bytes.erase(0, cut);
}

void TextOStreamFile<wchar_t>::flush() {
    if (pending_line.owner == this) pending_line.hand_out();
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_.is_open()) ::fdatasync(file_.descriptor());
}

bool TextOStreamFile<wchar_t>::ok() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return file_.is_open();
}

void TextOStreamFile<wchar_t>::close() {
    // What the closing thread still holds of its line goes in first.
    if (pending_line.owner == this) pending_line.hand_out();
    std::lock_guard<std::mutex> guard(mutex_);
    file_.close();
}

}  // namespace os
