// Named mutex (flock) and the hand-over channel (Unix socket).
#include "platform/core/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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

namespace plat {
namespace {

constexpr uint32_t kMagic = 0x31485257;      // "WRH1": a hand-over
constexpr uint32_t kFindMagic = 0x31465257;  // "WRF1": a window look-up
constexpr uint32_t kFindRaise = 1;
constexpr uint32_t kMaxPayload = 1u << 20;  // a command line is far smaller
constexpr uint32_t kMaxName = 1024;
constexpr int kServerReadMs = 1000;  // how long the server waits for a request's bytes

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

bool private_dir_ok(const std::string& path, std::string* error) {
    struct stat st {};
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = path + " is not a folder";
        return false;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 0022) != 0) {
        if (error) *error = path + " belongs to another user or others may write to it";
        return false;
    }
    return true;
}

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads exactly n bytes before the deadline (now_ms of the real monotonic clock is not used:
// the virtual clock may stand still, so poll's own timeout counts).
bool read_exact(int fd, void* buf, size_t n, int timeout_ms) {
    char* p = static_cast<char*>(buf);
    int waited = 0;
    while (n > 0) {
        ssize_t got = recv(fd, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return false;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= timeout_ms) return false;
        pollfd pfd{fd, POLLIN, 0};
        int slice = std::min(50, timeout_ms - waited);
        poll(&pfd, 1, slice);
        waited += slice;
    }
    return true;
}

bool write_all(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool read_u32(int fd, uint32_t& v, int timeout_ms) {
    unsigned char b[4];
    if (!read_exact(fd, b, 4, timeout_ms)) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool make_address(const std::wstring& name, sockaddr_un& addr, std::string* error) {
    std::string folder = instance_folder(error);
    if (folder.empty()) return false;
    std::string path = folder + "/" + safe_file_name(name) + ".sock";
    if (path.size() >= sizeof(addr.sun_path)) {
        if (error) *error = "socket path too long: " + path;
        return false;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

struct Server {
    int fd = -1;
    int watch = 0;
    std::string path;
};
// One server per channel name (by socket path): the program's own, and one
// of a plug-in's copy of the base library while it runs a dialog.
std::map<std::string, Server>& servers() {
    static auto* s = new std::map<std::string, Server>;
    return *s;
}

void stop(Server& s) {
    remove_fd_watch(s.watch);
    close(s.fd);
    unlink(s.path.c_str());
}

// A length-prefixed UTF-8 text of a request.
bool read_text(int conn, std::string& out) {
    uint32_t len = 0;
    if (!read_u32(conn, len, kServerReadMs) || len > kMaxName) return false;
    out.assign(len, '\0');
    return len == 0 || read_exact(conn, out.data(), len, kServerReadMs);
}

void put_text(std::string& out, const std::wstring& text) {
    const std::string bytes = util::utf8_from_wide(text);
    put_u32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

// A hand-over: deliver the data to the window of the class (or raise the
// dialog), answer the status and the window's result.
void serve_hand_over(int conn) {
    uint32_t id = 0, size = 0;
    std::string cls, title;
    if (!read_u32(conn, id, kServerReadMs) || !read_text(conn, cls) || !read_text(conn, title) ||
        !read_u32(conn, size, kServerReadMs) || size > kMaxPayload)
        return;
    std::vector<unsigned char> data(size);
    if (size && !read_exact(conn, data.data(), size, kServerReadMs)) return;

    char status = 0;
    LResult result = 0;
    for (Window w : windows_in_z_order()) {
        if (!is_window(w) || owner(w)) continue;
        if (same_text(class_name(w), cls)) {
            CopyData cd;
            cd.id = id;
            cd.size = size;
            cd.data = size ? data.data() : nullptr;
            result = send_message(w, WM_COPYDATA, 0, reinterpret_cast<LParam>(&cd));
            status = 1;
            break;
        }
        if (!title.empty() && class_name(w) == L"#32770" && same_text(window_text(w), title)) {
            set_foreground_window(w);
            status = 2;
            break;
        }
    }
    std::string reply;
    reply += status;
    uint64_t r = static_cast<uint64_t>(result);
    for (int i = 0; i < 8; ++i) reply += static_cast<char>((r >> (8 * i)) & 0xFF);
    write_all(conn, reply);
}

// A window look-up: answer whether a window of the class and title exists,
// raising it first when asked.
void serve_find_window(int conn) {
    uint32_t flags = 0;
    std::string cls, title;
    if (!read_u32(conn, flags, kServerReadMs) || !read_text(conn, cls) || !read_text(conn, title)) return;
    const Window w = find_window(util::wide_from_utf8(cls), util::wide_from_utf8(title));
    if (w && (flags & kFindRaise)) {
        set_foreground_window(w);
        bring_window_to_top(w);
    }
    write_all(conn, std::string(1, w ? '\1' : '\0'));
}

// One request: read it, serve it on this (the UI) thread, answer.
void serve_one(int conn) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        std::fprintf(stderr, "plat: hand-over from another user refused\n");
        return;
    }
    uint32_t magic = 0;
    if (!read_u32(conn, magic, kServerReadMs)) return;
    if (magic == kMagic)
        serve_hand_over(conn);
    else if (magic == kFindMagic)
        serve_find_window(conn);
}

// Connects to the process serving `name`; -1 when nobody listens.
int connect_to(const std::wstring& name) {
    sockaddr_un addr{};
    if (!make_address(name, addr, nullptr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);  // nobody listens: no instance, or a stale socket
        return -1;
    }
    return fd;
}

void on_listen_ready(int fd) {
    for (;;) {
        int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        serve_one(conn);
        close(conn);
    }
}

}  // namespace

std::string instance_folder(std::string* error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (xdg && *xdg == '/') {
        if (!private_dir_ok(xdg, error)) return std::string();
        path = std::string(xdg) + "/wayrune";
    } else {
        path = "/tmp/wayrune-" + std::to_string(geteuid());
    }
    return private_dir_ok(path, error) ? path : std::string();
}

NamedMutex::NamedMutex(const std::wstring& name) {
    std::string folder = instance_folder(&error_);
    if (folder.empty()) return;
    std::string path = folder + "/" + safe_file_name(name) + ".lock";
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
    instance_stop_listening(name);
    sockaddr_un addr{};
    if (!make_address(name, addr, error)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE) {
            if (error) *error = std::string("bind ") + addr.sun_path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        // Somebody's socket file: alive, or left behind by a killed instance?
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) close(probe);
        if (alive) {
            if (error) *error = "another running instance already serves " + std::string(addr.sun_path);
            close(fd);
            return false;
        }
        unlink(addr.sun_path);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (error) *error = std::string("bind ") + addr.sun_path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
    }
    if (listen(fd, 8) != 0) {
        if (error) *error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        unlink(addr.sun_path);
        return false;
    }
    Server& s = servers()[addr.sun_path];
    s.fd = fd;
    s.path = addr.sun_path;
    s.watch = add_fd_watch(fd, on_listen_ready);
    return true;
}

void instance_stop_listening(const std::wstring& name) {
    sockaddr_un addr{};
    if (!make_address(name, addr, nullptr)) return;
    auto it = servers().find(addr.sun_path);
    if (it == servers().end()) return;
    stop(it->second);
    servers().erase(it);
}

void instance_stop_listening() {
    for (auto& [path, s] : servers()) stop(s);
    servers().clear();
}

HandOver instance_hand_over(const std::wstring& name, const std::wstring& window_class,
                            const std::wstring& dialog_title, uintptr_t id, const void* data, uint32_t size,
                            int timeout_ms, LResult* result) {
    if (size > kMaxPayload) return HandOver::none;
    const int fd = connect_to(name);
    if (fd < 0) return HandOver::none;
    std::string req;
    put_u32(req, kMagic);
    put_u32(req, static_cast<uint32_t>(id));
    put_text(req, window_class);
    put_text(req, dialog_title);
    put_u32(req, size);
    if (size) req.append(static_cast<const char*>(data), size);
    unsigned char reply[9];
    bool ok = write_all(fd, req) && read_exact(fd, reply, sizeof reply, timeout_ms < 0 ? 60000 : timeout_ms);
    close(fd);
    if (!ok) return HandOver::no_answer;  // somebody listens, but gave no answer
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<uint64_t>(reply[1 + i]) << (8 * i);
    if (result) *result = static_cast<LResult>(r);
    return reply[0] == 1 ? HandOver::delivered : reply[0] == 2 ? HandOver::dialog_raised : HandOver::none;
}

WindowLookup instance_find_window(const std::wstring& name, const std::wstring& window_class, const std::wstring& title,
                                  bool raise, int timeout_ms) {
    const int fd = connect_to(name);
    if (fd < 0) return WindowLookup::none;
    std::string req;
    put_u32(req, kFindMagic);
    put_u32(req, raise ? kFindRaise : 0);
    put_text(req, window_class);
    put_text(req, title);
    unsigned char reply = 0;
    bool ok = write_all(fd, req) && read_exact(fd, &reply, 1, timeout_ms < 0 ? 60000 : timeout_ms);
    close(fd);
    if (!ok) return WindowLookup::no_answer;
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
