#include "base/application.h"

#include "base/active.h"
#include "base/fatal.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/sys/folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

namespace {

Application* the_application = nullptr;

// Sends or receives exactly n bytes, giving up at the deadline.
bool transfer(int fd, void* buf, size_t n, bool sending, std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd p = {fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t k = sending ? send(fd, static_cast<char*>(buf) + done, n - done, MSG_NOSIGNAL)
                            : recv(fd, static_cast<char*>(buf) + done, n - done, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k <= 0) return false;
        done += static_cast<size_t>(k);
    }
    return true;
}

bool socket_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void log_tick(int step) {
    liba::log_stream() << static_cast<int>(plat::tick_count()) << L" Application::~Application " << step << L"\n";
}

}  // namespace

Application::Application(void* hinstance) : hinstance_(hinstance) {
    if (the_application) liba::fatal_error(L"Application::Application", L"instance != 0");
    the_application = this;
    scheduler_ = new CActiveScheduler();
}

Application::~Application() {
    log_tick(1);
    delete scheduler_;
    scheduler_ = nullptr;
    log_tick(2);
    unregister_instance_window(receiver_);
    release_lock();
    log_tick(3);
    log_tick(4);
    the_application = nullptr;
}

Application* Application::instance() { return the_application; }

void Application::release_lock() {
    if (lock_fd_ < 0) return;
    flock(lock_fd_, LOCK_UN);
    close(lock_fd_);
    lock_fd_ = -1;
}

bool Application::show_running_instance_open_bracket(const std::wstring& command_line, const std::wstring& name) {
    name_ = name;
    class_name_ = L"SkinnerClass_" + name;
    if (class_name_.size() > kMaxClassName)
        liba::fatal_error(L"Application::Application", L"Application name is too long. Sorry.");
    std::string folder = plat::runtime_folder();
    std::string base = folder.empty() ? std::string() : folder + "/" + liba::to_narrow(class_name_);
    sockaddr_un addr;
    if (base.empty() || !socket_address(base + ".sock", addr)) {
        liba::log_stream() << L"Application::show_running_instance_open_bracket mutex==0\n";
        return false;
    }
    if (lock_fd_ < 0) {
        lock_fd_ = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd_ < 0) {
            liba::log_stream() << L"Application::show_running_instance_open_bracket mutex==0\n";
            return false;
        }
        // Waits while another instance is starting (until its close bracket).
        while (flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    command_line_ = command_line;
    found_ = hand_over(base + ".sock", command_line);
    return found_;
}

bool Application::hand_over(const std::string& path, const std::wstring& command_line) {
    sockaddr_un addr;
    if (!socket_address(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        // Nobody listens: a socket left by a killed instance. We hold the lock,
        // so no other instance is about to bind it.
        if (errno == ECONNREFUSED) unlink(path.c_str());
        return false;
    }
    liba::log_stream() << L"Application::EnumProc window found\n";
    std::string payload = liba::encode_utf16le(command_line);
    if (payload.size() > kMaxHandOverBytes) payload.resize(kMaxHandOverBytes);
    std::string frame;
    put32(frame, 0);
    put32(frame, static_cast<uint32_t>(payload.size()));
    frame += payload;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverTimeoutMs);
    char ack = 0;
    bool ok = transfer(fd, frame.data(), frame.size(), true, deadline) && transfer(fd, &ack, 1, false, deadline);
    close(fd);
    if (!ok) liba::log_stream() << L"Application::EnumProc no answer from the running instance\n";
    // Found either way: a running instance exists, so this one must not start.
    return true;
}

void Application::show_running_instance_close_bracket() { release_lock(); }

bool Application::register_instance_window(plat::Window window) {
    if (listen_fd_ >= 0 || !window) return false;
    std::string folder = plat::runtime_folder();
    if (folder.empty() || name_.empty()) return false;
    std::string path = folder + "/" + liba::to_narrow(class_name_) + ".sock";
    sockaddr_un addr;
    if (!socket_address(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
        close(fd);
        liba::log_stream() << L"Application::register_instance_window can't listen\n";
        return false;
    }
    listen_fd_ = fd;
    socket_path_ = path;
    receiver_ = window;
    watch_id_ = plat::add_fd_watch(fd, [this](int) { on_connection(); });
    return true;
}

void Application::unregister_instance_window(plat::Window window) {
    if (listen_fd_ < 0 || window != receiver_) return;
    plat::remove_fd_watch(watch_id_);
    close(listen_fd_);
    unlink(socket_path_.c_str());
    listen_fd_ = -1;
    watch_id_ = 0;
    receiver_ = plat::Window{};
}

void Application::on_connection() {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A well-behaved sender has written the frame already; a silent or broken
    // one is dropped after a short wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    unsigned char head[8];
    if (transfer(fd, head, 8, false, deadline)) {
        uint32_t id = get32(head);
        uint32_t size = get32(head + 4);
        std::string data;
        if (size <= kMaxHandOverBytes) {
            data.resize(size);
            if (size == 0 || transfer(fd, data.data(), size, false, deadline)) {
                plat::CopyData cd;
                cd.id = id;
                cd.size = size;
                cd.data = data.data();
                if (plat::is_window(receiver_))
                    plat::send_message(receiver_, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd));
                char ack = 1;
                transfer(fd, &ack, 1, true, std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
            }
        }
    }
    close(fd);
}

}  // namespace os
