// The trace file: its numbers, its place, its mode, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "plugins/qzr/debug_log.h"
#include "tests/support/temp_dir.h"

namespace {

using TempFolder = wrtest::TempDir;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(DebugLog, WritesNumbersAsTheTraceReadsThem) {
    TempFolder dir;
    const std::string file = dir.path + "/kq_log.log";
    {
        qzr::DebugLog log(file);
        ASSERT_TRUE(log.is_open());
        log << int32_t{-5} << "|" << int32_t{0} << "|" << 123456789.0 << "|" << -0.5 << "|"
            << ""
            << "end\n";
        log.flush();
        EXPECT_EQ(slurp(file), "-5|0|123456789.000000|-0.500000|end\n");
    }
    qzr::DebugLog again(file);  // a new run empties it
    EXPECT_EQ(slurp(file), "");
}

// Lines are gathered and written in blocks: nothing is lost, and a full
// buffer goes out by itself.
TEST(DebugLog, GathersLinesAndWritesThemInBlocks) {
    TempFolder dir;
    const std::string file = dir.path + "/kq_log.log";
    std::string expected;
    {
        qzr::DebugLog log(file);
        log << "to_screen pt = " << 37.6 << "," << 55.75 << " -> " << int32_t{120} << "," << int32_t{160} << "\n";
        expected = "to_screen pt = 37.600000,55.750000 -> 120,160\n";
        EXPECT_EQ(slurp(file), "");  // still in memory
        log.flush();
        EXPECT_EQ(slurp(file), expected);
        const std::string line(100, 'x');
        size_t written = 0;
        while (written <= qzr::DebugLog::kBufferSize) {
            log << line << "\n";
            expected += line + "\n";
            written += line.size() + 1;
        }
        EXPECT_GE(slurp(file).size(), qzr::DebugLog::kBufferSize - 101);  // the full buffer went out
        log << std::string(2 * qzr::DebugLog::kBufferSize, 'y');          // larger than the buffer: straight out
        expected += std::string(2 * qzr::DebugLog::kBufferSize, 'y');
        EXPECT_EQ(slurp(file), expected);
        log << "last\n";
        expected += "last\n";
    }
    EXPECT_EQ(slurp(file), expected);  // the rest at the end
}

TEST(DebugLog, LivesInTheUsersCacheFolderAndIsPrivate) {
    TempFolder dir;
    const std::string cache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", dir.path.c_str(), 1);
    const std::string path = qzr::DebugLog::default_path();
    EXPECT_EQ(path, dir.path + "/wayrune/kq_log.log");
    qzr::DebugLog log(path);
    ASSERT_TRUE(log.is_open());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir.path + "/wayrune").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", dir.path.c_str(), 1);
    EXPECT_EQ(qzr::DebugLog::default_path(), dir.path + "/.cache/wayrune/kq_log.log");
    setenv("HOME", home.c_str(), 1);
    if (!cache.empty()) setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

TEST(DebugLog, RefusesLinksAndFifosAndThenWritesNothing) {
    TempFolder dir;
    const std::string victim = dir.path + "/victim";
    { std::ofstream(victim) << "keep me"; }
    const std::string link = dir.path + "/kq_log.log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    {
        qzr::DebugLog log(link);
        EXPECT_FALSE(log.is_open());
        log << "lost\n";
    }
    EXPECT_EQ(slurp(victim), "keep me");  // neither emptied nor written through the link

    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    qzr::DebugLog on_fifo(fifo);  // returns at once: no reader is waited for
    EXPECT_FALSE(on_fifo.is_open());
}

// The trace is always on, so what it may hold is bounded: past the bound the
// file becomes "kq_log.log.old" (replacing the one before) and a new file
// goes on. Lines arrive whole, the newest last.
TEST(DebugLog, StaysWithinItsBoundByStartingAnewBesideOneOldFile) {
    TempFolder dir;
    const std::string file = dir.path + "/kq_log.log";
    const size_t bound = qzr::DebugLog::kRotateBytes;
    ASSERT_EQ(bound, 16u << 20);
    size_t lines = 0;
    {
        qzr::DebugLog log(file);
        const std::string filler(100, '.');
        for (size_t written = 0; written < 2 * bound + bound / 2; ++lines) {
            const std::string line = "line " + std::to_string(lines) + " " + filler + "\n";
            log << line;
            written += line.size();
        }
    }
    const std::string now = slurp(file), old = slurp(file + ".old");
    EXPECT_LE(now.size(), bound);
    EXPECT_LE(old.size(), bound);
    EXPECT_GE(now.size() + old.size(), bound) << "the newest lines are kept";
    // The newest line is the file's last; the old file ends with the line just before the file's first.
    const std::string last = "line " + std::to_string(lines - 1) + " ";
    ASSERT_GE(now.size(), 110u);
    EXPECT_EQ(now.rfind("line "), now.rfind(last));
    EXPECT_EQ(now.substr(0, 5), "line ");
    const long first = std::stol(now.substr(5));
    const size_t before_first = old.rfind("line ");
    ASSERT_NE(before_first, std::string::npos);
    EXPECT_EQ(std::stol(old.substr(before_first + 5)), first - 1);
    EXPECT_EQ(old.back(), '\n');
}

}  // namespace
