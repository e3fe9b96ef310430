#pragma once
// Log streams and stopwatches.
//
// log_stream() hands out the process-wide log. It is a file while the DWORD
// "Log" under HKEY_CURRENT_USER\Software\Telka is not 0, and a stream that
// drops everything otherwise. A switch made through this process's registry
// takes effect at the next call; an edit of the store from outside within
// half a second (the value is kept that long, so a call costs no stat). The file is
// "%app_full_name%.txt" (mode 0600, never through a symbolic link): UTF-16LE with the byte-order mark FF FE, started
// afresh at every switch from off to on; no line ends or time stamps are
// added. The text each thread writes goes to the file a whole line at a time,
// under the stream's lock (os::TextOStreamFile below), so the lines of two
// threads never run into each other. A file holds at most os::Log::kMaxBytes: the text
// that would pass that goes into a fresh file, begun with its own mark,
// after the full one is kept as "<file>.old" (replacing the one before).
//
// A stream replaced by the switch is closed, never freed: a thread still
// writing through a reference it took earlier writes nothing.
#include <cstdint>
#include <mutex>
#include <string>

#include "base/text.h"
#include "util/private_file.h"

namespace liba {

class DateTime;

template <class C>
class TextOStream {
public:
    virtual ~TextOStream() = default;
    virtual void write(const C* begin, const C* end) = 0;
    virtual void flush() = 0;
};

// The stream used while logging is off.
class TextOStreamEmpty : public TextOStream<wchar_t> {
public:
    void write(const wchar_t*, const wchar_t*) override {}
    void flush() override {}
};

// The current log stream.
TextOStream<wchar_t>& log_stream();

// Names another log file (path macros allowed); the empty text restores
// "%app_full_name%.txt". While logging is on, the next log_stream() call
// starts the newly named file afresh. For a plug-in that keeps its own log,
// and for a program that must not touch its log before it knows it is the
// one instance running.
void set_log_path(const std::wstring& path);

// Each operator converts its operand to one text and writes it at once.
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const char* text);  // UTF-8 widened
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const std::string& text);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const wchar_t* text);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const std::wstring& text);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, int value);       // "%d"
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned value);  // "%u"
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, long value);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned long value);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, long long value);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, unsigned long long value);
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, double value);       // "%f"
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, bool value);         // "true"/"false"
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, Point p);            // "x y"
TextOStream<wchar_t>& operator<<(TextOStream<wchar_t>& s, const DateTime& t);  // DateTime::to_text

// Seconds since construction or the last restart, from the tick count.
class Stopwatch {
public:
    Stopwatch();
    double elapsed() const;
    double restart();

private:
    uint32_t start_;
};

// Seconds since the program was loaded.
double seconds_since_start();

// Milliseconds between laps, right across the 32-bit wrap of the tick count.
class TickCounter {
public:
    TickCounter();
    uint32_t lap();

private:
    uint32_t start_;
};

}  // namespace liba

namespace os {

// A text stream into a file, written as UTF-16LE after the mark FF FE. The
// file is created or truncated; a file that cannot be opened makes every
// write do nothing. Thread-safe: every write and flush holds the stream's lock,
// and the pieces one thread writes go to the file a whole line at a time (the
// text up to its last line end, or kLinePiece bytes at the most), so that the
// lines of two threads never run into each other; what a thread wrote after
// its last line end goes out with its next line, at flush() or when the
// thread ends.
// With a bound, a file holds at most that many bytes: a text that does not
// fit what is left goes whole into a fresh file (after its own mark), the
// full one kept as "<file>.old" (util::BoundedPrivateFile); a text longer
// than a whole file is cut between UTF-16 units.
template <class C>
class TextOStreamFile;

template <>
class TextOStreamFile<wchar_t> : public liba::TextOStream<wchar_t> {
public:
    static constexpr std::uint64_t kNoBound = UINT64_MAX;
    explicit TextOStreamFile(const std::wstring& path, std::uint64_t bound = kNoBound);
    ~TextOStreamFile() override;
    TextOStreamFile(const TextOStreamFile&) = delete;
    TextOStreamFile& operator=(const TextOStreamFile&) = delete;

    void write(const wchar_t* begin, const wchar_t* end) override;
    void flush() override;
    bool ok() const;
    // Closes the file; later writes do nothing.
    void close();

    // The most a thread holds back waiting for its line's end.
    static constexpr std::size_t kLinePiece = 64 * 1024;
    // Writes bytes (UTF-16LE) to the file at once, under the lock.
    void write_bytes(const std::string& bytes);

private:
    mutable std::mutex mutex_;
    util::BoundedPrivateFile file_;
};

// The locked file stream of the log, bounded: a run that logs for hours, or
// a receiver that floods it, keeps at most kMaxBytes in the file and as much
// in the ".old" file beside it.
template <class C>
class Log;

template <>
class Log<wchar_t> : public TextOStreamFile<wchar_t> {
public:
    static constexpr std::uint64_t kMaxBytes = 16u << 20;
    explicit Log(const std::wstring& path) : TextOStreamFile<wchar_t>(path, kMaxBytes) {}
};

}  // namespace os
