// The launcher as a program, on the real clock, with a stand-in for the main
// program (stub_wayrune.cpp) in its folder: what the stand-in receives, when
// the launcher ends, and a second launcher started meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/instance.h"
#include "platform/shell/program.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
long long monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Waits for a child of this test; kills it after timeout_ms. Its exit status,
// or -1 when it did not end by itself.
int wait_child(int pid, int timeout_ms) {
    int status = 0;
    if (!wrtest::reap_within(pid, timeout_ms / 1000.0, status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir.use_as_environment();
        setenv("WAYRUNE_BACKEND", "sdl", 1);
        setenv("SDL_VIDEODRIVER", WR_SDL_TEST_DRIVER, 1);
        setenv("WR_STUB_RECORD", dir.file("record.txt").c_str(), 1);
        setenv("WR_STUB_WINDOW_DELAY_MS", "1000", 1);
        std::error_code ec;
        std::filesystem::create_symlink(WR_STUB_PROGRAM, dir / "Wayrune", ec);
        ASSERT_FALSE(ec) << ec.message();
        for (const char* splash : {"splash_1.bmp", "splash_2.bmp", "splash_3.bmp"})
            std::filesystem::copy_file(std::filesystem::path(WR_STAGE_DIR) / splash, dir / splash, ec);
    }
    void TearDown() override {
        // The stand-in outlives the launcher, as the main program does: close it.
        const int limit = static_cast<int>(wrtest::time_limit(30000));
        plat::instance_hand_over_command_line(L"SkinnerClass_Wayrune", L"SkinnerClass_Wayrune", L"Wayrune", L"close",
                                              limit);
        const auto start = Clock::now();
        while (record().find("end") == std::string::npos && ms_since(start) < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(record().find("end"), std::string::npos) << "the stand-in did not end";
        // It still shuts its platform down after "end" (its runtime folder among
        // that): wait until it is gone before the folder is removed.
        const size_t at = record().find("start ");
        const int pid = at == std::string::npos ? 0 : std::atoi(record().c_str() + at + 6);
        while (pid > 0 && running(pid) && ms_since(start) < 2 * limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // True while the process exists and has not ended (a zombie has ended).
    static bool running(int pid) {
        const std::string stat = wrtest::read_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
    }

    std::string record() const { return wrtest::read_file(dir / "record.txt"); }
    int start_launcher(const std::vector<std::string>& arguments) {
        std::string error;
        const int pid = plat::start_program(WR_LAUNCHER_PROGRAM, arguments, &error);
        EXPECT_GT(pid, 0) << error;
        return pid;
    }
    void wait_for_record(const std::string& text, int timeout_ms) {
        const auto start = Clock::now();
        while (record().find(text) == std::string::npos && ms_since(start) < timeout_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(record().find(text), std::string::npos) << record();
    }
    // The monotonic time the stand-in's window appeared.
    long long window_ms() const {
        const std::string r = record();
        const size_t at = r.find("window ");
        return at == std::string::npos ? 0 : std::atoll(r.c_str() + at + 7);
    }
    // The arguments lines of the record.
    std::string arguments_recorded() const {
        std::string out;
        const std::string r = record();
        for (size_t at = r.find("arg ["); at != std::string::npos; at = r.find("arg [", at + 1))
            out += r.substr(at, r.find('\n', at) - at) + "\n";
        return out;
    }
    static int starts(const std::string& record) {
        int n = 0;
        for (size_t at = record.find("start "); at != std::string::npos; at = record.find("start ", at + 1)) ++n;
        return n;
    }

    wrtest::TempDir dir{"wr-launcher-run"};
};

TEST_F(LauncherProcess, PathWithBlanksArrivesAsOneArgumentAndASecondLauncherStartsNothing) {
    // The main program's window comes late, so the first launcher's splash
    // stays up for a while (until the 10-second tick in the default build,
    // and at most until the launcher's 20-second limit): time for a second
    // launcher even on a busy machine.
    const int delay = std::min(static_cast<int>(wrtest::time_limit(6000)), 11000);
    setenv("WR_STUB_WINDOW_DELAY_MS", std::to_string(delay).c_str(), 1);
    const int first = start_launcher({"/home/me/My Maps/old town.qzr"});
    ASSERT_NO_FATAL_FAILURE(wait_for_record("start ", static_cast<int>(wrtest::time_limit(60000))));

    // A second launcher while the splash is up: it ends, starting nothing
    // (had it not seen the first, it would have started the program again:
    // the record counts the starts below).
    EXPECT_EQ(wait_child(start_launcher({"another.qzr"}), static_cast<int>(wrtest::time_limit(15000))), 0);

    EXPECT_EQ(wait_child(first, static_cast<int>(wrtest::time_limit(60000))), 0);
    const long long ended = monotonic_ms();
    ASSERT_GT(window_ms(), 0) << record();
    // The splash stays until the window showed, and goes at the first
    // 5-second tick after it (a busy machine may be late with the tick).
    EXPECT_GE(ended, window_ms());
    EXPECT_LE(ended - window_ms(), 5000 + static_cast<long long>(wrtest::time_limit(2500)));
    EXPECT_EQ(starts(record()), 1) << record();
    EXPECT_EQ(arguments_recorded(), "arg [/home/me/My Maps/old town.qzr]\n");
    // The launcher's lock went with it, not on into the main program it started.
    plat::NamedMutex lock(L"Launcher_Wayrune");
    EXPECT_TRUE(lock.try_lock());
}

TEST_F(LauncherProcess, EmptyCommandLineStartsTheProgramWithNoArguments) {
    const int launcher = start_launcher({});
    EXPECT_EQ(wait_child(launcher, static_cast<int>(wrtest::time_limit(60000))), 0);
    EXPECT_EQ(starts(record()), 1) << record();
    EXPECT_EQ(arguments_recorded(), "");
    EXPECT_NE(window_ms(), 0) << record();
}

}  // namespace
