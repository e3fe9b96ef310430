// The application object and the single-instance rule across processes.
#include <gtest/gtest.h>

#include "base/application.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/core/instance.h"
#include "platform/core/testing.h"
#include "platform/core/window.h"
#include "test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/socket_queue.h"
#include "tests/support/time_limits.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

#ifdef WR_BASETOOL
const char* kTool = WR_BASETOOL;

struct Proc {
    pid_t pid = -1;
    std::string out;
};

std::vector<pid_t> started;

// Starts the tool with stdout and stderr into a file.
Proc start(const std::vector<std::string>& args, const std::string& out) {
    Proc p;
    p.out = out;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    std::string tool = kTool;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, kTool, &fa, nullptr, argv.data(), environ) != 0) p.pid = -1;
    if (p.pid > 0) started.push_back(p.pid);
    posix_spawn_file_actions_destroy(&fa);
    return p;
}

// Waits at most ms for the process; its exit status, or -1 on time-out.
int wait_for(Proc& p, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        int status = 0;
        pid_t r = waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool wait_output(const Proc& p, const std::string& text, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (wrtest::read_file(p.out).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override { dir.use_as_environment(); }
    // No process of a test outlives it, whatever failed.
    void TearDown() override {
        for (pid_t pid : started) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        started.clear();
    }
    wrtest::TempDir dir;
    Proc first;
};

TEST_F(SingleInstance, SecondStartHandsOverAndCloseEndsTheFirst) {
    first = start({"instance", "Probe", ""}, dir.file("first.out"));
    ASSERT_TRUE(wait_output(first, "running", 5000));
    auto t0 = std::chrono::steady_clock::now();
    Proc second = start({"instance", "Probe", "map.qzr"}, dir.file("second.out"));
    EXPECT_EQ(wait_for(second, 5000), 0);
    // Well under the 10 s hand-over bound (sanitizer builds start slowly).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(wrtest::read_file(second.out), "found\n");
    EXPECT_TRUE(wait_output(first, "received: map.qzr\n", 2000));
    Proc closer = start({"instance", "Probe", "close"}, dir.file("closer.out"));
    EXPECT_EQ(wait_for(closer, 5000), 0);
    EXPECT_EQ(wait_for(first, 5000), 0);
}

TEST_F(SingleInstance, KilledFirstInstanceDoesNotBlockTheNext) {
    first = start({"instance", "Probe", ""}, dir.file("first.out"));
    ASSERT_TRUE(wait_output(first, "running", 5000));
    kill(first.pid, SIGKILL);
    wait_for(first, 2000);
    first = start({"instance", "Probe", ""}, dir.file("again.out"));
    EXPECT_TRUE(wait_output(first, "running", 5000));
    Proc closer = start({"instance", "Probe", "close"}, dir.file("closer.out"));
    EXPECT_EQ(wait_for(closer, 5000), 0);
    EXPECT_EQ(wait_for(first, 5000), 0);
}

// Whatever the second start carries, it never runs beside the first: a
// command line over the hand-over's limit is refused before it is sent, and
// a first copy whose channel cannot be reached is still found running.
TEST_F(SingleInstance, ASecondStartThatHandsNothingOverEndsAndSaysWhy) {
    // Five words of 110,000 characters: 1,100,008 bytes as UTF-16 (each
    // word within the system's limit for one argument).
    const std::string word(110000, 'x');
    const std::vector<std::string> oversized = {"instance", "Probe", word, word, word, word, word};
    struct Case {
        const char* what;
        bool first_runs;
        bool channel_removed;  // the first copy's socket file gone
        std::vector<std::string> args;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"oversized", true, false, oversized, "the command line is longer than a running copy takes"},
        {"oversized, nobody runs", false, false, oversized, "the command line is longer than a running copy takes"},
        {"unreachable first", true, true, {"instance", "Probe", "map.qzr"}, "another copy is running and took nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.first_runs) {
            first = start({"instance", "Probe", ""}, dir.file("first.out"));
            ASSERT_TRUE(wait_output(first, "running", 5000));
        }
        if (c.channel_removed) {
            ASSERT_EQ(::unlink((plat::instance_folder() + "/SkinnerClass_Probe.sock").c_str()), 0);
        }
        Proc second = start(c.args, dir.file("second.out"));
        EXPECT_EQ(wait_for(second, 8000), 1);
        const std::string said = wrtest::read_file(second.out);
        EXPECT_NE(said.find(std::string("Probe: ") + c.said), std::string::npos) << said.substr(0, 500);
        EXPECT_NE(said.find("refused\n"), std::string::npos) << said.substr(0, 500);
        EXPECT_EQ(("\n" + said).find("\nrunning\n"), std::string::npos) << "the second start ran";
        if (!c.first_runs) continue;
        EXPECT_EQ(wrtest::read_file(first.out), "running\n") << "the first received something";
        if (c.channel_removed) {
            kill(first.pid, SIGTERM);
            wait_for(first, 5000);
            continue;
        }
        // The first still takes what a later start hands over.
        Proc closer = start({"instance", "Probe", "close"}, dir.file("closer.out"));
        EXPECT_EQ(wait_for(closer, 5000), 0);
        EXPECT_EQ(wait_for(first, 5000), 0);
    }
}

// Without a folder for the lock and the channel the program runs without
// the rule, and says so.
TEST_F(SingleInstance, AGuardThatCannotBeSetUpIsSaid) {
    wrtest::write_file(dir.file("not-a-folder"), "");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", dir.file("not-a-folder").c_str(), 1);
    first = start({"instance", "Probe", ""}, dir.file("first.out"));
    EXPECT_TRUE(wait_output(first, "running", 5000));
    EXPECT_NE(wrtest::read_file(first.out).find("the single-instance guard is not set up (cannot make "),
              std::string::npos)
        << wrtest::read_file(first.out);
    dir.use_as_environment();
}

TEST_F(SingleInstance, NameLimitIsTwentyFiveCharacters) {
    Proc longer = start({"instance", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", ""}, dir.file("long.out"));
    EXPECT_EQ(wait_for(longer, 5000), 70);
    EXPECT_NE(wrtest::read_file(longer.out).find("Application name is too long. Sorry."), std::string::npos);
    first = start({"instance", "ABCDEFGHIJKLMNOPQRSTUVWXY", ""}, dir.file("ok.out"));
    EXPECT_TRUE(wait_output(first, "running", 5000));
    Proc closer = start({"instance", "ABCDEFGHIJKLMNOPQRSTUVWXY", "close"}, dir.file("closer.out"));
    EXPECT_EQ(wait_for(closer, 5000), 0);
    EXPECT_EQ(wait_for(first, 5000), 0);
}
#endif

// A start right after the one copy began to end ("Exit", or a later start's
// "close"): that copy's window is still there, but it no longer takes a
// command line, and it still holds the running lock. The start waits for
// its end and then runs as the one instance; it is neither refused nor
// handed to the window that is going away.
TEST(SingleInstanceEnding, AStartRightAfterTheOneCopyBeganToEndRuns) {
    wrtest::TempDir dir;
    dir.use_as_environment();
    int to_first[2], from_first[2];
    ASSERT_EQ(pipe(to_first), 0);
    ASSERT_EQ(pipe(from_first), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        close(to_first[1]);
        close(from_first[0]);
        char c = 'n';
        {
            os::Application app;
            if (!app.show_running_instance_open_bracket(L"", L"Probe")) {
                plat::register_class(plat::WindowClass{app.window_class_name(), plat::def_window_proc, 0});
                plat::WindowDesc d;
                d.class_name = app.window_class_name();
                d.title = L"Probe";
                d.style = plat::WS_VISIBLE;
                if (plat::create_window(d)) c = 'y';
                app.show_running_instance_close_bracket();
                // Asked to close, as the program is: no more hand-overs.
                plat::instance_end_serving(app.window_class_name());
            }
            // It ends (and lets go of its running lock) once told to.
            if (write(from_first[1], &c, 1) != 1 || read(to_first[0], &c, 1) != 1) _exit(2);
        }
        _exit(0);
    }
    close(to_first[0]);
    close(from_first[1]);
    char said = 0;
    pollfd p{from_first[0], POLLIN, 0};
    ASSERT_GT(poll(&p, 1, static_cast<int>(wrtest::time_limit(10) * 1000)), 0) << "the first copy never ran";
    ASSERT_EQ(read(from_first[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');

    const pid_t later = fork();
    ASSERT_GE(later, 0);
    if (later == 0) {
        os::Application app;
        const bool ends = app.show_running_instance_open_bracket(L"", L"Probe");
        _exit(ends ? (app.start_refused() ? 1 : 2) : app.holds_single_instance_guard() ? 0 : 3);
    }
    // The later start has met the ending copy (its connection waits in that
    // copy's queue) before the copy goes.
    EXPECT_TRUE(wrtest::wait_for_queued_connection(plat::instance_folder() + "/SkinnerClass_Probe.sock", 10))
        << "the later start never came";
    ASSERT_EQ(write(to_first[1], "g", 1), 1);
    int status = 0;
    EXPECT_TRUE(wrtest::reap_within(later, wrtest::time_limit(30), status)) << "the later start still waits";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the later start "
        << (WEXITSTATUS(status) == 1   ? "was refused"
            : WEXITSTATUS(status) == 2 ? "handed its command line over"
                                       : "is not the one instance");
    EXPECT_TRUE(wrtest::reap_within(first, wrtest::time_limit(10), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(to_first[1]);
    close(from_first[0]);
}

TEST(Application, SecondObjectIsFatalAndTeardownIsLogged) {
    wrtest::TempDir dir;
    dir.use_as_environment();
    plat::testing::reset();
    EXPECT_EXIT(
        {
            os::Application a;
            os::Application b;
        },
        ::testing::ExitedWithCode(70), "Gluck: instance != 0 @ Application::Application");
    liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    {
        os::Application app;
        EXPECT_EQ(os::Application::instance(), &app);
        EXPECT_NE(app.scheduler(), nullptr);
    }
    EXPECT_EQ(os::Application::instance(), nullptr);
    std::string log = wrtest::read_file(liba::path_expanded_narrow(L"%app_full_name%.txt"));
    std::string ascii;
    for (size_t i = 2; i < log.size(); i += 2) ascii += log[i];
    size_t p1 = ascii.find(" Application::~Application 1\n");
    size_t p4 = ascii.find(" Application::~Application 4\n");
    EXPECT_NE(p1, std::string::npos);
    EXPECT_NE(p4, std::string::npos);
    EXPECT_LT(p1, p4);
    os::Application again;  // a new one may be made after the first is gone
    plat::testing::reset();
}

}  // namespace
