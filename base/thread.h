#pragma once
// Worker threads, events, mutexes and atomic counters.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/nocopy.h"

namespace liba {

// A worker thread whose body is run(). start() returns false while a body of
// this object still runs; once it has returned, start() may run it again.
// join() on an object that never started returns at once. Destroying the
// object while its body runs is the fatal report "Thread destroyed while
// running" (the body would use a half-destroyed object); a finished body is
// joined quietly.
class Thread : Nocopy {
public:
    Thread() = default;
    virtual ~Thread();

    bool start();
    void request_stop() { stop_.store(true); }
    bool stop_requested() const { return stop_.load(); }
    void join();
    // True while the body runs.
    bool running() const { return started_.load() && !finished_.load(); }
    // The name shown by ps/top/gdb for the threads started afterwards (15 bytes).
    void set_name(const char* name);

protected:
    virtual void run() = 0;

private:
    void entry();

    std::mutex mutex_;  // guards thread_
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{true};
    char name_[16] = {};
};

// An event: auto-reset (set releases one wait) or manual-reset (stays set
// until reset).
class Event : Nocopy {
public:
    explicit Event(bool manual_reset = false) : manual_(manual_reset) {}
    void wait();
    // Waits at most ms milliseconds; true when the event was set.
    bool wait_ms(unsigned ms);
    void set();
    void reset();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool manual_;
    bool signalled_ = false;
};

// A non-recursive lock.
class Mutex : Nocopy {
public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }

    // Holds the lock for its scope.
    class Guard : Nocopy {
    public:
        explicit Guard(Mutex& m) : m_(m) { m_.lock(); }
        ~Guard() { m_.unlock(); }

    private:
        Mutex& m_;
    };

private:
    std::mutex m_;
};

// Atomic counters on plain ints; each returns the new value.
int atomic_increment(int* value);
int atomic_decrement(int* value);

void sleep_ms(unsigned milliseconds);

}  // namespace liba
