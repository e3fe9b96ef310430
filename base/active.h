#pragma once
// Active objects, the scheduler and timers.
//
// Work that completes on another thread (a GPS reader) or later (a timer) is
// handed to the UI thread through active objects: SetActive() before a
// request, Notify() from any thread when it completes, RunL() on the UI
// thread. The scheduler owns a hidden window ("CActiveSchedulerClass", title
// "CActiveScheduler") on the platform's message queue; a notification appends
// the object to a locked list and posts WM_USER+5 to that window. Cancel()
// waits for the outstanding completion and swallows it. Every breach of the
// protocol is the fatal report.
//
// liba::Timer objects share the scheduler's one window timer (id 1), always
// set to the nearest deadline (re-checked at least every 10,000 s).
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/window.h"

class CActiveScheduler;
namespace liba {
class Timer;
}

class CActive {
public:
    CActive();
    virtual ~CActive();
    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

    void SetActive();
    // May be called from any thread.
    void Notify();
    void Cancel();
    bool IsActive() const { return active_.load(); }
    int id() const { return id_; }

protected:
    virtual void RunL() = 0;
    virtual void DoCancel() = 0;

private:
    friend class CActiveScheduler;
    std::atomic<bool> active_{false};
    const int id_;
};

class CActiveScheduler {
public:
    static constexpr uint32_t kNotifyMessage = 0x0400 + 5;  // WM_USER+5
    static constexpr uint32_t kMaxTimerMs = 10000000;

    // Creates the hidden window on the calling (UI) thread and becomes the
    // current scheduler.
    CActiveScheduler();
    virtual ~CActiveScheduler();
    CActiveScheduler(const CActiveScheduler&) = delete;
    CActiveScheduler& operator=(const CActiveScheduler&) = delete;

    // The scheduler the active objects use: the application's.
    static CActiveScheduler* current();

    void set_active(CActive& object);
    void notify(CActive& object);  // any thread
    void process_actives();
    void cancel(CActive& object);
    void check_timers();

    plat::Window window() const { return window_; }
    int active_count() const { return active_counter_.load(); }

private:
    friend class liba::Timer;
    struct TimerEntry;
    static plat::LResult window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
    void add_timer(CActive* impl, uint32_t deadline);
    void remove_timer(CActive* impl);
    bool take_notified(CActive& object);

    std::mutex lock_;
    std::atomic<int> active_counter_{0};
    std::deque<CActive*> notified_;
    struct Timed {
        CActive* impl;
        uint32_t deadline;
    };
    std::vector<Timed> timers_;
    plat::Window window_;
    CActiveScheduler* previous_ = nullptr;
};

namespace liba {

// A one-shot timer: start(seconds) calls the listener's on_timer once, on the
// UI thread, from the message loop (never inside start). Starting a running
// timer starts it again from now. The delay is clamped to 0..2^31-1 ms.
class Timer {
public:
    class Listener {
    public:
        virtual void on_timer(Timer* timer) = 0;
        virtual ~Listener() = default;
    };

    explicit Timer(Listener& listener);
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(double seconds);
    void cancel();
    bool is_active() const;

    class Impl;

private:
    Impl* impl_;
    Listener& listener_;
    friend class Impl;
};

class Timer::Impl : public CActive {
public:
    explicit Impl(Timer& owner) : owner_(owner) {}
    ~Impl() override;
    void start(double seconds);

protected:
    void DoCancel() override;
    void RunL() override;

private:
    Timer& owner_;
};

}  // namespace liba
