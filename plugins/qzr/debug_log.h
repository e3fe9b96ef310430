#pragma once
// The plug-in's own trace: map loading steps, layer reading, painting, one
// line per screen conversion. Always on, no levels, no time stamps. Writes
// are gathered in memory and reach the file in blocks: when the buffer fills,
// when the plug-in finishes a load, a paint or a change of view (flush), and
// when the process exits. A host that converts thousands of track points per
// view then costs a few writes, not one per point; an abrupt end loses at
// most the lines since the last flush.
//
// The file is "kq_log.log" in the user's cache folder ($XDG_CACHE_HOME/wayrune,
// else ~/.cache/wayrune), emptied at the first write of each run. It holds the
// user's positions, so it is private (mode 0600) and opened without following
// a link; a file that cannot be opened safely is not retried and the trace is
// then skipped.
//
// Being always on, the trace is bounded: a file that would grow past
// kRotateBytes is renamed "kq_log.log.old" (replacing the one before) and a
// new file goes on, so hours of driving or a map of millions of layers keep
// at most twice the bound on the disk, the newest lines in the file.
#include <cstdint>
#include <string>

#include "util/private_file.h"

namespace qzr {

class DebugLog {
public:
    // Opens (creates, empties) the file at path; a failure leaves a log that
    // writes nothing. The file holds at most rotate_bytes (at least one block
    // of kBufferSize).
    explicit DebugLog(const std::string& path, size_t rotate_bytes = kRotateBytes);
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    bool is_open() const { return file_.is_open(); }
    // Writes what is gathered to the file.
    void flush();

    DebugLog& operator<<(const char* text);
    DebugLog& operator<<(const std::string& text);
    DebugLog& operator<<(int32_t value);  // decimal
    DebugLog& operator<<(double value);   // fixed notation, six decimals ("%f")

    // $XDG_CACHE_HOME/wayrune/kq_log.log, else ~/.cache/wayrune/kq_log.log;
    // empty when neither folder is known.
    static std::string default_path();

    // Bytes gathered before they are written.
    static constexpr size_t kBufferSize = 16 * 1024;
    // The most one file holds before it becomes the ".old" file.
    static constexpr size_t kRotateBytes = 16u << 20;

private:
    void write(const char* data, size_t size);
    util::BoundedPrivateFile file_;
    std::string buffer_;
};

// The plug-in's log, opened at the first call; what it gathered is written
// out when the process exits.
DebugLog& debug_log();

}  // namespace qzr
