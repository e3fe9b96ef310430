#pragma once
// The application object and the single-instance rule.
//
// os::Application is constructed first and destroyed last; it owns the UI
// thread's active-object scheduler. A second start of the program hands its
// command line to the running instance and ends:
//
//   open bracket   class name "SkinnerClass_" + name (at most 38 characters);
//                  takes the named lock (an flock on <runtime>/<class>.lock,
//                  waiting while another instance is starting), then looks for
//                  a running instance at <runtime>/<class>.sock and, when one
//                  answers, hands over the command line (data id 0, UTF-16LE,
//                  acknowledged within 10 s) and returns true;
//   receiving      the running instance listens once its main window exists
//                  (register_instance_window, called by the skinned UI for the
//                  first ownerless form window of the class) and delivers each
//                  hand-over to that window as WM_COPYDATA, on the UI thread;
//   close bracket  releases the lock.
// A killed instance leaves a socket nobody answers; the next start removes it
// (under the lock) and runs as the first instance.
#include <string>

#include "platform/core/window.h"

class CActiveScheduler;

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

    // "SkinnerClass_" + the name given to the open bracket.
    const std::wstring& window_class_name() const { return class_name_; }
    const std::wstring& application_name() const { return name_; }

    // Makes the window the receiver of hand-overs from later starts. True when
    // the instance now listens.
    bool register_instance_window(plat::Window window);
    // Stops listening (also done by the destructor).
    void unregister_instance_window(plat::Window window);

    static constexpr size_t kMaxClassName = 38;
    static constexpr unsigned kHandOverTimeoutMs = 10000;
    static constexpr uint32_t kMaxHandOverBytes = 64 * 1024;

private:
    void release_lock();
    bool hand_over(const std::string& socket_path, const std::wstring& command_line);
    void on_connection();

    void* hinstance_;
    int lock_fd_ = -1;
    std::wstring class_name_ = L"SkinnerClass_";
    std::wstring name_;
    CActiveScheduler* scheduler_ = nullptr;
    bool found_ = false;
    std::wstring command_line_;
    plat::Window receiver_;
    int listen_fd_ = -1;
    int watch_id_ = 0;
    std::string socket_path_;
};

}  // namespace os
