// Worker threads, events and atomic counters.
#include <gtest/gtest.h>

#include "base/thread.h"

#include <atomic>

namespace {

// The destructor joins, so a Body never dies while running. The body loops until a stop is
// requested or leave is set.
struct Body : liba::Thread {
    ~Body() override { join(); }
    void run() override {
        ++runs;
        while (!stop_requested() && !leave.load()) liba::sleep_ms(1);
    }
    std::atomic<int> runs{0};
    std::atomic<bool> leave{false};
};

TEST(Threads, StartIsRefusedWhileRunningAndWorksAgainAfterTheBodyReturned) {
    Body b;
    // Joining a thread that was never started returns at once.
    b.join();  // never started: returns at once
    ASSERT_TRUE(b.start());
    EXPECT_FALSE(b.start());
    b.request_stop();
    b.join();
    EXPECT_EQ(b.runs.load(), 1);
    // With leave set, the second run returns without a stop request. It starts even though the
    // earlier stop flag was set.
    b.leave = true;
    ASSERT_TRUE(b.start());  // the stop flag is cleared by start
    b.join();
    EXPECT_EQ(b.runs.load(), 2);
    EXPECT_FALSE(b.stop_requested());
}

// Forever never checks for a stop. The test waits for inside so the thread is surely running when
// the object is destroyed.
TEST(Threads, DestroyingARunningThreadIsFatal) {
    EXPECT_EXIT(
        {
            struct Forever : liba::Thread {
                void run() override {
                    inside = true;
                    for (;;) liba::sleep_ms(10);
                }
                std::atomic<bool> inside{false};
            };
            Forever f;
            f.start();
            while (!f.inside) liba::sleep_ms(1);
        },
        ::testing::ExitedWithCode(70), "Thread destroyed while running");
}

// Both waiters are blocked after 50 ms. One set releases one of them, and the other times out
// after 2000 ms.
TEST(Events, AutoResetReleasesExactlyOneWaiter) {
    liba::Event e(false);
    std::atomic<int> released{0};
    struct Waiter : liba::Thread {
        liba::Event* e;
        std::atomic<int>* released;
        void run() override {
            if (e->wait_ms(2000)) ++*released;
        }
    } w1, w2;
    w1.e = w2.e = &e;
    w1.released = w2.released = &released;
    w1.start();
    w2.start();
    liba::sleep_ms(50);
    e.set();
    w1.join();
    w2.join();
    EXPECT_EQ(released.load(), 1);
    // A manual-reset event stays set across waits until reset clears it.
    liba::Event manual(true);
    manual.set();
    EXPECT_TRUE(manual.wait_ms(0));
    EXPECT_TRUE(manual.wait_ms(0));
    manual.reset();
    EXPECT_FALSE(manual.wait_ms(1));
}

// Two threads each add 10,000, giving 20,000. atomic_decrement returns the new value, 19,999.
TEST(Atomics, CountFromManyThreads) {
    int counter = 0;
    struct Adder : liba::Thread {
        int* c;
        void run() override {
            for (int i = 0; i < 10000; ++i) liba::atomic_increment(c);
        }
    } a, b;
    a.c = b.c = &counter;
    a.start();
    b.start();
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(liba::atomic_decrement(&counter), 19999);
    liba::Mutex m;
    { liba::Mutex::Guard g(m); }
    m.lock();
    m.unlock();
}

}  // namespace
