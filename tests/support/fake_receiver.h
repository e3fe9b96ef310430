#pragma once
// A receiver on a pseudo-terminal that talks only while its line is set to
// its own baud rate: one RMC sentence every 20 ms. Tests of the serial
// driver, the port finder and the scanner form use it to check that the
// right port and rate were found.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sys/serial.h"

struct FakeReceiver {
    FakeReceiver(plat::PseudoTerminal& pty, int baud) : pty_(pty), baud_(baud) {
        thread_ = std::thread([this] {
            const std::string s = "$GPRMC,120000,A,4807.038,N,01131.000,E,0.0,10.0,230394*22\r\n";
            while (!stop_) {
                if (pty_.current_baud() == baud_) pty_.write_all(s.data(), s.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FakeReceiver() {
        stop_ = true;
        thread_.join();
    }
    FakeReceiver(const FakeReceiver&) = delete;
    FakeReceiver& operator=(const FakeReceiver&) = delete;

    plat::PseudoTerminal& pty_;
    int baud_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
