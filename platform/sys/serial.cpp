/*
 * Opens serial terminals read-only and configures them, then lets a reader wait with poll on the
 * port together with an eventfd that another thread signals through cancel. The order of use is
 * open (or open_device then configure), then wait and read_some in a loop, then close.
 * reset_cancel clears a signal before the next session. It also lists the serial ports found in
 * sysfs, preferring their /dev/serial/by-id names. PseudoTerminal makes a raw pseudo-terminal,
 * records its starting line settings, and lets a caller write to the master and see when the other
 * side reconfigures the slave.
 */
#include "platform/sys/serial.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

struct BaudEntry {
    int baud;
    speed_t code;
};

// Only these rates are accepted; baud_from_code answers 0 for any code that is not listed.
const BaudEntry kBauds[] = {
    {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool baud_code(int baud, speed_t& code) {
    for (const BaudEntry& e : kBauds) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

int baud_from_code(speed_t code) {
    for (const BaudEntry& e : kBauds) {
        if (e.code == code) return e.baud;
    }
    return 0;
}

std::string system_reason(int err) {
    std::string text = std::strerror(err);
    if (err == EACCES) text += " (is the user in group \"dialout\"?)";
    if (err == EBUSY || err == EWOULDBLOCK) text += " (the port is in use by another program)";
    return text;
}

// Uses lstat, so a dangling link still counts as present.
bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    // Falls back to the path as given when it cannot be resolved, e.g. a dangling link.
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

// Natural order: digit runs compare by value, so ttyUSB2 comes before ttyUSB10.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = a[i] >= '0' && a[i] <= '9';
        bool db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && a[i2] >= '0' && a[i2] <= '9') ++i2;
            while (j2 < b.size() && b[j2] >= '0' && b[j2] <= '9') ++j2;
            std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            // Leading zeros are stripped, so "07" equals "7" and an all-zero run becomes empty,
            // before comparing first by length and then by text.
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = i2;
            j = j2;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name runs out, the one with less left over is smaller; equal names give false, as a
    // strict ordering requires.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

}  // namespace

bool serial_baud_supported(int baud) {
    speed_t code;
    return baud_code(baud, code);
}

// The eventfd is non-blocking so that the drain loop in reset_cancel ends once the counter is
// zero.
SerialPort::SerialPort() { cancel_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

SerialPort::~SerialPort() {
    close();
    if (cancel_fd_ >= 0) ::close(cancel_fd_);
}

bool SerialPort::open(const std::string& path, int baud, int byte_size, int stop_bits) {
    // configure closes the port on failure, so a failed open never leaves it open.
    return open_device(path) && configure(baud, byte_size, stop_bits);
}

bool SerialPort::open_device(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    if (path.empty()) {
        error_ = "no port name";
        return false;
    }
    // O_NONBLOCK keeps open from waiting for carrier and makes reads return at once; the port is
    // only read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = "open " + path + ": " + system_reason(errno);
        return false;
    }
    auto fail = [&](const char* what, int err) {
        error_ = std::string(what) + " " + path + ": " + system_reason(err);
        ::close(fd);
        return false;
    };
    // fail closes fd itself because fd_ is not set until every check has passed.
    if (!::isatty(fd)) return fail("not a terminal:", ENOTTY);
    // "No sharing": TIOCEXCL keeps other users out, the lock also root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("lock", errno);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail("exclusive", errno);
    fd_ = fd;
    return true;
}

bool SerialPort::configure(int baud, int byte_size, int stop_bits) {
    if (fd_ < 0) {
        error_ = "port not open";
        return false;
    }
    // Any failure here closes the port, leaving the object closed with error_ set.
    auto fail = [&](const std::string& what) {
        error_ = what;
        close();
        return false;
    };
    speed_t code;
    if (!baud_code(baud, code)) return fail("unsupported baud rate " + std::to_string(baud));
    tcflag_t size_flag;
    switch (byte_size) {
        case 5: size_flag = CS5; break;
        case 6: size_flag = CS6; break;
        case 7: size_flag = CS7; break;
        case 8: size_flag = CS8; break;
        default: return fail("unsupported byte size " + std::to_string(byte_size));
    }
    if (stop_bits != 1 && stop_bits != 2) return fail("unsupported stop bits " + std::to_string(stop_bits));
    termios tio;
    if (::tcgetattr(fd_, &tio) != 0) return fail("tcgetattr " + path_ + ": " + system_reason(errno));
    ::cfmakeraw(&tio);
    // Raw mode first, then the size and stop bits replace the defaults and parity is off; CLOCAL
    // ignores carrier and CRTSCTS enables hardware flow control.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= size_flag | CREAD | CLOCAL | CRTSCTS;
    if (stop_bits == 2) tio.c_cflag |= CSTOPB;
    // With VMIN and VTIME at zero, read returns at once with whatever is there; the waiting is
    // done by poll in wait.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0)
        return fail("speed " + path_ + ": " + system_reason(errno));
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return fail("tcsetattr " + path_ + ": " + system_reason(errno));
    int dtr = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIS, &dtr);  // pseudo-terminals have no modem lines
    ::tcflush(fd_, TCIFLUSH);
    return true;
}

void SerialPort::close() {
    if (fd_ >= 0) {
        // The exclusive flag belongs to the terminal, which may outlive this
        // descriptor (a pseudo-terminal whose master stays open): drop it.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);  // also drops the flock
        fd_ = -1;
    }
}

SerialWait SerialPort::wait(int timeout_ms) {
    // With no port open, a cancel is still honoured: cancelled when one is signalled within the
    // timeout, else error.
    if (fd_ < 0) return wait_cancel(timeout_ms) ? SerialWait::cancelled : SerialWait::error;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
    for (;;) {
        // A negative timeout waits without limit; after EINTR the wait starts again with the full
        // timeout.
        int n = ::poll(fds, 2, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SerialWait::error;
        }
        if (n == 0) return SerialWait::timeout;
        // Checked first, so a cancel wins over pending data.
        if (fds[1].revents & POLLIN) return SerialWait::cancelled;
        short r = fds[0].revents;
        if (r & POLLIN) return SerialWait::readable;  // drain what is left first
        if (r & POLLHUP) return SerialWait::hangup;
        if (r & (POLLERR | POLLNVAL)) return SerialWait::error;
    }
}

bool SerialPort::wait_cancel(int timeout_ms) {
    pollfd fd = {cancel_fd_, POLLIN, 0};
    for (;;) {
        int n = ::poll(&fd, 1, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        // True only when the eventfd became readable within the timeout.
        return n > 0;
    }
}

long SerialPort::read_some(void* buffer, std::size_t n) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got > 0) return static_cast<long>(got);
        // Zero bytes means end of file, which reads as a failure here.
        if (got == 0) return -1;  // end of file: the other end is gone
        if (errno == EINTR) continue;
        // Answers 0 when nothing is available yet.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

void SerialPort::cancel() {
    uint64_t one = 1;
    // Adds to the eventfd counter, which stays readable until reset_cancel, so every wait until
    // then returns cancelled.
    ssize_t r = ::write(cancel_fd_, &one, sizeof one);
    (void)r;
}

void SerialPort::reset_cancel() {
    uint64_t value;
    // The first read takes the whole counter back to zero; the next one fails with EAGAIN and ends
    // the loop.
    while (::read(cancel_fd_, &value, sizeof value) > 0) {}
}

bool SerialPort::cancel_requested() const {
    pollfd fd = {cancel_fd_, POLLIN, 0};
    // Only looks, without consuming the signal.
    return ::poll(&fd, 1, 0) > 0;
}

bool serial_is_char_device(const std::string& path) {
    struct stat st;
    // Requires an absolute path; stat follows links, so a by-id link to a tty passes.
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::vector<std::string> serial_list_ports(const std::string& sysfs_root, const std::string& dev_root) {
    std::vector<std::string> names;
    // Only ttyS0 to ttyS7 are probed, in order.
    for (int n = 0; n < 8; ++n) {
        std::string name = "ttyS" + std::to_string(n);
        if (!path_exists(sysfs_root + "/" + name + "/device")) continue;
        // The 8250 driver lists legacy ports with no chip behind them as
        // UART type 0 ("unknown"): no receiver can be there.
        std::ifstream type(sysfs_root + "/" + name + "/type");
        int uart = -1;
        // A missing or unreadable type file keeps the port.
        if (type >> uart && uart == 0) continue;
        names.push_back(name);
    }
    // The ports of each prefix are sorted naturally and follow the ttyS ports in this order of
    // prefixes.
    static const char* const kPrefixes[] = {"ttyUSB", "ttyACM", "rfcomm", "ttyAMA", "ttyTHS", "ttymxc"};
    std::vector<std::string> entries = list_dir(sysfs_root);
    for (const char* prefix : kPrefixes) {
        std::vector<std::string> group;
        std::string p = prefix;
        for (const std::string& e : entries) {
            // Requires at least one character after the prefix.
            if (e.compare(0, p.size(), p) != 0 || e.size() == p.size()) continue;
            // Bluetooth serial links are virtual and have no device link.
            if (p != "rfcomm" && !path_exists(sysfs_root + "/" + e + "/device")) continue;
            group.push_back(e);
        }
        std::sort(group.begin(), group.end(), natural_less);
        names.insert(names.end(), group.begin(), group.end());
    }

    // The stable names under /dev/serial/by-id, keyed by the device they name.
    std::map<std::string, std::string> by_id;
    std::string by_id_dir = dev_root + "/serial/by-id";
    std::vector<std::string> links = list_dir(by_id_dir);
    // Sorted so that, for a device with several by-id links, emplace keeps the alphabetically
    // first one.
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) {
        std::string full = by_id_dir + "/" + link;
        by_id.emplace(real_path(full), full);
    }

    std::vector<std::string> result;
    std::vector<std::string> seen;
    for (const std::string& name : names) {
        std::string dev = dev_root + "/" + name;
        std::string real = real_path(dev);
        // Skips a name whose device was already listed, so each device appears once, under its
        // by-id name when it has one.
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        auto it = by_id.find(real);
        result.push_back(it != by_id.end() ? it->second : dev);
    }
    return result;
}

PseudoTerminal::~PseudoTerminal() {
    close_master();
    // The held slave is closed after the master.
    if (held_slave_ >= 0) ::close(held_slave_);
}

bool PseudoTerminal::open() {
    close_master();
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    // ptsname_r writes the slave's path into name, which becomes slave_.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Raw from the start: no echo back into the master, no line editing.
    termios tio;
    // A failure to make the terminal raw is ignored.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    master_ = fd;
    slave_ = name;
    // Read again after raw mode; these values are the baseline that wait_for_configure compares
    // against.
    if (::tcgetattr(fd, &tio) == 0) {
        initial_cflag_ = tio.c_cflag;
        initial_baud_ = baud_from_code(::cfgetospeed(&tio));
    }
    return true;
}

void PseudoTerminal::close_master() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

// Opens the slave once and keeps it open until destruction; later calls succeed at once.
bool PseudoTerminal::hold_slave() {
    if (held_slave_ >= 0) return true;
    if (slave_.empty()) return false;
    held_slave_ = ::open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return held_slave_ >= 0;
}

bool PseudoTerminal::write_all(const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(master_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            // When the master is full, waits up to 100 ms for room and tries again, with no
            // overall limit.
            if (errno == EAGAIN) {
                pollfd fd = {master_, POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Checks every 10 ms; e.g. with a timeout of 25 it checks at 0, 10, 20 and 30 ms and then returns
// false.
bool PseudoTerminal::wait_for_configure(int timeout_ms) const {
    for (int waited = 0;; waited += 10) {
        termios tio;
        if (master_ < 0 || ::tcgetattr(master_, &tio) != 0) return false;
        if (tio.c_cflag != initial_cflag_ || baud_from_code(::cfgetospeed(&tio)) != initial_baud_) return true;
        if (waited >= timeout_ms) return false;
        ::usleep(10000);
    }
}

int PseudoTerminal::current_baud() const {
    termios tio;
    // Answers 0 when the master is closed or the rate is not in the table.
    if (master_ < 0 || ::tcgetattr(master_, &tio) != 0) return 0;
    return baud_from_code(::cfgetospeed(&tio));
}

}  // namespace plat
