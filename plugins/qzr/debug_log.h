#pragma once
// The plug-in's own trace: map loading steps, layer reading, painting. Always
// on, no levels, no time stamps; every write reaches the file at once, so the
// trace is complete up to the last write even when the process ends abruptly.
//
// The file is "kq_log.log" in the user's cache folder ($XDG_CACHE_HOME/wayrune,
// else ~/.cache/wayrune), emptied at the first write of each run. It holds the
// user's positions, so it is private (mode 0600) and opened without following
// a link; a file that cannot be opened safely is not retried and the trace is
// then skipped.
#include <cstdint>
#include <string>

namespace qzr {

class DebugLog {
public:
    // Opens (creates, empties) the file at path; a failure leaves a log that
    // writes nothing.
    explicit DebugLog(const std::string& path);
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    bool is_open() const { return fd_ >= 0; }

    DebugLog& operator<<(const char* text);
    DebugLog& operator<<(const std::string& text);
    DebugLog& operator<<(int32_t value);  // decimal
    DebugLog& operator<<(double value);   // fixed notation, six decimals ("%f")

    // $XDG_CACHE_HOME/wayrune/kq_log.log, else ~/.cache/wayrune/kq_log.log;
    // empty when neither folder is known.
    static std::string default_path();

private:
    void write(const char* data, size_t size);
    int fd_ = -1;
};

// The plug-in's log, opened at the first call.
DebugLog& debug_log();

}  // namespace qzr
