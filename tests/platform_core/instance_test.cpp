// Single instance: the named mutex across processes and the hand-over of a
// command line as WM_COPYDATA, including recovery after a killed instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>

#include "platform/core/instance.h"
#include "recorder.h"
#include "tests/support/temp_dir.h"

using namespace plat;
using namespace test_support;

namespace {

// Runs the queue (which serves the channel) until the child process ends,
// for at most ten seconds of real time.
void serve_until_exit(pid_t child, int& status) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        pump_ready_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_start();
        setenv("XDG_RUNTIME_DIR", dir_.path.c_str(), 1);
        name_ = L"SkinnerClass_Test" + std::to_wstring(getpid());
    }
    void TearDown() override { instance_stop_listening(); }
    wrtest::TempDir dir_{"wr-instance"};
    std::wstring name_;
};

TEST_F(Instance, ASecondProcessHandsOverItsCommandLine) {
    static std::vector<std::pair<uintptr_t, std::string>> got;
    got.clear();
    register_class(
        WindowClass{name_,
                    [](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                        if (m == WM_COPYDATA) {
                            auto* cd = reinterpret_cast<const CopyData*>(lp);
                            got.push_back({cd->id, std::string(static_cast<const char*>(cd->data), cd->size)});
                            return 77;
                        }
                        return def_window_proc(w, m, wp, lp);
                    },
                    0});
    WindowDesc d;
    d.class_name = name_;
    d.style = WS_VISIBLE;
    Window main = create_window(d);
    ASSERT_TRUE(main);
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HandOver h = instance_hand_over_command_line(name_, name_, L"", L"\\My Documents\\a\u00e9.kmz", 5000);
        _exit(h == HandOver::delivered ? 0 : 1);
    }
    int status = 0;
    serve_until_exit(child, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0u);
    // UTF-16LE without a terminator.
    std::string expected;
    for (char16_t c : std::u16string(u"\\My Documents\\a\u00e9.kmz")) {
        expected += static_cast<char>(c & 0xFF);
        expected += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(got[0].second, expected);
}

TEST_F(Instance, NoWindowOfTheClassOrADialogInstead) {
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    register_class(WindowClass{L"#32770", recording_proc, 0});
    WindowDesc d;
    d.class_name = L"#32770";
    d.title = L"Wayrune";
    Window dialog = create_window(d);  // hidden: shown only to be raised below
    show_window(dialog, SW_SHOWNA);
    Window other = make_window(0, 0, 10, 10);
    ASSERT_EQ(foreground_window(), other);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HandOver a = instance_hand_over_command_line(name_, L"SkinnerClass_Nobody", L"", L"x", 5000);
        HandOver b = instance_hand_over_command_line(name_, L"SkinnerClass_Nobody", L"Wayrune", L"x", 5000);
        _exit(a == HandOver::none && b == HandOver::dialog_raised ? 0 : 1);
    }
    int status = 0;
    serve_until_exit(child, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(foreground_window(), dialog);
}

TEST_F(Instance, NobodyListeningMeansNoInstance) {
    EXPECT_EQ(instance_hand_over_command_line(name_, name_, L"", L"x", 200), HandOver::none);
}

TEST_F(Instance, AKilledFirstInstanceDoesNotBlockTheNextStart) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex mutex(name_);
        bool ok = mutex.lock(1000) && instance_listen(name_, nullptr);
        char c = ok ? 'y' : 'n';
        ssize_t n = write(ready[1], &c, 1);
        (void)n;
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        NamedMutex mutex(name_);
        ASSERT_TRUE(mutex.ok()) << mutex.error();
        EXPECT_FALSE(mutex.try_lock());  // the first instance holds it
        EXPECT_FALSE(mutex.lock(50));
        EXPECT_FALSE(instance_listen(name_, nullptr));  // and serves the channel
        // It never runs its queue: connected, but no answer.
        EXPECT_EQ(instance_hand_over_command_line(name_, name_, L"", L"x", 100), HandOver::no_answer);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    NamedMutex mutex(name_);
    EXPECT_TRUE(mutex.lock(1000));
    // Its socket file is still there, but nobody answers: no instance.
    EXPECT_EQ(instance_hand_over_command_line(name_, name_, L"", L"x", 200), HandOver::none);
    std::string error;
    EXPECT_TRUE(instance_listen(name_, &error)) << error;
}

// A plug-in with its own copy of the base library serves a second name while
// its dialog runs; ending it must leave the program's channel served.
TEST_F(Instance, StoppingOneNameLeavesTheOtherServed) {
    const std::wstring dialog = name_ + L"_Dialog";
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    ASSERT_TRUE(instance_listen(dialog, &error)) << error;
    instance_stop_listening(dialog);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This process never runs its queue: a served name connects and
        // gets no answer, a stopped one has nobody behind it.
        HandOver program = instance_hand_over_command_line(name_, name_, L"", L"x", 100);
        HandOver stopped = instance_hand_over_command_line(dialog, dialog, L"", L"x", 100);
        _exit(program == HandOver::no_answer && stopped == HandOver::none ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Instance, ASecondProcessFindsAndRaisesAWindowByClassAndTitle) {
    register_class(WindowClass{L"Splash_Test", recording_proc, 0});
    WindowDesc d;
    d.class_name = L"Splash_Test";
    d.title = L"Wayrune";
    d.style = WS_VISIBLE;
    Window splash = create_window(d);
    Window other = make_window(0, 0, 10, 10);
    ASSERT_EQ(foreground_window(), other);
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct Look {
            const wchar_t* cls;
            const wchar_t* title;
            bool raise;
            WindowLookup expected;
        };
        const Look looks[] = {
            {L"Splash_Test", L"Wayrune", false, WindowLookup::found},
            {L"Splash_Test", L"", false, WindowLookup::found},  // an empty title matches any
            {L"Splash_Test", L"Other", false, WindowLookup::none},
            {L"Nobody", L"Wayrune", true, WindowLookup::none},
            {L"Splash_Test", L"Wayrune", true, WindowLookup::found},
        };
        int wrong = 0;
        for (const Look& l : looks)
            if (instance_find_window(name_, l.cls, l.title, l.raise, 5000) != l.expected) ++wrong;
        _exit(wrong);
    }
    int status = 0;
    serve_until_exit(child, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wrong answers: " << WEXITSTATUS(status);
    EXPECT_EQ(foreground_window(), splash);  // only the last look raised it
}

TEST_F(Instance, LookingUpAWindowWithNobodyServingOrABusyServer) {
    EXPECT_EQ(instance_find_window(name_, L"Any", L"", false, 200), WindowLookup::none);
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(instance_find_window(name_, L"Any", L"", false, 100) == WindowLookup::no_answer ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);  // this process never runs its queue meanwhile
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Instance, NamesCannotLeaveTheFolder) {
    NamedMutex mutex(L"../../etc/evil");
    ASSERT_TRUE(mutex.ok());
    EXPECT_EQ(access(dir_.file("wayrune/_._.._etc_evil.lock").c_str(), F_OK), 0);
}

}  // namespace
