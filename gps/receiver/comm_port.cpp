/*
 * Reads NMEA bytes from a serial port on its own thread and hands them to the UI thread. run fills
 * buffer_ through fill_chunk, wakes the active object with Notify and blocks on consumed_ until
 * RunL has fed the bytes to the parser and set consumed_, so one thread at a time touches buffer_
 * and bytes_read_. A lost port is reopened after growing pauses, and a UI-thread timer falls back
 * to a silent receiver after kSilenceMs without a good sentence.
 */
#include "gps/receiver/comm_port.h"

#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/registry.h"
#include "base/text.h"
#include "platform/core/clock.h"

namespace gps {

namespace controls {

const std::wstring kPortSettingsKey = liba::program_key(liba::kGpsSubKey);

PortSettings load_port_settings() {
    PortSettings s;
    read_port_settings(s);
    return s;
}

void read_port_settings(PortSettings& settings) {
    std::wstring port;
    if (liba::reg_read_string(kPortSettingsKey, L"port", port)) settings.port = port;
    uint32_t baud = 0;
    // A missing value, or one above the int32 range, becomes 0, so the cast below never gives a
    // negative rate.
    if (!liba::reg_read_dword(kPortSettingsKey, L"baudrate", baud) || baud > 0x7FFFFFFF) baud = 0;
    settings.baudrate = static_cast<int32_t>(baud);
}

bool save_port_settings(const PortSettings& settings) {
    bool ok = liba::reg_write_string(kPortSettingsKey, L"port", settings.port);
    // Both values are written even when the port write fails; the result is true only when both
    // writes succeed.
    return liba::reg_write_dword(kPortSettingsKey, L"baudrate", static_cast<uint32_t>(settings.baudrate)) && ok;
}

std::unique_ptr<DriverCommPort> create_driver(Driver::Listener* listener) {
    return std::make_unique<DriverCommPort>(listener, load_port_settings());
}

}  // namespace controls

DriverCommPort::DriverCommPort(Driver::Listener* listener, const controls::PortSettings& settings)
    : DriverNMEA(listener), settings_(settings), path_(liba::to_narrow(settings.port)) {
    liba::log_stream() << settings_.port << L" DriverCommPort::DriverCommPort()\n";
    set_name("gps-reader");
    // Opens with 8 data bits and 1 stop bit. The active object is armed before the thread starts,
    // so the first Notify finds it ready.
    if (create_port(settings_.baudrate, 8, 1)) {
        opened_ = true;
        SetActive();
        start();
        set_state(UNKNOWN);
    }
}

DriverCommPort::~DriverCommPort() {
    // Order matters here. Cancel and request_stop mark the end. The port cancel and consumed_
    // release a reader blocked in a wait. The port is closed only after join, when no thread can
    // read from it.
    Cancel();
    request_stop();
    port_.cancel();  // also wakes a reader that was never armed
    consumed_.set();
    join();
    port_.close();
}

bool DriverCommPort::create_port(int32_t baud_rate, int32_t byte_size, int32_t stop_bits) {
    liba::TextOStream<wchar_t>& log = liba::log_stream();
    log << L"start create file bod='" << static_cast<int>(baud_rate) << L"' name='" << settings_.port << L"'\n";
    if (!port_.open_device(path_)) {
        log << L"cannot create file\n";
        log << settings_.port << L" " << port_.error_text() << L"\n";
        return false;
    }
    log << settings_.port << L" create file\n";
    log << settings_.port << L" create_port 2\n";
    // Stop-bits kind 1 is one stop bit, 2 two; Linux has no 1.5.
    if (stop_bits != 1 && stop_bits != 2) {
        port_.close();
        log << settings_.port << L" SetCommState failed\n";
        return false;
    }
    if (!port_.configure(baud_rate, byte_size, stop_bits)) {
        log << settings_.port << L" SetCommState failed\n";
        log << settings_.port << L" " << port_.error_text() << L"\n";
        return false;
    }
    log << settings_.port << L" create_port 4\n";
    return true;
}

bool DriverCommPort::wait_for_port_back() {
    int rest = kRetryFirstMs;
    for (;;) {
        if (port_.wait_cancel(rest)) return false;
        int baud = settings_.baudrate;
        if (port_.open(path_, baud, 8, 1)) {
            liba::log_stream() << settings_.port << L" port is back\n";
            return true;
        }
        // The pauses grow 1000, 2000, 4000 ms, then stay at 5000 ms until the port opens or the
        // wait is cancelled.
        rest = rest * 2 > kRetryMaxMs ? kRetryMaxMs : rest * 2;
    }
}

bool DriverCommPort::fill_chunk() {
    bytes_read_ = 0;
    for (;;) {
        if (lost_) {
            if (!wait_for_port_back()) return false;
            lost_ = false;
        }
        plat::SerialWait w = port_.wait(-1);
        if (w == plat::SerialWait::cancelled) return false;
        // Any wake-up other than readable is treated like a failed read and takes the lost-port
        // path.
        long got = w == plat::SerialWait::readable ? port_.read_some(buffer_, kChunkSize) : -1;
        if (got < 0) {
            // Unplugged, or the other end hung up: say so once, then wait for
            // the port to come back instead of spinning on it.
            liba::log_stream() << settings_.port << L" port lost: "
                               << (port_.error_text().empty() ? "hang-up" : port_.error_text()) << L"\n";
            port_.close();
            lost_ = true;
            continue;
        }
        if (got == 0) continue;
        bytes_read_ = static_cast<int32_t>(got);
        break;
    }
    // Gather the rest of the sentence, so that a slow line does not cost a
    // turn of the UI loop per byte.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCoalesceMs);
    // Stops at a line end, at a full buffer or after kCoalesceMs. At 4800 baud, about 480 bytes
    // per second, 20 ms brings roughly ten more bytes.
    while (bytes_read_ < kChunkSize && std::memchr(buffer_, '\n', static_cast<std::size_t>(bytes_read_)) == nullptr &&
           std::memchr(buffer_, '\r', static_cast<std::size_t>(bytes_read_)) == nullptr) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        plat::SerialWait w = port_.wait(static_cast<int>(left.count()));
        if (w != plat::SerialWait::readable) break;
        long got = port_.read_some(buffer_ + bytes_read_, static_cast<std::size_t>(kChunkSize - bytes_read_));
        if (got <= 0) break;  // a hang-up shows on the next wait
        bytes_read_ += static_cast<int32_t>(got);
    }
    return true;
}

void DriverCommPort::run() {
    for (;;) {
        if (!fill_chunk()) {
            if (stop_requested()) break;
            liba::log_stream() << settings_.port << L" WaitCommEvent canceled\n";
            // Notify still follows, with an empty chunk, because the loop then waits on consumed_,
            // which only RunL or the destructor sets.
            bytes_read_ = 0;
        }
        Notify();
        consumed_.wait();
        if (stop_requested()) break;
        if (cancel_.load()) {
            // Cancelled but not stopped: rest until the stop comes.
            port_.wait_cancel(10);
        }
    }
    liba::log_stream() << settings_.port << L" DriverCommPort::run exiting\n";
}

void DriverCommPort::RunL() {
    // Only a rise in the sentence count restarts the silence clock; bytes that form no good
    // sentence do not.
    const uint64_t before = sentences();
    receive(buffer_, bytes_read_);
    if (sentences() != before) heard();
    liba::log_stream() << L"buffer_size=" << static_cast<int>(bytes_read_) << L"\n";
    // Re-armed before consumed_ is set, so the reader's next Notify finds the object active.
    SetActive();
    consumed_.set();
}

void DriverCommPort::heard() {
    last_heard_ = plat::tick_count();
    // The timer runs on from the first sentence; restarting it for every
    // chunk would cost the scheduler's timer list a change each time.
    if (!silence_.is_active()) silence_.start(kSilenceMs / 1000.0);
}

void DriverCommPort::check_silence() {
    // Unsigned subtraction stays right across a tick wrap. Heard at 0 and again at 3000, the timer
    // due at 5000 sees quiet 2000 and restarts for the remaining 3 s.
    const uint32_t quiet = plat::tick_count() - last_heard_;
    if (quiet < kSilenceMs) {
        silence_.start((kSilenceMs - quiet) / 1000.0);
        return;
    }
    liba::log_stream() << settings_.port << L" no sentence for " << static_cast<int>(quiet / 1000)
                       << L" s: the receiver is taken for gone\n";
    receiver_silent();
}

void DriverCommPort::DoCancel() {
    // The flag lets run rest instead of looping at once; cancelling the port wakes a reader
    // blocked in a wait.
    cancel_.store(true);
    port_.cancel();
}

}  // namespace gps
