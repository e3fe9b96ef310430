#include "base/application.h"

#include <cstdio>
#include <string>

#include "base/active.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/core/clock.h"
#include "platform/core/instance.h"

namespace os {

namespace {

Application* the_application = nullptr;

void log_tick(int step) {
    liba::log_stream() << static_cast<int>(plat::tick_count()) << L" Application::~Application " << step << L"\n";
}

}  // namespace

Application::Application(void* hinstance) : hinstance_(hinstance) {
    if (the_application) liba::fatal_error(L"Application::Application", L"instance != 0");
    the_application = this;
    scheduler_ = new CActiveScheduler();
}

Application::~Application() {
    log_tick(1);
    delete scheduler_;
    scheduler_ = nullptr;
    log_tick(2);
    release_mutex();
    if (listening_) plat::instance_stop_listening(class_name_);
    listening_ = false;
    // Last: until here a later start finds this copy running.
    running_.reset();
    log_tick(3);
    log_tick(4);
    the_application = nullptr;
}

Application* Application::instance() { return the_application; }

void Application::release_mutex() { mutex_.reset(); }

bool Application::show_running_instance_open_bracket(const std::wstring& command_line, const std::wstring& name) {
    name_ = name;
    class_name_ = L"SkinnerClass_" + name;
    if (class_name_.size() > kMaxClassName)
        liba::fatal_error(L"Application::Application", L"Application name is too long. Sorry.");
    if (!mutex_) {
        auto m = std::make_unique<plat::NamedMutex>(class_name_);
        if (!m->ok() || !m->lock()) {
            liba::log_stream() << L"Application::show_running_instance_open_bracket mutex==0\n";
            guard_unset(m->error().empty() ? "the lock could not be taken" : m->error());
            return false;
        }
        mutex_ = std::move(m);
    }
    command_line_ = command_line;
    found_ = false;
    refused_ = false;
    switch (plat::instance_hand_over_command_line(class_name_, class_name_, name_, command_line, kHandOverTimeoutMs)) {
        case plat::HandOver::delivered:
            liba::log_stream() << L"Application::EnumProc window found\n";
            found_ = true;
            break;
        case plat::HandOver::dialog_raised:
            liba::log_stream() << L"Application::EnumProc window found 2\n";
            found_ = true;
            break;
        case plat::HandOver::no_answer:
            // A running instance that does not answer (hung or still starting):
            // starting a second one would break the rule, so this start ends.
            liba::log_stream() << L"Application::EnumProc window found, no answer\n";
            refuse("another copy is running but did not answer");
            break;
        case plat::HandOver::too_large:
            // Never sent, so never a sign that nobody runs: this start ends.
            refuse("the command line is longer than a running copy takes (at most " +
                   std::to_string(plat::kMaxHandOverBytes) + " bytes as UTF-16)");
            break;
        case plat::HandOver::none: break;
    }
    // Nobody took the command line: this is the one instance only when no
    // other copy holds the running lock (one that is ending, or whose
    // channel cannot be reached, took nothing but still runs).
    if (!found_ && !running_) {
        auto running = std::make_unique<plat::NamedMutex>(class_name_ + L".run");
        if (running->try_lock())
            running_ = std::move(running);
        else if (running->ok())
            refuse("another copy is running and took nothing (it may be ending)");
        else
            guard_unset(running->error());
    }
    // The first instance serves the later starts (its windows are looked up
    // when a hand-over comes).
    if (!found_ && !listening_) {
        std::string why;
        listening_ = plat::instance_listen(class_name_, &why);
        if (!listening_) {
            liba::log_stream() << L"Application: single-instance channel not served: " << why << L"\n";
            guard_unset(why);
        }
    }
    return found_;
}

void Application::refuse(const std::string& why) {
    found_ = true;
    refused_ = true;
    std::fprintf(stderr, "%s: %s; this start ends\n", liba::to_narrow(name_).c_str(), why.c_str());
}

void Application::guard_unset(const std::string& why) {
    // The program goes on without the rule, but never silently: a second
    // copy could then run beside this one.
    guard_problem_ = L"Application: the single-instance guard is not set up (" + liba::to_wide(why) +
                     L"); another copy of the program may run at the same time";
    std::fprintf(stderr, "%s\n", liba::to_narrow(guard_problem_).c_str());
}

bool Application::holds_single_instance_guard() const {
    return mutex_ && mutex_->locked() && running_ && listening_ && !found_;
}

void Application::show_running_instance_close_bracket() {
    // Said again once the program's own log is open (a start logs nowhere
    // until it knows it is the one instance).
    if (!guard_problem_.empty()) liba::log_stream() << guard_problem_ << L"\n";
    release_mutex();
}

}  // namespace os
