// Active objects, the scheduler and timers on the platform's queue and clock.
#include <gtest/gtest.h>

#include "base/active.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/thread.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "test_util.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// One log for all objects in a test, cleared in SetUp. Tests compare it to the exact order of runs
// and cancels.
std::vector<std::string> events;

// The destructor cancels, so an object still active at scope end does not hit the fatal check in
// CActive's destructor. DoCancel normally completes the request itself with Notify. With
// cancel_notifies false, another thread has to complete it.
struct Object : CActive {
    explicit Object(std::string n) : name(std::move(n)) {}
    ~Object() override { Cancel(); }
    void RunL() override { events.push_back("run " + name); }
    void DoCancel() override {
        events.push_back("cancel " + name);
        if (cancel_notifies) Notify();
    }
    std::string name;
    bool cancel_notifies = true;
};

// Notifies an object from another thread a little later.
struct LateNotifier : liba::Thread {
    // Starts in its constructor and joins in its destructor. The 20 ms sleep lets the caller enter
    // Cancel and wait before the Notify arrives.
    explicit LateNotifier(CActive& t) : target(t) { start(); }
    ~LateNotifier() override { join(); }
    void run() override {
        liba::sleep_ms(20);
        target.Notify();
    }
    CActive& target;
};

class Loop : public ::testing::Test {
protected:
    // Each test gets a fresh platform state, a virtual clock at 1,000,000 and its own scheduler.
    // TearDown deletes the scheduler before the reset.
    void SetUp() override {
        dir.use_as_environment();
        plat::testing::reset();
        plat::set_virtual_clock(1000000);
        events.clear();
        scheduler = new CActiveScheduler();
    }
    void TearDown() override {
        delete scheduler;
        plat::testing::reset();
    }
    // Runs the loop until done() or the queue has nothing left (bounded).
    static void run_until(const std::function<bool()>& done, int max_messages = 100000) {
        plat::Message m;
        // Stops when done() holds, when get_message returns false (no message left, or a quit), or
        // after max_messages dispatches.
        while (!done() && max_messages-- > 0) {
            if (!plat::get_message(m)) break;
            plat::dispatch_message(m);
        }
    }
    static void run_idle() {
        run_until([] { return false; });
    }
    void enable_log() {
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
        liba::log_stream();
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    }
    std::wstring log_text() {
        // The log file is UTF-16LE after a two-byte mark. Each character joins a low byte and a
        // high byte, and a lone trailing byte is dropped.
        std::string bytes = wrtest::read_file(liba::path_expanded_narrow(L"%app_full_name%.txt"));
        std::wstring out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                                   << 8);
        return out;
    }
    wrtest::TempDir dir;
    CActiveScheduler* scheduler = nullptr;
};

// The three notifications post messages, but the first dispatched message runs all three objects
// in notification order: c, a, b.
TEST_F(Loop, CompletionsRunInNotificationOrderFromOneMessage) {
    Object a("a"), b("b"), c("c");
    a.SetActive();
    b.SetActive();
    c.SetActive();
    c.Notify();
    a.Notify();
    b.Notify();
    EXPECT_EQ(scheduler->active_count(), 3);
    plat::Message m;
    ASSERT_TRUE(plat::peek_message(m, scheduler->window(), CActiveScheduler::kNotifyMessage,
                                   CActiveScheduler::kNotifyMessage, plat::PM_REMOVE));
    plat::dispatch_message(m);
    EXPECT_EQ(events, (std::vector<std::string>{"run c", "run a", "run b"}));
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(scheduler->active_count(), 0);
    run_idle();  // the two later messages find the list empty
    EXPECT_EQ(events.size(), 3u);
}

// While Cancel waits for b's late completion, the message already queued for a is put back (the
// log shows "PostMessage repeated"). That way a still runs afterwards.
TEST_F(Loop, CancelWhileAnotherCompletionIsQueuedRepostsIt) {
    enable_log();
    Object a("a"), b("b");
    a.SetActive();
    b.SetActive();
    b.cancel_notifies = false;
    a.Notify();  // queued WM_USER+5 for a
    // b completes later, from another thread.
    LateNotifier late(b);
    b.Cancel();
    late.join();
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(events, (std::vector<std::string>{"cancel b"}));
    run_idle();
    EXPECT_EQ(events, (std::vector<std::string>{"cancel b", "run a"}));
    std::wstring log = log_text();
    EXPECT_NE(log.find(L"CActive::Cancel() " + std::to_wstring(b.id()) + L"\n"), std::wstring::npos);
    EXPECT_NE(log.find(L"PostMessage repeated\n"), std::wstring::npos);
    EXPECT_NE(log.find(L"In CActive::Notify() " + std::to_wstring(a.id()) + L"\n"), std::wstring::npos);
}

// Cancel takes the quit from the queue while it waits for b and posts it again. The message loop
// then ends with the original exit code, 3.
TEST_F(Loop, QuitSeenDuringCancelIsGivenBack) {
    Object b("b");
    b.SetActive();
    b.cancel_notifies = false;
    plat::post_quit_message(3);
    LateNotifier late(b);
    b.Cancel();
    late.join();
    EXPECT_FALSE(b.IsActive());
    plat::Message m;
    plat::KeepAlive keep;  // wait for the reposted quit rather than idle out
    bool got = true;
    for (int i = 0; i < 10 && got; ++i) got = plat::get_message(m);
    EXPECT_FALSE(got);
    EXPECT_EQ(m.wparam, 3u);
    EXPECT_EQ(events, (std::vector<std::string>{"cancel b"}));
}

// Records the virtual tick count at each firing, so deadlines can be checked to the millisecond.
struct Recorder : liba::Timer::Listener {
    void on_timer(liba::Timer*) override { fired.push_back(plat::tick_count()); }
    std::vector<uint32_t> fired;
};

// Started out of order: 0.5 s and 2.0 s land exactly 500 and 2000 ticks after start.
TEST_F(Loop, TimersFireOnceAtTheirDeadlinesOnTheVirtualClock) {
    Recorder r1, r2;
    liba::Timer t1(r1), t2(r2);
    const uint32_t start = plat::tick_count();
    t2.start(2.0);
    t1.start(0.5);
    EXPECT_TRUE(t1.is_active());
    run_idle();
    ASSERT_EQ(r1.fired.size(), 1u);
    ASSERT_EQ(r2.fired.size(), 1u);
    EXPECT_EQ(r1.fired[0] - start, 500u);
    EXPECT_EQ(r2.fired[0] - start, 2000u);
    EXPECT_FALSE(t1.is_active());
}

// start(0) only arms the timer. The listener runs from a dispatched message, never inside start.
TEST_F(Loop, ZeroSecondTimerFiresFromTheLoopNotInsideStart) {
    Recorder r;
    liba::Timer t(r);
    t.start(0);
    EXPECT_TRUE(r.fired.empty());
    run_idle();
    EXPECT_EQ(r.fired.size(), 1u);
}

// The second start replaces the first and counts from the advanced clock: 400 + 1000 = 1400 ticks,
// with one firing.
TEST_F(Loop, RestartCountsFromNowAndFiresOnce) {
    Recorder r;
    liba::Timer t(r);
    const uint32_t start = plat::tick_count();
    t.start(1.0);
    plat::advance_virtual_clock(400);
    t.start(1.0);
    run_idle();
    ASSERT_EQ(r.fired.size(), 1u);
    EXPECT_EQ(r.fired[0] - start, 1400u);
}

// Cancel does not move the virtual clock, and nothing fires later.
TEST_F(Loop, CancelReturnsAtOnceAndTheListenerIsNotCalled) {
    enable_log();
    Recorder r;
    liba::Timer t(r);
    t.start(5.0);
    const uint32_t before = plat::tick_count();
    t.cancel();
    EXPECT_EQ(plat::tick_count(), before);
    EXPECT_FALSE(t.is_active());
    run_idle();
    EXPECT_TRUE(r.fired.empty());
    EXPECT_NE(log_text().find(L"CActive::Cancel() "), std::wstring::npos);
}

TEST_F(Loop, DeadlinesSurviveTheTickWrapAndLongDelays) {
    plat::set_virtual_clock(0xFFFFFFF0ull);
    Recorder r, lr;
    liba::Timer t(r), longer(lr);
    t.start(0.1);
    longer.start(20000.0);  // beyond the 10,000 s window timer cap
    run_idle();
    ASSERT_EQ(r.fired.size(), 1u);
    EXPECT_EQ(r.fired[0], 0x54u);  // 0xFFFFFFF0 + 100, wrapped
    ASSERT_EQ(lr.fired.size(), 1u);
    // 20,000 s is 20,000,000 ms. Subtracting in uint32_t measures across the wrap.
    EXPECT_EQ(static_cast<uint32_t>(lr.fired[0] - 0xFFFFFFF0u), 20000000u);
}

// Each breach ends the process with code 70 and a message naming the check and the function where
// it failed.
TEST_F(Loop, ProtocolBreachesAreFatal) {
    EXPECT_EXIT(
        {
            Object a("a");
            a.SetActive();
            a.SetActive();
        },
        ::testing::ExitedWithCode(70), "is already active @ CActiveScheduler::set_active\\(\\)");
    EXPECT_EXIT(
        {
            Object a("a");
            a.Notify();
        },
        ::testing::ExitedWithCode(70), "is not active @ CActiveScheduler::notify\\(\\)");
    EXPECT_EXIT(
        {
            struct Careless : CActive {
                void RunL() override {}
                void DoCancel() override {}
            };
            Careless c;
            c.SetActive();
        },
        ::testing::ExitedWithCode(70), "is already active @ CActive::~CActive\\(\\)");
    // Deleting the scheduler while an object is still active is fatal. The object is never freed
    // because the process exits.
    EXPECT_EXIT(
        {
            auto* o = new Object("o");
            o->SetActive();
            delete scheduler;
            scheduler = nullptr;
        },
        ::testing::ExitedWithCode(70),
        "Some active objects still live while scheduler is terminating active_counter=1");
}

// The GPS reader's protocol: the worker fills a buffer, notifies, and waits on
// an auto-reset event until the UI thread has consumed it.
TEST_F(Loop, WorkerHandsBuffersToTheUiThread) {
    // RunL re-arms with SetActive before it sets consumed, so the worker's next Notify finds the
    // object active. After the last round it stays idle. The sum 1 + … + 10000 is 50,005,000.
    constexpr int kRounds = 10000;
    struct Consumer : CActive {
        void RunL() override {
            total += buffer;
            ++rounds;
            if (rounds < kRounds) SetActive();
            consumed.set();
        }
        void DoCancel() override {}
        long long total = 0;
        int buffer = 0;
        int rounds = 0;
        liba::Event consumed{false};
    } consumer;
    struct Reader : liba::Thread {
        Consumer* c;
        void run() override {
            for (int i = 1; i <= kRounds && !stop_requested(); ++i) {
                c->buffer = i;
                c->Notify();
                c->consumed.wait();
            }
        }
    } reader;
    reader.c = &consumer;
    consumer.SetActive();
    ASSERT_TRUE(reader.start());
    {
        plat::KeepAlive keep;
        // Bounded at five messages per round, so a lost notification ends the loop instead of
        // hanging the test.
        run_until([&] { return consumer.rounds == kRounds; }, 5 * kRounds);
    }
    // Setting consumed frees a worker that may still be blocked in wait, so join can return.
    reader.request_stop();
    consumer.consumed.set();
    reader.join();
    EXPECT_EQ(consumer.rounds, kRounds);
    EXPECT_EQ(consumer.total, static_cast<long long>(kRounds) * (kRounds + 1) / 2);
    EXPECT_FALSE(consumer.IsActive());
}

}  // namespace
