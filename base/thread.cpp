/*
 * Implements a restartable worker thread over std::thread, an event built on a mutex and a
 * condition variable, atomic counters and a sleep. Thread's started_ and finished_ flags tell
 * whether a body is running; start() and join() change thread_ only under mutex_, and the body's
 * wrapper sets finished_ once run() returns.
 */
#include "base/thread.h"

#include "base/fatal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <time.h>

namespace liba {

Thread::~Thread() {
    if (running()) fatal_error(L"Thread::~Thread()", L"Thread destroyed while running");
    // A finished body's thread is still joinable and must be joined, or std::thread's destructor
    // would end the process.
    join();
}

bool Thread::start() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (started_.load() && !finished_.load()) return false;
    // Joins the previous, finished body, since assigning over a joinable std::thread terminates.
    if (thread_.joinable()) thread_.join();
    stop_.store(false);
    finished_.store(false);
    // Set before the thread exists, so running() is already true when start() returns.
    started_.store(true);
    try {
        thread_ = std::thread(&Thread::entry, this);
    } catch (...) {
        finished_.store(true);
        started_.store(false);
        return false;
    }
    return true;
}

void Thread::entry() {
    if (name_[0]) pthread_setname_np(pthread_self(), name_);
    run();
    finished_.store(true);
}

void Thread::join() {
    std::thread t;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) return;
        // The thread is moved out so the wait runs without holding mutex_. A thread joining itself
        // returns at once instead of deadlocking.
        t = std::move(thread_);
    }
    t.join();
    started_.store(false);
}

void Thread::set_name(const char* name) {
    std::strncpy(name_, name ? name : "", sizeof name_ - 1);
    name_[sizeof name_ - 1] = 0;
}

void Event::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups and a set() that came before the wait.
    cond_.wait(lock, [this] { return signalled_; });
    // An auto-reset event is consumed by the one waiter it releases.
    if (!manual_) signalled_ = false;
}

bool Event::wait_ms(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; })) return false;
    if (!manual_) signalled_ = false;
    return true;
}

void Event::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    if (manual_)
        cond_.notify_all();
    else
        cond_.notify_one();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

int atomic_increment(int* value) { return std::atomic_ref<int>(*value).fetch_add(1) + 1; }

int atomic_decrement(int* value) { return std::atomic_ref<int>(*value).fetch_sub(1) - 1; }

void sleep_ms(unsigned milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the time left back into ts, so a sleep interrupted by a signal resumes for
    // the remainder only.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace liba
