#pragma once
// Finds the serial port and baud rate a receiver talks on: a driver on every
// candidate port at once, one baud rate after the other, each for a fixed
// interval; the first driver whose state changes (a sentence with a good
// checksum arrived) wins.
#include <memory>
#include <string>
#include <vector>

#include "base/active.h"
#include "gps/receiver/comm_port.h"

namespace gps {

class DriverCommPortFinder : public liba::Timer::Listener, public Driver::Listener {
public:
    class FinderListener : public virtual Driver::Listener {
    public:
        // The search ended; holder has the found driver, or is empty. The
        // listener takes the driver out and owns it. It may delete the finder.
        virtual void on_search_finished(DriverCommPortFinder* finder, std::unique_ptr<Driver>& holder) = 0;
        // A new baud rate is being tried; text is the rate in decimal.
        virtual void on_search_progress(DriverCommPortFinder* finder, const std::wstring& text) = 0;
    };

    static constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600};
    static constexpr int kSteps = 6;

    // interval: seconds per step (the scanner form passes 3). With saved
    // settings (a port and a rate) those get one interval of their own first;
    // otherwise the first step starts before the constructor returns.
    DriverCommPortFinder(FinderListener* listener, double interval, const controls::PortSettings& saved);
    ~DriverCommPortFinder() override;

    // The candidate ports: the serial ports of the machine (see
    // plat::serial_list_ports), then the "Name" values of the sub-keys of
    // HKEY_LOCAL_MACHINE\Drivers\Active that name character devices, then the
    // port of the saved settings when it is a character device, without
    // repeats. When the environment variable WAYRUNE_GPS_PORTS is set (paths
    // separated by ":"), its ports replace the machine's: tests use it.
    static std::vector<std::wstring> list_ports();

    void on_timer(liba::Timer* timer) override;
    void on_position(Driver*, const GPSPoint&, const liba::DateTime&) override {}
    void on_state(Driver* driver) override;
    void on_sentence(Driver*, const std::wstring&) override {}
    bool wants_sentences() const override { return false; }

    int step() const { return step_; }
    const std::vector<std::wstring>& ports() const { return ports_; }

private:
    void delete_drivers();

    double interval_;
    int step_ = -1;
    std::vector<std::wstring> ports_;
    std::vector<std::unique_ptr<Driver>> drivers_;
    liba::Timer timer_;
    FinderListener* listener_;
};

}  // namespace gps
