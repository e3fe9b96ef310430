#pragma once
// Serial ports on Linux: open and configure a tty for a receiver that talks,
// wait for bytes with a cancel that works from any thread, list the ports of
// the machine, and make pseudo-terminals for tests and replays.
//
// A port is opened read-only, raw, 8 data bits, no parity, one or two stop
// bits, with CTS/RTS handshake and DTR raised, and made single-user with
// TIOCEXCL plus an exclusive flock (TIOCEXCL alone does not hold against root).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The baud rates a port can be set to. 0 and any other value are refused:
// Linux takes B0 as "hang up".
bool serial_baud_supported(int baud);

// What a wait for input ended with.
enum class SerialWait {
    readable,   // bytes are there to read
    cancelled,  // cancel() was called
    hangup,     // the other end went away (unplugged, pty master closed)
    error,      // poll failed, or the port is not open
    timeout,
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures the port. byte_size 5..8, stop_bits 1 or 2.
    // Returns true on success; on failure the port stays closed and
    // error_text() tells why (with the system's reason).
    bool open(const std::string& path, int baud, int byte_size = 8, int stop_bits = 1);
    // The two halves of open: the device made ours (exclusive), then its line
    // settings. A failed configure closes the port.
    bool open_device(const std::string& path);
    bool configure(int baud, int byte_size = 8, int stop_bits = 1);
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const std::string& error_text() const { return error_; }

    // Waits until bytes can be read, the port hangs up, cancel() is called or
    // timeout_ms passes (negative: no time limit).
    SerialWait wait(int timeout_ms);

    // Waits only for cancel() (or the timeout): used to rest between retries
    // on a lost port without polling it. True when cancelled.
    bool wait_cancel(int timeout_ms);

    // Reads what has arrived, at most n bytes, without blocking. Returns the
    // count, 0 when nothing is there, -1 on an error or a hang-up (the port
    // reports end of file).
    long read_some(void* buffer, std::size_t n);

    // Thread-safe: wakes a wait() in progress and makes later waits return
    // cancelled until reset_cancel().
    void cancel();
    void reset_cancel();
    bool cancel_requested() const;

private:
    int fd_ = -1;
    int cancel_fd_ = -1;  // eventfd
    std::string path_;
    std::string error_;
};

// The serial ports of the machine that a receiver may sit on, in this order:
// the ttyS0..ttyS7 that exist as devices in sysfs (with a UART behind
// them), then the USB, ACM,
// Bluetooth (rfcomm) and SoC UART ports in natural order, each by its stable
// /dev/serial/by-id name when it has one. Duplicates (by real path) removed.
// sysfs_root and dev_root are for tests ("/sys/class/tty" and "/dev").
std::vector<std::string> serial_list_ports(const std::string& sysfs_root = "/sys/class/tty",
                                           const std::string& dev_root = "/dev");

// True when path names an existing character device.
bool serial_is_char_device(const std::string& path);

// A pseudo-terminal: the master end for the program that plays the
// receiver, the slave path for the driver to open as its port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open();
    void close_master();
    int master_fd() const { return master_; }
    const std::string& slave_path() const { return slave_; }
    const std::string& error_text() const { return error_; }

    // Writes all bytes to the master (blocking); false on an error.
    bool write_all(const void* data, std::size_t n);

    // The baud rate the slave's owner set, as the master sees it (0 when
    // unknown or B0). A fake receiver uses it to talk only at its own rate.
    int current_baud() const;

    // Waits until a program on the slave side configures the line (its
    // speed or flags differ from those at open), at most timeout_ms; true
    // when that happened.
    bool wait_for_configure(int timeout_ms) const;

    // Keeps the slave open from this side too, so that the master does not
    // see a hang-up while no driver has the slave open. Call before the
    // driver opens the port; the extra descriptor is read-only and idle.
    bool hold_slave();

private:
    int master_ = -1;
    int held_slave_ = -1;
    unsigned long initial_cflag_ = 0;
    int initial_baud_ = 0;
    std::string slave_;
    std::string error_;
};

}  // namespace plat
