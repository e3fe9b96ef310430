#pragma once
// Single instance: the device's named mutex and the hand-over of a command
// line from a second start to the running program.
//
// Both live in the user's private runtime folder (platform/sys/folders.h
// runtime_folder): $XDG_RUNTIME_DIR/wayrune, or, without it, a folder of the
// user's own in their cache folder; never a name another user could take.
//  - NamedMutex: an exclusive flock on "<folder>/<name>.lock". The kernel drops
//    it when the holder dies, so a killed instance never blocks the next one.
//  - The channel: a Unix socket "<folder>/<name>.sock" served on the UI thread
//    of the running instance. A later start connects, names the window class
//    it looks for, and the running instance sends that window WM_COPYDATA
//    (synchronously, as the device does across processes) before it answers.
//    A request is read as its bytes arrive, never waited for: the UI thread
//    goes on while a connection is idle or slow. A request must be whole
//    within 2 s and hold at most 1 MiB of data; at most 16 may be coming at
//    once (the oldest is dropped for a new one).
//    A later start waits at most its time limit for each step, the
//    connection included (a hung instance's queue of connections may be
//    full): a hung instance never holds it.
//    A copy that is ending answers nothing more but keeps its channel until
//    it exits (instance_end_serving): a later start whose connection it
//    closes unanswered waits, within its time limit, for that process to end.
//    A socket left behind by a killed instance is detected and replaced.
//    Only processes of the same user are served.
//    A socket path longer than a Unix socket's address takes (107 bytes: a
//    long cache folder and host name) is reached through a descriptor of its
//    folder instead ("/proc/self/fd/N/<name>.sock"); where even that cannot
//    be, the lock is not taken either, and the reason says why.
//  - The same channel answers a window look-up: whether the serving process
//    has a top-level window of a class and title, optionally bringing it to
//    the front. This is how one program finds another's window (the device's
//    FindWindow across processes).
#include <cstdint>
#include <string>

#include "platform/core/messages.h"

namespace plat {

class NamedMutex {
public:
    explicit NamedMutex(const std::wstring& name);
    ~NamedMutex();  // unlocks and closes
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // False when the lock file could not be made, or the channel of the same
    // name could not be reached beside it (the reason is in error()).
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    // Waits until this process holds it; timeout_ms < 0 waits without limit.
    // False on time-out or failure.
    bool lock(int timeout_ms = -1);
    bool try_lock();
    void unlock();
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    std::string error_;
};

// The private folder (runtime_folder); empty with a reason on failure.
std::string instance_folder(std::string* error = nullptr);

// Serves the channel `name` from this process (UI thread, through the queue's
// descriptor watches). Replaces a stale socket; refuses when another live
// process already serves the name. False (with a reason) on failure. One
// process may serve several names at once (a plug-in's dialog beside the
// program); listening again on a name replaces only that name's channel.
bool instance_listen(const std::wstring& name, std::string* error = nullptr);
// Stops serving one name; the other names stay served.
void instance_stop_listening(const std::wstring& name);
// Stops serving every name.
void instance_stop_listening();
// This process is ending: it answers nothing more on the channel `name`
// (requests not yet answered are dropped), but keeps the channel until the
// process exits (or serves the name again), whatever instance_stop_listening
// is called meanwhile. A later start that reaches it then waits for this
// process to end (instance_hand_over) instead of finding nobody while this
// copy still holds its locks.
void instance_end_serving(const std::wstring& name);
// Test hook: the time a request has to come whole (ms; 0 restores 2 s).
void instance_set_request_time_limit(int ms);

// The most data one hand-over carries (the running instance reads no more).
constexpr uint32_t kMaxHandOverBytes = 1u << 20;

enum class HandOver {
    none,           // nobody serves the channel (no instance, a stale socket, or an instance that
                    // ended while this waited), or no such window
    no_answer,      // an instance serves it but did not answer in time (hung, or still starting, or
                    // ending and still there at the time limit) or did not take the connection
    delivered,      // the window of the class took WM_COPYDATA
    dialog_raised,  // no such window, but a system dialog titled dialog_title was brought to the front
    too_large,      // more than kMaxHandOverBytes: nothing was sent, nobody was asked
};

// From a later start: asks the process serving `name` to send WM_COPYDATA
// (id, data, size bytes) to its top-level window of class window_class that
// has no owner; failing that, to bring to the front a window of class
// "#32770" titled dialog_title (when not empty). Waits at most timeout_ms.
// An instance that closes the connection unanswered (it is ending) is waited
// for: none once its process has ended within timeout_ms, else no_answer.
// result (if given) receives the window's answer to WM_COPYDATA. Data over
// kMaxHandOverBytes is never sent: the answer is too_large, whether or not
// an instance runs (none would mean that nobody does).
HandOver instance_hand_over(const std::wstring& name, const std::wstring& window_class,
                            const std::wstring& dialog_title, uintptr_t id, const void* data, uint32_t size,
                            int timeout_ms, LResult* result = nullptr);

// The command line as the device hands it over: id 0, UTF-16LE without a
// terminator.
HandOver instance_hand_over_command_line(const std::wstring& name, const std::wstring& window_class,
                                         const std::wstring& dialog_title, const std::wstring& command_line,
                                         int timeout_ms);

enum class WindowLookup {
    none,       // nobody serves the channel (no instance, a stale socket, or an instance that
                // ended while this waited), or no such window
    no_answer,  // an instance serves it but did not answer in time (busy, hung, or still starting)
                // or did not take the connection
    found,      // the serving process has the window (and raised it when asked)
};

// Asks the process serving `name` whether it has a top-level window of class
// window_class titled title (an empty text matches any, as find_window does).
// With raise, that window is also made the foreground window and brought to
// the top with the windows it owns. Waits at most timeout_ms for the answer
// (or, when the instance closes the connection unanswered, for its end).
WindowLookup instance_find_window(const std::wstring& name, const std::wstring& window_class, const std::wstring& title,
                                  bool raise, int timeout_ms);

}  // namespace plat
