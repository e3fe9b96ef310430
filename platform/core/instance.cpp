// Named mutex (flock) and the hand-over channel (Unix socket).
#include "platform/core/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "util/utf.h"
#include "platform/core/window.h"
#include "platform/sys/folders.h"

namespace plat {
namespace {

constexpr uint32_t kMagic = 0x31485257;      // "WRH1": a hand-over
constexpr uint32_t kFindMagic = 0x31465257;  // "WRF1": a window look-up
constexpr uint32_t kFindRaise = 1;
constexpr uint32_t kMaxPayload = kMaxHandOverBytes;  // a command line is far smaller
constexpr uint32_t kMaxName = 1024;
// A request is read as its bytes come, never waited for: it must be whole
// within this time, and at most this many may be coming at once (the oldest
// is dropped for a new one).
int g_request_time_limit_ms = 2000;
constexpr std::size_t kMaxPendingRequests = 16;

// Compares a wide string with UTF-8 bytes by encoding the wide side.
bool same_text(const std::wstring& w, const std::string& utf8) { return util::utf8_from_wide(w) == utf8; }

// File names keep letters, digits, '.', '-' and '_'; anything else becomes '_'
// so a name can never leave the folder.
std::string safe_file_name(const std::wstring& name) {
    std::string out;
    for (wchar_t c : name) {
        bool keep = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                    c == L'_' || (c == L'.' && !out.empty());
        out += keep ? static_cast<char>(c) : '_';
    }
    if (out.empty()) out = "_";
    if (out.size() > 80) out.resize(80);
    return out;
}

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

using SteadyClock = std::chrono::steady_clock;

// How a send or a read on a connection went: done, out of time, or closed by
// the other end (or failed).
enum class Io { done, late, closed };

int ms_until(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Reads exactly n bytes before the deadline (real time: the platform's
// virtual clock may stand still).
Io read_exact(int fd, void* buf, size_t n, SteadyClock::time_point deadline) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return Io::closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Io::closed;
        const int left = ms_until(deadline);
        if (left == 0) return Io::late;
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, std::min(50, left));
    }
    return Io::done;
}

// Sends all of data; each piece waits at most the socket's send time limit.
Io write_all(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::late;
        if (n <= 0) return Io::closed;
        off += static_cast<size_t>(n);
    }
    return Io::done;
}

// The server's answers go out whole or not at all; how is not its concern.
void send_answer(int fd, const std::string& data) { (void)write_all(fd, data); }

constexpr std::size_t kSocketPathRoom = sizeof(sockaddr_un::sun_path);  // with its terminating zero

// The folder through a descriptor of it, by the short path "/proc/self/fd/N"
// (fd keeps N open), or empty with the reason.
std::string short_route(const std::string& folder, int& fd, std::string& why) {
    fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + folder + ": " + std::strerror(errno);
        return std::string();
    }
    const std::string route = "/proc/self/fd/" + std::to_string(fd);
    struct stat by_route, by_fd;
    if (stat(route.c_str(), &by_route) != 0 || fstat(fd, &by_fd) != 0 || by_route.st_dev != by_fd.st_dev ||
        by_route.st_ino != by_fd.st_ino) {
        why = "/proc/self/fd does not lead to it";
        close(fd);
        fd = -1;
        return std::string();
    }
    return route;
}

std::string too_long(const std::string& path, const std::string& why) {
    return "the socket " + path + " is " + std::to_string(path.size()) + " bytes, more than a Unix socket takes (" +
           std::to_string(kSocketPathRoom - 1) + "), and no shorter way leads to its folder (" + why + ")";
}

// The address of a channel's socket "<folder>/<name>.sock": by that path when
// it fits a Unix socket's address, else the same file through a descriptor of
// its folder ("/proc/self/fd/N/<name>.sock"), which fits however long the
// folder is (a long cache or home folder, a long host name).
class SocketAddress {
public:
    SocketAddress() = default;
    ~SocketAddress() {
        if (folder_fd_ >= 0) close(folder_fd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // False, with the reason, when there is no private folder or no way to
    // the socket in it.
    bool make(const std::wstring& name, std::string* error) {
        folder_ = instance_folder(error);
        if (folder_.empty()) return false;
        const std::string file = safe_file_name(name) + ".sock";
        path_ = folder_ + "/" + file;
        std::string where = path_;
        if (where.size() >= kSocketPathRoom) {
            std::string why;
            const std::string route = short_route(folder_, folder_fd_, why);
            where = route.empty() ? std::string() : route + "/" + file;
            if (where.empty() || where.size() >= kSocketPathRoom) {
                if (error) *error = too_long(path_, why.empty() ? "its descriptor's number is too long" : why);
                return false;
            }
        }
        addr_.sun_family = AF_UNIX;
        std::memcpy(addr_.sun_path, where.c_str(), where.size() + 1);
        return true;
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t size() const { return sizeof addr_; }
    // The socket file's own path: what names the channel, and what is removed.
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    sockaddr_un addr_{};
    std::string folder_, path_;
    int folder_fd_ = -1;
};

struct Server {
    int fd = -1;
    int watch = 0;  // 0 once it ended serving
    std::string path;
    dev_t device = 0;  // the socket file bound, to remove that file only
    ino_t inode = 0;
};
// One server per channel name (by socket path): the program's own, and one
// of a plug-in's copy of the base library while it runs a dialog.
std::map<std::string, Server>& servers() {
    static auto* s = new std::map<std::string, Server>;
    return *s;
}

void stop(Server& s) {
    if (s.watch) remove_fd_watch(s.watch);
    // The file goes first, and only when it is still this socket's: once a
    // later start took the channel (this copy ending, its running lock
    // already free), the file at the path is that start's. Removed while
    // this socket is still open, it is never a dead socket that a later
    // start would take for one left behind and replace under this copy.
    struct stat st;
    if (lstat(s.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == s.device && st.st_ino == s.inode)
        unlink(s.path.c_str());
    close(s.fd);
}

void put_text(std::string& out, const std::wstring& text) {
    const std::string bytes = util::utf8_from_wide(text);
    put_u32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

// A request as it arrives: its fields are taken from the front of the bytes
// received so far.
struct Request {
    uint32_t magic = 0;
    uint32_t id_or_flags = 0;
    std::string cls, title;
    std::vector<unsigned char> data;
};

enum class Parsed { incomplete, whole, invalid };

class RequestBytes {
public:
    explicit RequestBytes(const std::string& bytes) : bytes_(bytes) {}
    // The next u32; false when the bytes end first.
    bool u32(uint32_t& v) {
        if (bytes_.size() - at_ < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        at_ += 4;
        return true;
    }
    bool bytes(std::size_t n, const char*& p) {
        if (bytes_.size() - at_ < n) return false;
        p = bytes_.data() + at_;
        at_ += n;
        return true;
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

Parsed parse_request(const std::string& bytes, Request& r) {
    RequestBytes in(bytes);
    if (!in.u32(r.magic)) return Parsed::incomplete;
    if (r.magic != kMagic && r.magic != kFindMagic) return Parsed::invalid;
    if (!in.u32(r.id_or_flags)) return Parsed::incomplete;
    for (std::string* text : {&r.cls, &r.title}) {
        uint32_t len = 0;
        const char* p = nullptr;
        if (!in.u32(len)) return Parsed::incomplete;
        if (len > kMaxName) return Parsed::invalid;
        if (!in.bytes(len, p)) return Parsed::incomplete;
        text->assign(p, len);
    }
    if (r.magic == kFindMagic) return Parsed::whole;
    uint32_t size = 0;
    const char* p = nullptr;
    if (!in.u32(size)) return Parsed::incomplete;
    if (size > kMaxPayload) return Parsed::invalid;
    if (!in.bytes(size, p)) return Parsed::incomplete;
    r.data.assign(p, p + size);
    return Parsed::whole;
}

// A hand-over: deliver the data to the window of the class (or raise the
// dialog), answer the status and the window's result.
void serve_hand_over(int conn, Request& r) {
    char status = 0;
    LResult result = 0;
    for (Window w : windows_in_z_order()) {
        if (!is_window(w) || owner(w)) continue;
        if (same_text(class_name(w), r.cls)) {
            CopyData cd;
            cd.id = r.id_or_flags;
            cd.size = static_cast<uint32_t>(r.data.size());
            cd.data = r.data.empty() ? nullptr : r.data.data();
            result = send_message(w, WM_COPYDATA, 0, reinterpret_cast<LParam>(&cd));
            status = 1;
            break;
        }
        if (!r.title.empty() && class_name(w) == L"#32770" && same_text(window_text(w), r.title)) {
            set_foreground_window(w);
            status = 2;
            break;
        }
    }
    std::string reply;
    reply += status;
    uint64_t v = static_cast<uint64_t>(result);
    for (int i = 0; i < 8; ++i) reply += static_cast<char>((v >> (8 * i)) & 0xFF);
    send_answer(conn, reply);
}

// A window look-up: answer whether a window of the class and title exists,
// raising it first when asked.
void serve_find_window(int conn, const Request& r) {
    const Window w = find_window(util::wide_from_utf8(r.cls), util::wide_from_utf8(r.title));
    if (w && (r.id_or_flags & kFindRaise)) {
        set_foreground_window(w);
        bring_window_to_top(w);
    }
    send_answer(conn, std::string(1, w ? '\1' : '\0'));
}

// Connections whose request is still coming, oldest first. They are read
// on the UI thread as their bytes arrive, so none ever holds it.
struct Pending {
    int fd = -1;
    int watch = 0;
    std::string server;  // the socket path of the channel it came by
    std::string bytes;
    std::chrono::steady_clock::time_point since;
};

std::vector<Pending>& pending() {
    static auto* p = new std::vector<Pending>;
    return *p;
}

void drop_pending(std::size_t i) {
    remove_fd_watch(pending()[i].watch);
    close(pending()[i].fd);
    pending().erase(pending().begin() + static_cast<std::ptrdiff_t>(i));
}

// Drops the connections whose request did not come whole in time.
void drop_late_requests() {
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(g_request_time_limit_ms);
    for (std::size_t i = 0; i < pending().size();)
        if (now - pending()[i].since > limit)
            drop_pending(i);
        else
            ++i;
}

void on_request_bytes(int fd) {
    drop_late_requests();
    std::size_t i = 0;
    while (i < pending().size() && pending()[i].fd != fd) ++i;
    if (i == pending().size()) return;
    char buf[4096];
    Parsed parsed = Parsed::incomplete;
    Request request;
    for (;;) {
        const ssize_t got = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got > 0) {
            pending()[i].bytes.append(buf, static_cast<size_t>(got));
            parsed = parse_request(pending()[i].bytes, request);
            if (parsed != Parsed::incomplete) break;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
        parsed = Parsed::invalid;  // closed before the request was whole, or failed
        break;
    }
    // Served (or refused) once: the connection leaves the list first, so a
    // window that runs a loop of its own while it takes the data never sees
    // this request again.
    const int conn = pending()[i].fd;
    remove_fd_watch(pending()[i].watch);
    pending().erase(pending().begin() + static_cast<std::ptrdiff_t>(i));
    if (parsed == Parsed::whole) {
        if (request.magic == kMagic)
            serve_hand_over(conn, request);
        else
            serve_find_window(conn, request);
    }
    close(conn);
}

// New connections: of this user only, each read as its bytes come.
void on_listen_ready(int fd) {
    drop_late_requests();
    for (;;) {
        const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            std::fprintf(stderr, "plat: hand-over from another user refused\n");
            close(conn);
            continue;
        }
        if (pending().size() >= kMaxPendingRequests) drop_pending(0);
        Pending p;
        p.fd = conn;
        for (const auto& [path, server] : servers())
            if (server.fd == fd) p.server = path;
        p.since = std::chrono::steady_clock::now();
        p.watch = add_fd_watch(conn, on_request_bytes);
        pending().push_back(std::move(p));
    }
}

// Connects to the process serving `name`; -1 when nobody listens, or when
// busy is set: it listens, but its queue of connections stayed full for
// timeout_ms (a hung instance). Sending on the connection waits as long at
// most for each piece, so a hung instance that reads nothing never holds a
// later start.
int connect_to(const std::wstring& name, int timeout_ms, bool& busy) {
    busy = false;
    SocketAddress addr;
    if (!addr.make(name, nullptr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, addr.get(), addr.size()) != 0) {
        busy = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == ETIMEDOUT;
        close(fd);  // nobody listens: no instance, or a stale socket
        return -1;
    }
    return fd;
}

// The process that serves a connection's channel (the one that listens on
// it), to wait for its end.
class ServingProcess {
public:
    explicit ServingProcess(int conn) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) return;
        pid_ = cred.pid;
#ifdef SYS_pidfd_open
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
    }
    ~ServingProcess() {
        if (pidfd_ >= 0) close(pidfd_);
    }
    ServingProcess(const ServingProcess&) = delete;
    ServingProcess& operator=(const ServingProcess&) = delete;

    // True once it has ended, waiting for that until the deadline.
    bool ended_by(SteadyClock::time_point deadline) const {
        for (;;) {
            if (ended()) return true;
            const int left = ms_until(deadline);
            if (left == 0) return false;
            if (pidfd_ >= 0) {
                pollfd pfd{pidfd_, POLLIN, 0};
                poll(&pfd, 1, left);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, left)));
            }
        }
    }

private:
    bool ended() const {
        if (pidfd_ >= 0) {
            pollfd pfd{pidfd_, POLLIN, 0};
            return poll(&pfd, 1, 0) > 0;  // readable once the process has ended
        }
        if (pid_ <= 0) return true;  // not known: nothing to wait for
        // Without a pidfd: gone, or ended and not yet collected (a zombie).
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
        FILE* f = std::fopen(path, "r");
        if (!f) return true;
        char line[512] = {0};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const char* end_of_name = read ? std::strrchr(line, ')') : nullptr;
        return !end_of_name || end_of_name[1] != ' ' || end_of_name[2] == 'Z' || end_of_name[2] == 'X';
    }

    pid_t pid_ = 0;
    int pidfd_ = -1;
};

enum class Asked {
    answered,   // the answer came whole
    nobody,     // nobody serves the channel, or the copy that did has ended
    no_answer,  // a copy serves it but gave no answer in time (or its queue stayed full)
};

// Sends one request on the channel `name` and reads its answer of `size`
// bytes, all within timeout_ms (< 0: a minute). A copy that is ending keeps
// its channel until it ends but answers nothing more: when it closes the
// connection unanswered, this waits for that process to end, within the same
// limit, and then nobody serves the channel (and the copy's locks are free).
Asked ask(const std::wstring& name, const std::string& request, void* answer, std::size_t size, int timeout_ms) {
    const int ms = timeout_ms < 0 ? 60000 : std::max(timeout_ms, 1);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    bool busy = false;
    const int fd = connect_to(name, ms, busy);
    if (fd < 0) return busy ? Asked::no_answer : Asked::nobody;
    const ServingProcess server(fd);
    Io io = write_all(fd, request);
    if (io == Io::done) io = read_exact(fd, answer, size, deadline);
    close(fd);
    if (io == Io::done) return Asked::answered;
    if (io == Io::late) return Asked::no_answer;
    // Closed unanswered: the copy stopped serving because it is ending (or,
    // alive, dropped this request as the oldest of too many).
    return server.ended_by(deadline) ? Asked::nobody : Asked::no_answer;
}

// Stops the channels that still serve (serving), or those that ended
// serving.
void stop_servers(bool serving) {
    for (auto it = servers().begin(); it != servers().end();)
        if ((it->second.watch != 0) == serving) {
            stop(it->second);
            it = servers().erase(it);
        } else {
            ++it;
        }
}

// Ended channels are closed, and their sockets removed, when the process
// exits: by then the program has let go of its locks.
void close_ended_channels() { stop_servers(false); }

}  // namespace

std::string instance_folder(std::string* error) { return runtime_folder(error); }

NamedMutex::NamedMutex(const std::wstring& name) {
    // The lock stands for a copy that later starts reach by the channel of
    // the same name: where that socket could not be reached, no lock is
    // taken either, and the program runs without the rule, saying why.
    SocketAddress channel;
    if (!channel.make(name, &error_)) return;
    std::string path = channel.folder() + "/" + safe_file_name(name) + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) error_ = "cannot open " + path + ": " + std::strerror(errno);
}

NamedMutex::~NamedMutex() {
    unlock();
    if (fd_ >= 0) close(fd_);
}

bool NamedMutex::try_lock() {
    if (fd_ < 0) return false;
    if (locked_) return true;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) locked_ = true;
    return locked_;
}

bool NamedMutex::lock(int timeout_ms) {
    if (fd_ < 0) return false;
    if (locked_) return true;
    if (timeout_ms < 0) {
        while (flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        locked_ = true;
        return true;
    }
    for (int waited = 0;; waited += 10) {
        if (try_lock()) return true;
        if (waited >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void NamedMutex::unlock() {
    if (fd_ >= 0 && locked_) flock(fd_, LOCK_UN);
    locked_ = false;
}

bool instance_listen(const std::wstring& name, std::string* error) {
    SocketAddress addr;
    if (!addr.make(name, error)) return false;
    // Served again (or after it ended serving): the old socket goes first.
    if (auto it = servers().find(addr.path()); it != servers().end()) {
        stop(it->second);
        servers().erase(it);
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (bind(fd, addr.get(), addr.size()) != 0) {
        if (errno != EADDRINUSE) {
            if (error) *error = "bind " + addr.path() + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        // Somebody's socket file: alive, or left behind by a killed instance?
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && connect(probe, addr.get(), addr.size()) == 0;
        if (probe >= 0) close(probe);
        if (alive) {
            if (error) *error = "another running instance already serves " + addr.path();
            close(fd);
            return false;
        }
        unlink(addr.path().c_str());
        if (bind(fd, addr.get(), addr.size()) != 0) {
            if (error) *error = "bind " + addr.path() + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
    }
    if (listen(fd, 8) != 0) {
        if (error) *error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        unlink(addr.path().c_str());
        return false;
    }
    Server& s = servers()[addr.path()];
    s.fd = fd;
    s.path = addr.path();
    struct stat st;
    if (lstat(s.path.c_str(), &st) == 0) {
        s.device = st.st_dev;
        s.inode = st.st_ino;
    }
    s.watch = add_fd_watch(fd, on_listen_ready);
    return true;
}

void instance_stop_listening(const std::wstring& name) {
    SocketAddress addr;
    if (!addr.make(name, nullptr)) return;
    auto it = servers().find(addr.path());
    if (it == servers().end() || it->second.watch == 0) return;  // an ended channel stays until the process ends
    stop(it->second);
    servers().erase(it);
}

void instance_stop_listening() {
    stop_servers(true);
    while (!pending().empty()) drop_pending(0);
}

void instance_end_serving(const std::wstring& name) {
    if (servers().empty()) return;
    SocketAddress addr;
    if (!addr.make(name, nullptr)) return;
    auto it = servers().find(addr.path());
    if (it == servers().end() || it->second.watch == 0) return;
    remove_fd_watch(it->second.watch);
    it->second.watch = 0;
    // What came by it and is not answered yet is dropped: those later starts
    // now wait for this process to end.
    for (std::size_t i = 0; i < pending().size();)
        if (pending()[i].server == addr.path())
            drop_pending(i);
        else
            ++i;
    static const bool at_exit = std::atexit(close_ended_channels) == 0;
    (void)at_exit;
}

void instance_set_request_time_limit(int ms) { g_request_time_limit_ms = ms > 0 ? ms : 2000; }

HandOver instance_hand_over(const std::wstring& name, const std::wstring& window_class,
                            const std::wstring& dialog_title, uintptr_t id, const void* data, uint32_t size,
                            int timeout_ms, LResult* result) {
    if (size > kMaxPayload) return HandOver::too_large;
    std::string req;
    put_u32(req, kMagic);
    put_u32(req, static_cast<uint32_t>(id));
    put_text(req, window_class);
    put_text(req, dialog_title);
    put_u32(req, size);
    if (size) req.append(static_cast<const char*>(data), size);
    unsigned char reply[9];
    switch (ask(name, req, reply, sizeof reply, timeout_ms)) {
        case Asked::nobody: return HandOver::none;
        case Asked::no_answer: return HandOver::no_answer;
        case Asked::answered: break;
    }
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<uint64_t>(reply[1 + i]) << (8 * i);
    if (result) *result = static_cast<LResult>(r);
    return reply[0] == 1 ? HandOver::delivered : reply[0] == 2 ? HandOver::dialog_raised : HandOver::none;
}

WindowLookup instance_find_window(const std::wstring& name, const std::wstring& window_class, const std::wstring& title,
                                  bool raise, int timeout_ms) {
    std::string req;
    put_u32(req, kFindMagic);
    put_u32(req, raise ? kFindRaise : 0);
    put_text(req, window_class);
    put_text(req, title);
    unsigned char reply = 0;
    switch (ask(name, req, &reply, 1, timeout_ms)) {
        case Asked::nobody: return WindowLookup::none;
        case Asked::no_answer: return WindowLookup::no_answer;
        case Asked::answered: break;
    }
    return reply == 1 ? WindowLookup::found : WindowLookup::none;
}

HandOver instance_hand_over_command_line(const std::wstring& name, const std::wstring& window_class,
                                         const std::wstring& dialog_title, const std::wstring& command_line,
                                         int timeout_ms) {
    const std::string bytes = util::utf16le_from_wide(command_line);
    return instance_hand_over(name, window_class, dialog_title, 0, bytes.data(), static_cast<uint32_t>(bytes.size()),
                              timeout_ms);
}

}  // namespace plat
