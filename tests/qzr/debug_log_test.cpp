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
        EXPECT_EQ(slurp(file), "-5|0|123456789.000000|-0.500000|end\n");  // on disk at once
    }
    qzr::DebugLog again(file);  // a new run empties it
    EXPECT_EQ(slurp(file), "");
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

}  // namespace
