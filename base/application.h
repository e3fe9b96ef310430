#pragma once
// The application object and the single-instance rule.
//
// os::Application is constructed first and destroyed last; it owns the UI
// thread's active-object scheduler. A second start of the program hands its
// command line to the running instance and ends (the platform's
// single-instance channel, platform/core/instance.h):
//
//   open bracket   class name "SkinnerClass_" + name (at most 38 characters);
//                  takes the named lock of that name (waiting while another
//                  instance is starting), then asks a running instance to
//                  deliver the command line (WM_COPYDATA, id 0, UTF-16LE) to
//                  its unowned window of that class, or to raise its system
//                  dialog titled with the name; true when one did. Otherwise
//                  this instance takes the running lock ("<class>.run", held
//                  until the object is destroyed) and starts serving the
//                  channel itself.
//   close bracket  releases the named lock (the running lock stays).
// The running lock decides whether another copy runs, not the channel: when
// nobody took the command line but another process holds the running lock
// (its channel cannot be reached), this start ends, saying so on stderr. So
// does a start whose command line is more than the hand-over carries
// (kMaxHandOverBytes), and one that the running instance did not answer in
// time: start_refused() is then true, and nothing of the command line was
// delivered. A copy that is ending answers no hand-over: the hand-over waits
// for its end (platform/core/instance.h), its running lock is then free, and
// this start runs.
// A killed instance leaves a socket nobody answers and a lock nobody holds;
// the next start replaces the one and takes the other.
// When the locks or the channel cannot be set up, the program goes on without
// the rule and says so on stderr at once and in its log at the close bracket.
#include <memory>
#include <string>

#include "platform/core/window.h"

class CActiveScheduler;
namespace plat {
class NamedMutex;
}

namespace os {

class Application {
public:
    explicit Application(void* hinstance = nullptr);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();
    CActiveScheduler* scheduler() const { return scheduler_; }
    void* hinstance() const { return hinstance_; }

    bool show_running_instance_open_bracket(const std::wstring& command_line, const std::wstring& name);
    void show_running_instance_close_bracket();
    // Between the brackets of the one instance: it holds both locks and
    // serves the channel, so no other copy of the program runs (what one
    // leaves behind is this one's to clear).
    bool holds_single_instance_guard() const;
    // The open bracket ended this start without handing its command line
    // over (too long, not answered, or another copy runs that took nothing);
    // the reason went to stderr. The caller ends with a failure status.
    bool start_refused() const { return refused_; }

    // "SkinnerClass_" + the name given to the open bracket.
    const std::wstring& window_class_name() const { return class_name_; }
    const std::wstring& application_name() const { return name_; }

    static constexpr size_t kMaxClassName = 38;
    static constexpr int kHandOverTimeoutMs = 10000;

private:
    void release_mutex();
    void guard_unset(const std::string& why);
    // This start ends without its command line taken; says why on stderr.
    void refuse(const std::string& why);

    void* hinstance_;
    std::unique_ptr<plat::NamedMutex> mutex_;
    // Held from the open bracket of the one instance to its destruction.
    std::unique_ptr<plat::NamedMutex> running_;
    std::wstring class_name_ = L"SkinnerClass_";
    std::wstring name_;
    CActiveScheduler* scheduler_ = nullptr;
    bool found_ = false;
    bool refused_ = false;
    bool listening_ = false;
    std::wstring command_line_;
    std::wstring guard_problem_;  // why the single-instance guard is not set up
};

}  // namespace os
