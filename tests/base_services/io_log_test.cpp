// The log stream's bytes, the switch, and the fatal report.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/core/clock.h"
#include "test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using namespace liba;

namespace {

const std::wstring kTelka = L"HKEY_CURRENT_USER\\Software\\Telka";

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.use_as_environment();
        reg_write_dword(kTelka, L"Log", 0);
        log_stream();  // off: whatever an earlier test left is closed
    }
    std::string log_path() const { return wrtest::read_file(log_file()); }
    std::string log_file() const { return path_expanded_narrow(L"%app_full_name%.txt"); }
    wrtest::TempDir dir;
};

std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(LogTest, OffWritesNoFile) {
    log_stream() << "abc" << 5 << L"\n";
    struct stat st;
    EXPECT_NE(stat(log_file().c_str(), &st), 0);
}

TEST_F(LogTest, ExactBytesOfEveryOperator) {
    reg_write_dword(kTelka, L"Log", 1);
    DateTime t;
    ASSERT_TRUE(t.set_date(2007, 6, 5));
    ASSERT_TRUE(t.set_time(9, 7, 3.04));
    log_stream() << "abc" << 5 << 2.5 << true << false << Point{12, 34} << L"|" << std::wstring(L"w") << t << L"\n";
    EXPECT_EQ(log_path(), "\xff\xfe" + utf16("abc52.500000truefalse12 34|w2007 06 05 09 07 03.040\n"));
}

TEST_F(LogTest, NonAsciiTextIsWrittenAsUtf16WithSurrogates) {
    reg_write_dword(kTelka, L"Log", 1);
    log_stream() << "\xc3\xa9" << L"\U0001F600" << L"\n";
    EXPECT_EQ(log_path(), std::string("\xff\xfe\xe9\x00\x3d\xd8\x00\xde\n\x00", 10));
}

TEST_F(LogTest, SwitchingOnTruncatesAndOffClosesTheFile) {
    reg_write_dword(kTelka, L"Log", 1);
    TextOStream<wchar_t>& first = log_stream();
    first << "one";
    reg_write_dword(kTelka, L"Log", 0);
    log_stream() << "dropped";
    first << "late";  // a writer still holding the old stream writes nothing
    EXPECT_EQ(log_path(), "\xff\xfe" + utf16("one"));
    reg_write_dword(kTelka, L"Log", 1);
    log_stream() << "two\n";
    EXPECT_EQ(log_path(), "\xff\xfe" + utf16("two\n"));
}

// Lines that two threads write in pieces (as every line of the program is
// written, an operator at a time) never run into each other: each goes to
// the file whole; what a thread wrote after its last line end goes out
// when it ends.
TEST_F(LogTest, ConcurrentWritersNeverTearALine) {
    reg_write_dword(kTelka, L"Log", 1);
    auto writer = [](const char* word) {
        for (int i = 0; i < 300; ++i) log_stream() << word << " " << i << "\n";
    };
    std::thread a(writer, "AAAA"), b(writer, "BBBB");
    a.join();
    b.join();
    const std::string bytes = log_path().substr(2);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) text += bytes[i];
    std::map<char, int> next;
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at)) {
        const std::string line = text.substr(at, end - at);
        const char who = line.empty() ? '?' : line[0];
        ASSERT_EQ(line, std::string(4, who) + " " + std::to_string(next[who]++)) << "a torn line";
    }
    EXPECT_EQ(next['A'], 300);
    EXPECT_EQ(next['B'], 300);
    EXPECT_EQ(at, text.size());
    // A thread's text after its last line end goes out when it ends.
    std::thread([] { log_stream() << "no line end"; }).join();
    EXPECT_EQ(log_path().substr(2 + bytes.size()), utf16("no line end"));
}

// A log name that is a symbolic link, or a hard link (a second name of
// another of the user's files), never writes to or empties that file; a log
// of its own, private to the user, is made once the link is gone.
TEST_F(LogTest, OwnLogPathIsNeverAnotherFile) {
    struct Case {
        const char* what;
        int (*make_link)(const char* target, const char* name);
    } cases[] = {
        {"symbolic link", [](const char* t, const char* n) { return symlink(t, n); }},
        {"hard link", [](const char* t, const char* n) { return link(t, n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wrtest::write_file(dir.file("notes.txt"), "the user's notes");
        ASSERT_EQ(c.make_link(dir.file("notes.txt").c_str(), dir.file("qzr.txt").c_str()), 0);
        set_log_path(dir.wfile("qzr.txt"));
        reg_write_dword(kTelka, L"Log", 1);
        log_stream() << "x";
        log_stream().flush();
        EXPECT_EQ(wrtest::read_file(dir.file("notes.txt")), "the user's notes");
        reg_write_dword(kTelka, L"Log", 0);
        log_stream();
        unlink(dir.file("qzr.txt").c_str());
        reg_write_dword(kTelka, L"Log", 1);
        log_stream() << "y\n";
        EXPECT_EQ(wrtest::read_file(dir.file("qzr.txt")), "\xff\xfe" + utf16("y\n"));
        EXPECT_EQ(wrtest::read_file(dir.file("notes.txt")), "the user's notes");
        struct stat st;
        ASSERT_EQ(stat(dir.file("qzr.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        set_log_path(L"");
        reg_write_dword(kTelka, L"Log", 0);
        log_stream();
        unlink(dir.file("qzr.txt").c_str());
    }
}

// A program that must not touch its log before it knows it is the one
// instance running names a scratch file first, then its own: the own log is
// started then, and the scratch file keeps what was written before.
TEST_F(LogTest, ANewPathWhileLoggingStartsThatFile) {
    reg_write_dword(kTelka, L"Log", 1);
    set_log_path(dir.wfile("first.txt"));
    log_stream() << "early";
    set_log_path(dir.wfile("second.txt"));
    log_stream() << "late";
    log_stream() << "r\n";
    EXPECT_EQ(wrtest::read_file(dir.file("first.txt")), "\xff\xfe" + utf16("early"));
    EXPECT_EQ(wrtest::read_file(dir.file("second.txt")), "\xff\xfe" + utf16("later\n"));
    reg_write_dword(kTelka, L"Log", 0);
    log_stream();
    set_log_path(L"");
}

// A run's log holds at most 16 MiB a file: the text that would pass that
// goes whole into a fresh log, begun with its own mark, once the full one is
// kept as the one ".old" file. Nothing is lost or torn at a cut, also while
// two threads write across it, and a second cut keeps only the newer file.
TEST_F(LogTest, HoldsAtMost16MiBAndKeepsOneOldFile) {
    const std::uint64_t bound = os::Log<wchar_t>::kMaxBytes;
    ASSERT_EQ(bound, 16u << 20);
    constexpr std::size_t kUnits = 16 * 1024;  // a text of 32 KiB: "A17:......\n"
    auto text = [](char who, int n) {
        std::string t = who + std::to_string(n) + ":";
        t.resize(kUnits - 1, '.');
        return t + "\n";
    };
    const std::string bom = "\xff\xfe";
    const std::string now_file = log_file(), old_file = now_file + ".old";
    // The texts of a file, each checked whole, in order.
    auto texts_in = [&](const std::string& bytes, std::vector<std::pair<char, int>>& out) {
        ASSERT_EQ(bytes.compare(0, 2, bom), 0);
        ASSERT_LE(bytes.size(), bound);
        ASSERT_EQ((bytes.size() - 2) % (2 * kUnits), 0u) << "a text was cut";
        for (std::size_t at = 2; at < bytes.size(); at += 2 * kUnits) {
            const char who = bytes[at];
            std::string digits;
            for (std::size_t i = at + 2; i < at + 20 && bytes[i] != ':'; i += 2) digits += bytes[i];
            const int n = std::atoi(digits.c_str());
            ASSERT_EQ(bytes.substr(at, 2 * kUnits), utf16(text(who, n))) << who << n;
            out.emplace_back(who, n);
        }
    };

    reg_write_dword(kTelka, L"Log", 1);
    constexpr int kEach = 384;  // two writers: 24 MiB, one cut
    auto writer = [&](char who) {
        for (int n = 0; n < kEach; ++n) log_stream() << text(who, n);
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const std::string first_old = wrtest::read_file(old_file), first_now = wrtest::read_file(now_file);
    std::vector<std::pair<char, int>> seen;
    texts_in(first_old, seen);
    EXPECT_GT(first_old.size() + 2 * kUnits, bound) << "the old file was full";
    texts_in(first_now, seen);
    for (char who : {'A', 'B'}) {
        std::vector<int> ns;
        for (const auto& [w, n] : seen)
            if (w == who) ns.push_back(n);
        ASSERT_EQ(ns.size(), static_cast<std::size_t>(kEach)) << who << " lost texts";
        for (int n = 0; n < kEach; ++n) EXPECT_EQ(ns[n], n) << who;
    }

    // The next cut: the file that was current becomes the ".old" one, the
    // first is gone, and no other file is made.
    const std::size_t room = (bound - first_now.size()) / (2 * kUnits);
    for (int n = 0; n <= static_cast<int>(room); ++n) log_stream() << text('C', n);
    const std::string second_old = wrtest::read_file(old_file);
    EXPECT_EQ(second_old.compare(0, first_now.size(), first_now), 0);
    EXPECT_EQ(second_old.size(), first_now.size() + room * 2 * kUnits);
    EXPECT_EQ(wrtest::read_file(now_file), bom + utf16(text('C', static_cast<int>(room))));
    const std::string log_name = now_file.substr(now_file.rfind('/') + 1);
    std::vector<std::string> logs;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().rfind(log_name, 0) == 0) logs.push_back(e.path().filename().string());
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{log_name, log_name + ".old"}));
    struct stat st;
    ASSERT_EQ(stat(now_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Stopwatches, MeasureOnTheOneClockAcrossTheWrap) {
    plat::use_virtual_clock(true);
    plat::set_virtual_clock(0xFFFFFFF0ull);
    TickCounter tc;
    Stopwatch sw;
    plat::advance_virtual_clock(0x20);
    EXPECT_EQ(tc.lap(), 0x20u);
    EXPECT_DOUBLE_EQ(sw.elapsed(), 0.032);
    plat::advance_virtual_clock(1000);
    EXPECT_DOUBLE_EQ(sw.restart(), 1.032);
    EXPECT_DOUBLE_EQ(sw.elapsed(), 0.0);
    plat::use_virtual_clock(false);
}

TEST_F(LogTest, FatalReportLogsTheLineAndExitsWith70) {
    reg_write_dword(kTelka, L"Log", 1);
    log_stream() << "before\n";
    EXPECT_EXIT(fatal_error(L"Singleton::Singleton()", L"Singleton is already instantiated"),
                ::testing::ExitedWithCode(70), "Gluck: Singleton is already instantiated @ Singleton::Singleton\\(\\)");
    std::string bytes = log_path();
    EXPECT_NE(bytes.find(utf16("Gluck: Singleton is already instantiated @ Singleton::Singleton()\n")),
              std::string::npos);
}

bool presenter_called = false;
void presenter(const std::wstring&, const std::wstring&) {
    presenter_called = true;
    std::fputs("presented\n", stderr);
}
void hook() { std::fputs("hooked\n", stderr); }

TEST(Fatal, PresenterOnItsThreadThenHookThenExit) {
    EXPECT_EXIT(
        {
            set_fatal_presenter(presenter);
            set_fatal_pre_exit_hook(hook);
            fatal_error(L"here", L"why");
        },
        ::testing::ExitedWithCode(70), "presented\nhooked");
    // From another thread the presenter is not used.
    EXPECT_EXIT(
        {
            set_fatal_presenter(presenter);
            std::thread([] { fatal_error(L"worker", L"broken"); }).join();
        },
        ::testing::ExitedWithCode(70), "Gluck: broken @ worker");
}

}  // namespace
