#pragma once
// Running a program (or a function) in a child process: its exit, what it
// printed, and its peak memory, measured by the kernel for that child alone.
//
// Peak memory is the child's largest resident set (ru_maxrss). A forked child
// starts with its parent's resident pages, so peak_memory_growth subtracts
// the peak of a child that does nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace wrtest {

// Whether the tests run under AddressSanitizer or ThreadSanitizer, whose
// shadow memory makes peak-memory figures and address-space limits
// (RLIMIT_AS) meaningless: such tests run in the default build and are
// skipped here, saying so.
constexpr bool kUnderSanitizers =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
constexpr const char* kSanitizerMemorySkip =
    "the sanitizer's shadow memory makes address-space limits and peak-memory figures meaningless; the default "
    "build runs this test";

struct ChildResult {
    bool exited = false;  // ended by exit, not by a signal
    int status = -1;      // exit status, or the signal number
    std::uint64_t peak_bytes = 0;
    std::string out;  // standard output (when captured)
    std::string err;  // standard error (when captured)
};

// A started child; standard input is a pipe the test may write to (or
// /dev/null), standard output and error are pipes read at wait().
class Child {
public:
    // argv[0] is the program's path. With feed_stdin the child's standard
    // input is a pipe (write with write_stdin, close with close_stdin).
    explicit Child(const std::vector<std::string>& argv, bool feed_stdin = false) {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((feed_stdin && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (feed_stdin)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (feed_stdin) {
            ::close(in[0]);
            stdin_ = in[1];
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        // Output is drained while the test waits, so a chatty child never blocks.
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        close_stdin();
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    bool write_stdin(const std::string& bytes) {
        drain();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(stdin_, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    }
    void close_stdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // What the child printed on its standard output so far.
    const std::string& output_so_far() {
        drain();
        return result_.out;
    }
    void kill(int sig = SIGKILL) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Waits at most `seconds` for the end: true, with the result filled as
    // wait() fills it, when the child ended in time; false while it runs on.
    bool wait_for(double seconds, ChildResult& out) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0) {
            int status = 0;
            struct rusage usage {};
            const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
            drain();
            if (r != 0) {
                pid_ = -1;
                if (r > 0) {
                    result_.exited = WIFEXITED(status);
                    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
                    result_.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
                }
                break;
            }
            if (std::chrono::steady_clock::now() >= give_up) return false;
            ::usleep(2000);
        }
        drain();
        out = result_;
        return true;
    }

    // Waits for the end; the result holds its status, output and peak memory.
    ChildResult wait() {
        if (pid_ <= 0) return result_;
        int status = 0;
        struct rusage usage {};
        pid_t r;
        for (;;) {
            r = ::wait4(pid_, &status, WNOHANG, &usage);
            drain();
            if (r != 0) break;
            ::usleep(2000);
        }
        pid_ = -1;
        if (r > 0) {
            result_.exited = WIFEXITED(status);
            result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
            result_.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
        }
        drain();
        return result_;
    }

private:
    void drain() {
        char buf[4096];
        for (int fd : {out_, err_}) {
            if (fd < 0) continue;
            std::string& to = fd == out_ ? result_.out : result_.err;
            for (;;) {
                const ssize_t r = ::read(fd, buf, sizeof buf);
                if (r <= 0) break;
                to.append(buf, static_cast<std::size_t>(r));
            }
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1, out_ = -1, err_ = -1;
    ChildResult result_;
};

// Runs a program to its end.
// Waits at most `seconds` for a forked child, running `between` (when given)
// as it waits, e.g. to serve a message queue the child talks to; a child that
// has not ended by then is killed. Its wait status goes to status; true when
// it ended by itself.
inline bool reap_within(pid_t child, double seconds, int& status, const std::function<void()>& between = {}) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        if (between) between();
        ::usleep(1000);
    }
    return true;
}

inline ChildResult run_program(const std::vector<std::string>& argv) { return Child(argv).wait(); }

// The peak memory fn takes beyond what the process already held, measured in
// a forked child; 0 when it could not be measured.
inline std::uint64_t peak_memory_growth(const std::function<void()>& fn) {
    auto peak_of = [](const std::function<void()>* work) -> std::uint64_t {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (work) (*work)();
            ::_exit(0);
        }
        if (pid < 0) return 0;
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) != pid) return 0;
        return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    };
    const std::uint64_t idle = peak_of(nullptr);
    const std::uint64_t busy = peak_of(&fn);
    return busy > idle ? busy - idle : 0;
}

// What run_with_address_limit saw of its child.
struct LimitedResult {
    bool exited = false;            // ended by exit, not by a signal (an escaped exception aborts)
    int status = -1;                // fn's result, or the signal number
    std::uint64_t peak_growth = 0;  // how far the child's peak resident size grew while fn ran
};

// Runs fn in a forked child whose address space may grow by at most `room`
// bytes beyond what the process held at the fork (RLIMIT_AS, set in the child
// only, so the machine stays safe whatever fn asks for). The child exits with
// fn's result; an exception that leaves fn aborts it. Meaningless under AddressSanitizer (kUnderSanitizers), whose
// shadow memory takes terabytes of address space.
inline LimitedResult run_with_address_limit(const std::function<int()>& fn, std::uint64_t room) {
    LimitedResult result;
    int report[2];
    if (::pipe(report) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        std::uint64_t pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            unsigned long long size = 0;
            if (std::fscanf(statm, "%llu", &size) == 1) pages = size;
            std::fclose(statm);
        }
        const std::uint64_t held = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{static_cast<rlim_t>(held + room), static_cast<rlim_t>(held + room)};
        if (held == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        // An exception that leaves fn ends the child as it would end the
        // program (it must never unwind into the test runner's copy here).
        int status = 0;
        try {
            status = fn();
        } catch (...) {
            std::abort();
        }
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const std::uint64_t growth = static_cast<std::uint64_t>(after.ru_maxrss - before.ru_maxrss) * 1024;
        if (::write(report[1], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) ::_exit(126);
        ::_exit(status);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return result;
    }
    std::uint64_t growth = 0;
    const bool reported = ::read(report[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::close(report[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return result;
    result.exited = WIFEXITED(status);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    if (reported) result.peak_growth = growth;
    return result;
}

}  // namespace wrtest
