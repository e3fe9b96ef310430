/*
 * Runs active objects through a hidden window. SetActive marks an object pending, Notify queues it
 * and posts a message, and the window procedure drains the queue, clearing each object's mark
 * before its RunL. Cancel calls DoCancel, then pumps only that window's notify messages until the
 * object's own completion is taken out. Timers are active objects whose deadlines are checked on a
 * window timer. The newest scheduler becomes current, and the previous one is current again once
 * it ends.
 */
#include "base/active.h"

#include "base/fatal.h"
#include "base/log.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"

#include <algorithm>
#include <cmath>

namespace {

std::atomic<int> next_id{1};
std::atomic<CActiveScheduler*> current_scheduler{nullptr};

std::wstring num(int v) { return std::to_wstring(v); }

// Every scheduler call needs a current one; without it the program ends through the fatal report.
CActiveScheduler& scheduler_of(const wchar_t* where) {
    CActiveScheduler* s = CActiveScheduler::current();
    if (!s) liba::fatal_error(where, L"No active scheduler");
    return *s;
}

}  // namespace

// ---- CActive ----------------------------------------------------------------

CActive::CActive() : id_(next_id.fetch_add(1)) { liba::log_stream() << L"CActive::CActive() " << id_ << L"\n"; }

CActive::~CActive() {
    liba::log_stream() << L"CActive::~CActive() " << id_ << L"\n";
    // An object must be cancelled or have run before it is destroyed; Timer's destructor cancels
    // first for this.
    if (active_.load()) liba::fatal_error(L"CActive::~CActive()", L"Active object " + num(id_) + L" is already active");
}

void CActive::SetActive() { scheduler_of(L"CActive::SetActive()").set_active(*this); }

void CActive::Notify() { scheduler_of(L"CActive::Notify()").notify(*this); }

void CActive::Cancel() {
    // An inactive object is left alone, so Cancel may be called at any time.
    if (active_.load()) scheduler_of(L"CActive::Cancel()").cancel(*this);
}

// ---- CActiveScheduler -----------------------------------------------------------

CActiveScheduler::CActiveScheduler() {
    plat::WindowClass cls;
    cls.name = L"CActiveSchedulerClass";
    cls.proc = &CActiveScheduler::window_proc;
    cls.style = plat::CS_VREDRAW | plat::CS_HREDRAW | plat::CS_DBLCLKS;
    plat::register_class(cls);
    plat::WindowDesc desc;
    desc.class_name = cls.name;
    desc.title = L"CActiveScheduler";
    desc.style = plat::WS_POPUP;
    desc.x = plat::CW_USEDEFAULT;
    desc.y = 0;
    desc.width = plat::CW_USEDEFAULT;
    desc.height = 0;
    window_ = plat::create_window(desc);
    // A class registered again keeps its first procedure, and a map plug-in
    // with its own copy of this library registers the same class name: the
    // window takes this copy's procedure itself, so its messages reach this
    // scheduler's code and not the other copy's.
    plat::set_window_proc(window_, &CActiveScheduler::window_proc);
    // The destructor clears this pointer before destroying the window, so window_proc passes any
    // later message on untouched.
    plat::set_user_data(window_, this);
    previous_ = current_scheduler.exchange(this);
}

CActiveScheduler::~CActiveScheduler() {
    int count = active_counter_.load();
    if (count != 0)
        liba::fatal_error(
            L"", L"Some active objects still live while scheduler is terminating active_counter=" + num(count));
    CActiveScheduler* self = this;
    // Gives current back only when this scheduler is still the current one.
    current_scheduler.compare_exchange_strong(self, previous_);
    plat::set_user_data(window_, nullptr);
    plat::destroy_window(window_);
}

CActiveScheduler* CActiveScheduler::current() { return current_scheduler.load(); }

void CActiveScheduler::set_active(CActive& object) {
    // A second SetActive without a completion in between is fatal; Timer::Impl::start cancels
    // first.
    if (object.active_.load())
        liba::fatal_error(L"CActiveScheduler::set_active()", L"Object " + num(object.id_) + L" is already active");
    liba::log_stream() << L"CActive::SetActive() " << object.id_ << L"\n";
    object.active_.store(true);
    active_counter_.fetch_add(1);
}

void CActiveScheduler::notify(CActive& object) {
    if (!object.active_.load())
        liba::fatal_error(L"CActiveScheduler::notify()", L"Active object " + num(object.id_) + L" is not active");
    // Locked because completions may come from other threads; every Notify posts one message, and
    // a message that finds the queue empty does nothing.
    std::lock_guard<std::mutex> guard(lock_);
    liba::log_stream() << L"In CActive::Notify() " << object.id_ << L"\n";
    notified_.push_back(&object);
    plat::post_message(window_, kNotifyMessage, 0, 0);
}

void CActiveScheduler::process_actives() {
    for (;;) {
        CActive* object;
        {
            // The lock is released before RunL, so RunL can Notify on this scheduler without
            // blocking on lock_.
            std::lock_guard<std::mutex> guard(lock_);
            if (notified_.empty()) return;
            object = notified_.front();
            notified_.pop_front();
        }
        if (!object->active_.load())
            liba::fatal_error(L"CActiveScheduler::process_actives()",
                              L"Active object " + num(object->id_) + L" is not marked active");
        // Cleared before RunL so RunL may SetActive the same object again.
        object->active_.store(false);
        active_counter_.fetch_sub(1);
        liba::log_stream() << L"CActive::RunL() " << object->id_ << L"\n";
        object->RunL();
    }
}

// True only while the object's completion is still queued; it is then removed and counted out
// without RunL.
bool CActiveScheduler::take_notified(CActive& object) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find(notified_.begin(), notified_.end(), &object);
    if (it == notified_.end()) return false;
    liba::log_stream() << L"CActive::Cancel() " << object.id_ << L"\n";
    notified_.erase(it);
    object.active_.store(false);
    active_counter_.fetch_sub(1);
    return true;
}

void CActiveScheduler::cancel(CActive& object) {
    liba::log_stream() << L"CActive::DoCancel() " << object.id_ << L"\n";
    object.DoCancel();
    bool taken = false;
    bool quit = false;
    plat::WParam quit_code = 0;
    {
        // The completion may come from another thread: an idle headless queue
        // must wait for it rather than end the run.
        plat::KeepAlive keep;
        while (!take_notified(object)) {
            plat::Message msg;
            // Only this window's notify messages are taken; a false answer means a quit message
            // was pulled instead.
            if (plat::get_message(msg, window_, kNotifyMessage, kNotifyMessage)) {
                taken = true;
            } else if (!quit) {
                // Remember the quit and give it back once the object is out.
                quit = true;
                quit_code = msg.wparam;
            }
        }
    }
    if (taken) {
        liba::log_stream() << L"PostMessage repeated\n";
        // The notify messages taken in the loop may belong to other queued objects; one repost
        // lets process_actives drain them.
        plat::post_message(window_, kNotifyMessage, 0, 0);
    }
    if (quit) plat::post_quit_message(static_cast<int>(quit_code));
}

void CActiveScheduler::add_timer(CActive* impl, uint32_t deadline) { timers_.push_back(Timed{impl, deadline}); }

void CActiveScheduler::remove_timer(CActive* impl) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [impl](const Timed& t) { return t.impl == impl; }),
                  timers_.end());
}

void CActiveScheduler::check_timers() {
    plat::kill_timer(window_, 1);
    const uint32_t now = plat::tick_count();
    int32_t smallest = static_cast<int32_t>(kMaxTimerMs);
    bool any = false;
    std::vector<CActive*> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // The signed difference survives the tick count wrapping: deadline 5 against now
        // 0xFFFFFFFE gives 7 ms remaining.
        int32_t remaining = static_cast<int32_t>(it->deadline - now);
        if (remaining <= 0) {
            due.push_back(it->impl);
            it = timers_.erase(it);
        } else {
            any = true;
            smallest = std::min(smallest, remaining);
            ++it;
        }
    }
    // Due timers are queued like any other completion, after the scan.
    for (CActive* impl : due) notify(*impl);
    // Long timers re-check at the cap, so they still fire on time.
    if (any) plat::set_timer(window_, 1, static_cast<uint32_t>(smallest));
}

plat::LResult CActiveScheduler::window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
    auto* self = static_cast<CActiveScheduler*>(plat::user_data(w));
    if (self) {
        if (message == kNotifyMessage)
            self->process_actives();
        else if (message == plat::WM_TIMER)
            self->check_timers();
    }
    return plat::def_window_proc(w, message, wp, lp);
}

// ---- liba::Timer ------------------------------------------------------------------

namespace liba {

Timer::Timer(Listener& listener) : impl_(new Impl(*this)), listener_(listener) {}

Timer::~Timer() {
    cancel();
    delete impl_;
}

void Timer::start(double seconds) { impl_->start(seconds); }

void Timer::cancel() { impl_->Cancel(); }

bool Timer::is_active() const { return impl_->IsActive(); }

Timer::Impl::~Impl() {
    if (CActiveScheduler* s = CActiveScheduler::current()) s->remove_timer(this);
}

void Timer::Impl::start(double seconds) {
    CActiveScheduler& s = scheduler_of(L"Timer::start()");
    // An active timer is cancelled before restarting, since set_active would be fatal on it.
    if (IsActive()) s.cancel(*this);
    // 1.5 s becomes 1500 ms; negative or NaN becomes 0, and values above the largest signed 32-bit
    // number are capped so check_timers' signed remainder stays positive.
    double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0)) ms = 0;  // also NaN
    if (ms > 2147483647.0) ms = 2147483647.0;
    uint32_t deadline = plat::tick_count() + static_cast<uint32_t>(ms);
    s.set_active(*this);
    s.add_timer(this, deadline);
    // A zero delay is notified at once; otherwise the window timer is armed.
    s.check_timers();
}

void Timer::Impl::DoCancel() {
    CActiveScheduler& s = scheduler_of(L"Timer::cancel()");
    // Cancelling makes the timer due now; check_timers then notifies it, which is the completion
    // Cancel waits for.
    for (auto& t : s.timers_)
        if (t.impl == this) t.deadline = plat::tick_count();
    s.check_timers();
}

void Timer::Impl::RunL() { owner_.listener_.on_timer(&owner_); }

}  // namespace liba
