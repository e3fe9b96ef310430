// Single instance: the named mutex across processes and the hand-over of a
// command line as WM_COPYDATA, including recovery after a killed instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/instance.h"
#include "platform/core/queue.h"
#include "platform/sys/folders.h"
#include "recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/socket_queue.h"
#include "tests/support/temp_dir.h"
#include "tests/support/time_limits.h"

using namespace plat;
using namespace test_support;

namespace {

// Runs the queue (which serves the channel) until the child process ends,
// for at most ten seconds of real time.
void serve_until_exit(pid_t child, int& status) { wrtest::reap_within(child, 10, status, pump_ready_messages); }

// A copy of the program in a child process: it takes the named lock, serves
// the channel without ever answering, and waits to be killed.
class HoldingCopy {
public:
    explicit HoldingCopy(const std::wstring& name) {
        if (pipe(ready_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            NamedMutex mutex(name);
            const char c = mutex.lock(1000) && instance_listen(name, nullptr) ? 'y' : 'n';
            if (write(ready_[1], &c, 1) != 1) _exit(2);
            pause();
            _exit(0);
        }
        if (pid_ < 0 || read(ready_[0], &answer_, 1) != 1) answer_ = 0;
    }
    ~HoldingCopy() {
        kill_now();
        close(ready_[0]);
        close(ready_[1]);
    }
    HoldingCopy(const HoldingCopy&) = delete;
    HoldingCopy& operator=(const HoldingCopy&) = delete;
    // 'y' once it holds the lock and serves the channel, 'n' when it could
    // not, 0 when it never said.
    char answer() const { return answer_; }
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    int ready_[2] = {-1, -1};
    pid_t pid_ = -1;
    char answer_ = 0;
};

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
    HoldingCopy first(name_);
    ASSERT_EQ(first.answer(), 'y');
    {
        NamedMutex mutex(name_);
        ASSERT_TRUE(mutex.ok()) << mutex.error();
        EXPECT_FALSE(mutex.try_lock());  // the first instance holds it
        EXPECT_FALSE(mutex.lock(50));
        EXPECT_FALSE(instance_listen(name_, nullptr));  // and serves the channel
        // It never runs its queue: connected, but no answer.
        EXPECT_EQ(instance_hand_over_command_line(name_, name_, L"", L"x", 100), HandOver::no_answer);
    }
    first.kill_now();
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

// A copy that ends removes its channel's socket file only while it is its
// own: once a later start has put its socket at that path (the ending copy's
// running lock already free), the ending copy leaves it, and the later
// start stays reachable.
TEST_F(Instance, AnEndingCopyLeavesTheSocketOfTheStartAfterIt) {
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    std::string path;
    for (const auto& e : std::filesystem::directory_iterator(instance_folder()))
        if (e.path().extension() == ".sock") path = e.path().string();
    ASSERT_FALSE(path.empty());
    // The later start's socket, in the place of this one's file.
    ASSERT_EQ(unlink(path.c_str()), 0);
    const int later = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(later, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(later, 8), 0);
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    instance_stop_listening(name_);
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the later start's socket file was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    close(later);
    unlink(path.c_str());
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

// A hung instance whose queue of connections is full: a later start is told
// it gave no answer within its time, and never waits for ever.
TEST_F(Instance, AFullQueueOfAHungInstanceHoldsNoLaterStart) {
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;  // never served below
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = instance_folder() + "/" + std::string(name_.begin(), name_.end()) + ".sock";
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_LT(waiting.size(), 64u) << "the queue never filled";
    for (const bool look_up : {false, true}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (look_up) _exit(instance_find_window(name_, L"Any", L"", false, 200) == WindowLookup::no_answer ? 0 : 1);
            _exit(instance_hand_over_command_line(name_, name_, L"", L"map.qzr", 200) == HandOver::no_answer ? 0 : 1);
        }
        int status = 0;
        if (!wrtest::reap_within(child, 10, status))
            ADD_FAILURE() << (look_up ? "the look-up" : "the hand-over") << " still waited after 10 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (look_up ? "look-up" : "hand-over");
    }
    for (int fd : waiting) close(fd);
}

TEST_F(Instance, NamesCannotLeaveTheFolder) {
    NamedMutex mutex(L"../../etc/evil");
    ASSERT_TRUE(mutex.ok());
    EXPECT_EQ(access(dir_.file("wayrune/_._.._etc_evil.lock").c_str(), F_OK), 0);
}

// ---- requests read as they come ---------------------------------------------------

// A raw connection to the channel, as a slow or hostile client makes one.
int raw_connect(const std::wstring& name) {
    const std::string path = instance_folder() + "/" + std::string(name.begin(), name.end()) + ".sock";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A hand-over request of the command line "x" to the window class cls.
std::string hand_over_request(const std::wstring& cls, uint32_t size = 1) {
    std::string r;
    put32(r, 0x31485257);
    put32(r, 0);
    put32(r, static_cast<uint32_t>(cls.size()));
    r += std::string(cls.begin(), cls.end());
    put32(r, 0);
    put32(r, size);
    r += "x";
    return r;
}

bool send_all(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What the server answered before closing (empty: closed without answer).
std::string answer_of(int fd) {
    std::string got;
    char buf[64];
    for (int waited = 0; waited < 5000; waited += 5) {
        pump_ready_messages();
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        if (n == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

class Channel : public Instance {
protected:
    void SetUp() override {
        Instance::SetUp();
        delivered = 0;
        register_class(WindowClass{name_,
                                   [](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                                       if (m == WM_COPYDATA) ++delivered;
                                       return m == WM_COPYDATA ? 5 : def_window_proc(w, m, wp, lp);
                                   },
                                   0});
        WindowDesc d;
        d.class_name = name_;
        d.style = WS_VISIBLE;
        ASSERT_TRUE(create_window(d));
        std::string error;
        ASSERT_TRUE(instance_listen(name_, &error)) << error;
    }
    void TearDown() override {
        instance_set_request_time_limit(0);
        Instance::TearDown();
    }
    static inline int delivered = 0;
};

// The program's loop reads what has come and goes on: a request whose bytes
// arrive between two turns of the loop is served once whole.
TEST_F(Channel, ARequestInPiecesIsServedWithoutWaitingForIt) {
    const int fd = raw_connect(name_);
    ASSERT_GE(fd, 0);
    const std::string request = hand_over_request(name_);
    ASSERT_TRUE(send_all(fd, request.substr(0, 6)));
    for (int i = 0; i < 20; ++i) pump_ready_messages();  // never waits for the rest
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(send_all(fd, request.substr(6)));
    const std::string answer = answer_of(fd);
    close(fd);
    ASSERT_EQ(answer.size(), 9u);
    EXPECT_EQ(answer[0], 1) << "delivered";
    EXPECT_EQ(answer[1], 5) << "the window's answer";
    EXPECT_EQ(delivered, 1);
}

// Idle connections hold nothing: a second start hands its command line over
// while twenty of them stay open (each once froze the program for a second).
TEST_F(Channel, IdleConnectionsDoNotHoldTheProgram) {
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(raw_connect(name_));
        pump_ready_messages();  // the program's loop runs meanwhile
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(instance_hand_over_command_line(name_, name_, L"", L"x", 9000) == HandOver::delivered ? 0 : 1);
    int status = 0;
    serve_until_exit(child, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(delivered, 1);
    for (int fd : idle) close(fd);
}

// A request too large, one not whole in time, and the oldest of too many
// are dropped unanswered.
TEST_F(Channel, OversizedLateAndSurplusRequestsAreDropped) {
    const int big = raw_connect(name_);
    ASSERT_TRUE(send_all(big, hand_over_request(name_, (1u << 20) + 1)));
    EXPECT_EQ(answer_of(big), "");
    close(big);

    instance_set_request_time_limit(50);
    const int slow = raw_connect(name_);
    const std::string request = hand_over_request(name_);
    ASSERT_TRUE(send_all(slow, request.substr(0, 3)));
    pump_ready_messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(send_all(slow, request.substr(3, 3)));  // a trickle comes too late
    EXPECT_EQ(answer_of(slow), "");
    close(slow);
    instance_set_request_time_limit(0);

    std::vector<int> many;
    for (int i = 0; i < 17; ++i) {
        many.push_back(raw_connect(name_));
        pump_ready_messages();
    }
    EXPECT_EQ(answer_of(many[0]), "") << "the oldest made room";
    ASSERT_TRUE(send_all(many[16], request));
    EXPECT_EQ(answer_of(many[16]).size(), 9u);
    for (int fd : many) close(fd);
    EXPECT_EQ(delivered, 1);
}

// ---- a copy that is ending -----------------------------------------------------------

// A copy of the program in a child process: its window, its running lock,
// and the channel served from its queue. Told to end, it stops serving
// (instance_end_serving, as the program does once it is asked to close) but
// goes on running its queue, its window still there, until it is told to go.
class EndingCopy {
public:
    explicit EndingCopy(const std::wstring& name) {
        if (pipe(to_) != 0 || pipe(from_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) run(name);
        if (pid_ > 0) answer_ = said();
    }
    ~EndingCopy() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {to_[0], to_[1], from_[0], from_[1]}) close(fd);
    }
    EndingCopy(const EndingCopy&) = delete;
    EndingCopy& operator=(const EndingCopy&) = delete;
    // 'y' once it runs and serves the channel.
    char answer() const { return answer_; }
    bool end_serving() { return tell('e') && said() == 'e'; }
    void go() { tell('g'); }

private:
    [[noreturn]] void run(const std::wstring& name) {
        register_class(WindowClass{name, def_window_proc, 0});
        WindowDesc d;
        d.class_name = name;
        d.style = WS_VISIBLE;
        NamedMutex running(name + L".run");
        const bool ok = create_window(d) && running.lock(1000) && instance_listen(name, nullptr);
        say(ok ? 'y' : 'n');
        for (;;) {
            pump_ready_messages();
            pollfd p{to_[0], POLLIN, 0};
            char c = 0;
            if (poll(&p, 1, 10) <= 0 || read(to_[0], &c, 1) != 1) continue;
            if (c == 'e') {
                instance_end_serving(name);
                say('e');
            }
            if (c == 'g') _exit(0);
        }
    }
    void say(char c) {
        if (write(from_[1], &c, 1) != 1) _exit(2);
    }
    bool tell(char c) { return write(to_[1], &c, 1) == 1; }
    char said() {
        char c = 0;
        pollfd p{from_[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wrtest::time_limit(10) * 1000)) <= 0 || read(from_[0], &c, 1) != 1) return 0;
        return c;
    }

    int to_[2] = {-1, -1}, from_[2] = {-1, -1};
    pid_t pid_ = -1;
    char answer_ = 0;
};

// A start that comes while the one copy is ending is handed to nobody: it
// waits for that copy's end, and then the copy's running lock is free, so the
// start runs as the one instance. A copy that stays past the start's time
// limit is one that does not answer. Either way the ending copy's window,
// still there, is never handed the command line.
TEST_F(Instance, AStartWaitsForTheEndOfACopyThatIsEnding) {
    struct Case {
        const char* what;
        bool copy_ends;
        HandOver handed;
        bool lock_free_after;
    };
    const Case cases[] = {
        {"the copy ends", true, HandOver::none, true},
        {"the copy stays", false, HandOver::no_answer, false},
    };
    const std::string socket = instance_folder() + "/" + std::string(name_.begin(), name_.end()) + ".sock";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndingCopy copy(name_);
        ASSERT_EQ(copy.answer(), 'y');
        ASSERT_TRUE(copy.end_serving());
        const int limit_ms = c.copy_ends ? static_cast<int>(wrtest::time_limit(20) * 1000) : 300;
        const pid_t later = fork();
        ASSERT_GE(later, 0);
        if (later == 0) {
            const HandOver handed = instance_hand_over_command_line(name_, name_, L"", L"map.qzr", limit_ms);
            NamedMutex running(name_ + L".run");
            const bool free = running.try_lock();
            _exit((handed == c.handed ? 0 : 1) | (free == c.lock_free_after ? 0 : 2));
        }
        if (c.copy_ends) {
            // The start's connection waits in the ending copy's queue: only
            // then does the copy go, so the start is known to have met it.
            EXPECT_TRUE(wrtest::wait_for_queued_connection(socket, 10)) << "the later start never came";
            copy.go();
        }
        int status = 0;
        EXPECT_TRUE(wrtest::reap_within(later, wrtest::time_limit(30), status)) << "the later start still waits";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wrong " << (WEXITSTATUS(status) & 1 ? "hand-over " : "") << (WEXITSTATUS(status) & 2 ? "lock" : "");
    }
}

// ---- a socket path longer than a Unix socket takes -------------------------------------

// A long runtime folder (a long home or cache folder and host name) makes a
// socket path over the 107 bytes a Unix socket's address holds: the channel
// is served all the same, at that path, and a later start reaches it.
TEST_F(Instance, ASocketPathLongerThanASocketTakesStillServesTheChannel) {
    const std::string deep = dir_.file(std::string(60, 'r') + "/" + std::string(60, 's'));
    std::filesystem::create_directories(deep);
    ASSERT_EQ(chmod(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const std::string socket = instance_folder() + "/" + std::string(name_.begin(), name_.end()) + ".sock";
    ASSERT_GT(socket.size(), sizeof(sockaddr_un::sun_path));

    static int delivered = 0;
    delivered = 0;
    const std::wstring cls = name_ + L"_Long";  // a class of this test's own
    register_class(WindowClass{cls,
                               [](Window w, uint32_t m, WParam wp, LParam lp) -> LResult {
                                   if (m == WM_COPYDATA) ++delivered;
                                   return def_window_proc(w, m, wp, lp);
                               },
                               0});
    WindowDesc d;
    d.class_name = cls;
    d.style = WS_VISIBLE;
    ASSERT_TRUE(create_window(d));
    NamedMutex lock(name_);
    ASSERT_TRUE(lock.ok()) << lock.error();
    ASSERT_TRUE(lock.try_lock());
    std::string error;
    ASSERT_TRUE(instance_listen(name_, &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex mutex(name_);
        const bool held = mutex.ok() && !mutex.try_lock();
        _exit(held && instance_hand_over_command_line(name_, cls, L"", L"x", 5000) == HandOver::delivered ? 0 : 1);
    }
    int status = 0;
    serve_until_exit(child, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(delivered, 1);
    instance_stop_listening(name_);
    EXPECT_NE(lstat(socket.c_str(), &st), 0) << "the socket is removed when its channel stops";
}

// ---- the runtime folder without XDG_RUNTIME_DIR ---------------------------------------

// Without XDG_RUNTIME_DIR the lock and the channel live in a folder of the
// user's own. Names spoiled beforehand (a link, a folder others may write, a
// folder of another user) are passed over the same way by every copy, so
// the guard still holds.
TEST_F(Instance, WithoutARuntimeFolderTheGuardLivesInAFolderOfTheUsersOwn) {
    unsetenv("XDG_RUNTIME_DIR");
    const std::string cache = dir_.file("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    const std::string base = cache + "/wayrune/run-" + host;
    std::filesystem::create_directories(cache + "/wayrune");
    std::filesystem::create_directories(dir_.file("elsewhere"));
    ASSERT_EQ(symlink(dir_.file("elsewhere").c_str(), base.c_str()), 0);
    ASSERT_EQ(mkdir((base + "-2").c_str(), 0700), 0);
    ASSERT_EQ(chmod((base + "-2").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((base + "-3").c_str(), 0700), 0);
    plat::testing::set_runtime_owner_check(
        [base](const std::string& path, uid_t owner) { return path == base + "-3" ? owner + 1 : owner; });

    std::string error;
    EXPECT_EQ(runtime_folder(&error), base + "-4") << error;
    EXPECT_EQ(instance_folder(), base + "-4");
    struct stat st;
    ASSERT_EQ(lstat((base + "-4").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The guard holds across processes in that folder.
    HoldingCopy first(name_);
    EXPECT_EQ(first.answer(), 'y');
    NamedMutex mutex(name_);
    ASSERT_TRUE(mutex.ok()) << mutex.error();
    EXPECT_FALSE(mutex.try_lock()) << "the first copy holds the lock";
    EXPECT_FALSE(instance_listen(name_, nullptr)) << "and serves the channel";
    first.kill_now();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("elsewhere"))) << "nothing was made through the link";
    plat::testing::set_runtime_owner_check(nullptr);
}

// Whoever may move or replace a folder on the way to the lock could move a
// running copy's lock away, or put a socket of their own in its place: every
// folder from "/" down is checked. Above the cache folder a folder must be
// root's or this user's, and writable by others only when sticky (as /tmp);
// the cache folder and wayrune/ must be this user's own; a link on the way is
// followed only when root's or this user's. A folder its group may write
// counts as the user's alone when that group has no other member (the
// user-private group a umask of 002 lets write); one of a group with others
// in it is shared. Where one fails there is no private folder, so no lock
// either, and the reason names the folder.
TEST_F(Instance, EveryFolderOnTheWayToTheLockIsChecked) {
    unsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char* what;
        mode_t shared_mode, cache_mode, wayrune_mode;
        const char* link;   // a link to shared/cache that XDG_CACHE_HOME names ("": none)
        const char* other;  // what another user owns ("": nothing)
        const char* alone;  // the folder whose group is the user's alone ("": none)
        const char* said;   // the reason ("": the folder is private)
    };
    const Case cases[] = {
        {"all private", 0755, 0700, 0700, "", "", "", ""},
        {"a shared folder above, sticky as /tmp", 01777, 0700, 0700, "", "", "", ""},
        {"the cache folder by the user's own link", 0755, 0700, 0700, "link", "", "", ""},
        {"a folder above that others may write", 0777, 0700, 0700, "", "", "", "/shared is writable by other users"},
        {"a folder above of another user", 0755, 0700, 0700, "", "shared", "", "/shared belongs to another user"},
        {"a cache folder others may write", 0755, 0777, 0700, "", "", "", "/shared/cache is writable by other users"},
        {"wayrune/ that others may write", 0755, 0700, 0777, "", "", "",
         "/shared/cache/wayrune is writable by other users"},
        {"wayrune/ of another user", 0755, 0700, 0700, "", "shared/cache/wayrune", "",
         "/shared/cache/wayrune belongs to another user"},
        {"a link of another user in a sticky folder", 01777, 0700, 0700, "shared/link", "shared/link", "",
         "/shared/link is a link of another user"},
        {"a cache folder its group may write, the user's alone", 0755, 0775, 0700, "", "", "shared/cache", ""},
        {"a cache folder its group may write, with others in it", 0755, 0775, 0700, "", "", "",
         "/shared/cache is writable by other users"},
        {"wayrune/ its group may write, the user's alone", 0755, 0700, 0775, "", "", "shared/cache/wayrune", ""},
        {"wayrune/ its group may write, with others in it", 0755, 0700, 0775, "", "", "",
         "/shared/cache/wayrune is writable by other users"},
        {"a folder above its group may write, the user's alone", 0775, 0700, 0700, "", "", "shared", ""},
        {"a folder above others may write, its group the user's alone", 0777, 0700, 0700, "", "", "shared",
         "/shared is writable by other users"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string top = dir_.file("case" + std::to_string(++n));
        std::filesystem::create_directories(top + "/shared/cache/wayrune");
        ASSERT_EQ(chmod(top.c_str(), 0700), 0);
        ASSERT_EQ(chmod((top + "/shared").c_str(), c.shared_mode), 0);
        ASSERT_EQ(chmod((top + "/shared/cache").c_str(), c.cache_mode), 0);
        ASSERT_EQ(chmod((top + "/shared/cache/wayrune").c_str(), c.wayrune_mode), 0);
        std::string cache = top + "/shared/cache";
        if (*c.link) {
            ASSERT_EQ(symlink(cache.c_str(), (top + "/" + c.link).c_str()), 0);
            cache = top + "/" + c.link;
        }
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        const std::string other = *c.other ? top + "/" + c.other : std::string();
        plat::testing::set_runtime_owner_check(
            [other](const std::string& path, uid_t owner) { return path == other ? owner + 1 : owner; });
        const std::string alone = *c.alone ? top + "/" + c.alone : std::string();
        plat::testing::set_runtime_group_check([alone](const std::string& path, gid_t) { return path == alone; });

        std::string error;
        const std::string folder = runtime_folder(&error);
        NamedMutex mutex(name_);
        if (*c.said) {
            EXPECT_EQ(folder, "");
            EXPECT_NE(error.find("no private folder for locks: " + top + c.said), std::string::npos) << error;
            EXPECT_FALSE(mutex.ok());
            EXPECT_EQ(mutex.error(), error);
        } else {
            EXPECT_EQ(folder.substr(0, folder.rfind('/')), top + "/shared/cache/wayrune") << error;
            EXPECT_EQ(folder.substr(folder.rfind('/') + 1, 4), "run-");
            EXPECT_TRUE(mutex.ok()) << mutex.error();
            EXPECT_TRUE(mutex.try_lock()) << "the lock works";
        }
        plat::testing::set_runtime_owner_check(nullptr);
        plat::testing::set_runtime_group_check(nullptr);
    }
}

TEST_F(Instance, NoFolderOfTheUsersOwnIsAnErrorWithAReason) {
    unsetenv("XDG_RUNTIME_DIR");
    wrtest::write_file(dir_.file("a-file"), "");
    setenv("XDG_CACHE_HOME", dir_.file("a-file").c_str(), 1);
    std::string error;
    EXPECT_EQ(runtime_folder(&error), "");
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
    NamedMutex mutex(name_);
    EXPECT_FALSE(mutex.ok());
    EXPECT_FALSE(instance_listen(name_, &error));
}

}  // namespace
