#pragma once
// The NMEA driver on a serial port: one reader thread reads the port in
// chunks of up to 512 bytes and hands each to the UI thread through an active
// object; the NMEA driver consumes it there. Also the saved port settings.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/active.h"
#include "base/thread.h"
#include "gps/receiver/nmea.h"
#include "platform/sys/serial.h"

namespace gps {

namespace controls {

struct PortSettings {
    std::wstring port;     // device path, for example /dev/serial/by-id/usb-...
    int32_t baudrate = 0;  // bits per second
};

// Registry key of the settings: values "port" (text) and "baudrate" (number).
extern const std::wstring kPortSettingsKey;

// Absent values give an empty port and a baud rate of 0.
PortSettings load_port_settings();
// Into an existing record: the baud rate becomes 0 when absent, the port
// keeps its text when absent.
void read_port_settings(PortSettings& settings);
bool save_port_settings(const PortSettings& settings);

}  // namespace controls

class DriverCommPort : public DriverNMEA, public liba::Thread, public CActive {
public:
    static constexpr int kChunkSize = 512;

    // Opens the port at once; when that works the reader thread starts.
    // Otherwise the driver stays silent in state UNKNOWN.
    DriverCommPort(Driver::Listener* listener, const controls::PortSettings& settings);
    ~DriverCommPort() override;

    // Opens and configures the port (8 data bits; stop-bits kind 1 or 2).
    bool create_port(int32_t baud_rate, int32_t byte_size, int32_t stop_bits);
    controls::PortSettings get_settings() const { return settings_; }
    // Whether the port opened at construction (the reader thread runs).
    bool is_open() const { return opened_; }

    // How long to wait after the first bytes of a chunk for the rest of a
    // sentence (at 4800 baud a sentence takes about 150 ms to arrive).
    static constexpr int kCoalesceMs = 20;
    // Rest between attempts to reopen a lost port, growing to the maximum.
    static constexpr int kRetryFirstMs = 1000;
    static constexpr int kRetryMaxMs = 5000;
    // How long the port may stay without a good sentence before the receiver
    // is taken for gone (unplugged, switched off, its replay ended) and the
    // driver falls back to the state of a receiver that sends nothing
    // (DriverNMEA::receiver_silent). A receiver at 1 Hz sends its fix every
    // second, in a burst that at 4800 baud takes most of that second; some
    // send at 0.5 Hz; a receiver busy acquiring, or a busy USB or Bluetooth
    // link, can hold the stream back a second or two. Five seconds is five
    // missed fixes at 1 Hz, well past those pauses, and still soon enough
    // that the light goes grey while the user looks at it. Measured on the
    // program's clock (virtual when headless), by a timer of the UI thread.
    static constexpr uint32_t kSilenceMs = 5000;

protected:
    void run() override;   // reader thread
    void RunL() override;  // UI thread
    void DoCancel() override;

private:
    // Fills the read buffer; false when cancelled (nothing read).
    bool fill_chunk();
    bool wait_for_port_back();
    // A good sentence came: the silence is measured from now.
    void heard();
    // The silence timer is due: falls back when the port was quiet for
    // kSilenceMs, else waits for the rest.
    void check_silence();

    struct SilenceWatch : liba::Timer::Listener {
        explicit SilenceWatch(DriverCommPort& port) : port(port) {}
        void on_timer(liba::Timer*) override { port.check_silence(); }
        DriverCommPort& port;
    };

    controls::PortSettings settings_;
    std::string path_;
    plat::SerialPort port_;
    liba::Event consumed_;
    char buffer_[kChunkSize];
    int32_t bytes_read_ = 0;
    std::atomic<bool> cancel_{false};
    bool opened_ = false;  // UI thread
    bool lost_ = false;    // reader thread only
    // UI thread: the tick of the last good sentence, and the timer that looks
    // at it (running from the first good sentence until the fall back).
    uint32_t last_heard_ = 0;
    SilenceWatch silence_watch_{*this};
    liba::Timer silence_{silence_watch_};
};

namespace controls {

// A driver on the saved settings, its port opened at once.
std::unique_ptr<DriverCommPort> create_driver(Driver::Listener* listener);

}  // namespace controls

}  // namespace gps
