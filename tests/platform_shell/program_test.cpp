// Program start: the argument vector arrives unchanged with no shell between,
// a missing program is reported, and an ended program is collected.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/program.h"
#include "tests/support/temp_dir.h"

namespace {

// Waits (at most five seconds) until the program has ended and been collected.
plat::ProgramState wait_end(int pid, int* status) {
    for (int i = 0; i < 500; ++i) {
        const plat::ProgramState s = plat::reap_program(pid, status);
        if (s != plat::ProgramState::running) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    return plat::reap_program(pid, status);
}

TEST(ProgramStart, ArgumentsArriveOneByOneAsGiven) {
    wrtest::TempDir dir("wr-program");
    const std::string out = dir.file("args.txt");
    // The shell runs only our script; the arguments reach it as "$@", untouched.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/maps/My Maps/old town.qzr"},
        {"", "a\"b", "c;d", "$(touch " + dir.file("pwned") + ")", "*", "x y  z"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'",
                                         "sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        const int pid = plat::start_program("/bin/sh", argv, &error);
        ASSERT_GT(pid, 0) << error;
        int status = -1;
        ASSERT_EQ(wait_end(pid, &status), plat::ProgramState::ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string expected;
        for (const std::string& a : args) expected += "[" + a + "]\n";
        EXPECT_EQ(wrtest::read_file(out), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST(ProgramStart, AMissingOrUnrunnableProgramIsReported) {
    wrtest::TempDir dir("wr-program");
    wrtest::write_file(dir / "plain.txt", "not a program");
    for (const std::string& path : {dir.file("Wayrune"), dir.file("plain.txt"), dir.path, std::string()}) {
        std::string error;
        EXPECT_EQ(plat::start_program(path, {}, &error), -1) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    // A bare name is a file name, never looked up on the search path.
    std::string error;
    EXPECT_EQ(plat::start_program("sh", {"-c", "exit 0"}, &error), -1);
}

TEST(ProgramStart, AnEndedProgramIsCollectedOnce) {
    std::string error;
    const int pid = plat::start_program("/bin/sh", {"-c", "exit 3"}, &error);
    ASSERT_GT(pid, 0) << error;
    int status = 0;
    ASSERT_EQ(wait_end(pid, &status), plat::ProgramState::ended);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(plat::reap_program(pid), plat::ProgramState::unknown);  // no zombie left to collect
    EXPECT_EQ(plat::reap_program(-1), plat::ProgramState::unknown);
}

}  // namespace
