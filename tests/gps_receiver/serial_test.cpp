// The serial-port driver and the port finder on pseudo-terminals.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/active.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "gps/receiver/comm_port.h"
#include "gps/receiver/nmea_capture.h"
#include "gps/receiver/port_finder.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "platform/sys/serial.h"
#include "tests/support/time_limits.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log file is UTF-16LE with a byte-order mark.
std::string log_text() {
    std::string bytes = read_file(liba::path_expanded_narrow(L"%app_full_name%.txt"));
    std::string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i + 1] == 0 ? bytes[i] : '?';
    return out;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class Serial : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.use_as_environment();
        plat::testing::reset();
        plat::use_virtual_clock(false);  // the reader threads run in real time
        scheduler_ = new CActiveScheduler();
        // Switch the log on (the first access of a run starts a fresh file).
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
        liba::log_stream();
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 1);
    }
    void TearDown() override {
        delete scheduler_;
        liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Log", 0);
        liba::log_stream();
        plat::testing::reset();
        unsetenv("WAYRUNE_GPS_PORTS");
    }
    // Runs the UI loop until done() or the time is up; true when done.
    static bool run_until(const std::function<bool()>& done, double seconds) {
        plat::KeepAlive keep;
        auto deadline = Clock::now() + std::chrono::duration<double>(wrtest::time_limit(seconds));
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            plat::pump_ready_messages();
            if (done()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    wrtest::TempDir dir_{"wr-gps-serial"};
    CActiveScheduler* scheduler_ = nullptr;
};

TEST_F(Serial, PortRefusesUnknownRatesAndASecondUser) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open()) << pty.error_text();
    EXPECT_FALSE(plat::serial_baud_supported(0));
    EXPECT_FALSE(plat::serial_baud_supported(12345));
    plat::SerialPort port;
    EXPECT_FALSE(port.open(pty.slave_path(), 0));
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(port.open(pty.slave_path(), 12345));
    ASSERT_TRUE(port.open(pty.slave_path(), 4800)) << port.error_text();
    EXPECT_EQ(pty.current_baud(), 4800);
    plat::SerialPort second;
    EXPECT_FALSE(second.open(pty.slave_path(), 4800));
    port.close();
    ASSERT_TRUE(second.open(pty.slave_path(), 57600)) << second.error_text();
    EXPECT_EQ(pty.current_baud(), 57600);
    plat::SerialPort missing;
    EXPECT_FALSE(missing.open("/dev/wayrune-no-such-port", 4800));
    EXPECT_NE(missing.error_text().find("No such file"), std::string::npos) << missing.error_text();
}

TEST_F(Serial, PortWaitIsCancelledFromAnotherThread) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    plat::SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path(), 9600));
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.cancel();
    });
    EXPECT_EQ(port.wait(5000), plat::SerialWait::cancelled);
    t.join();
    port.reset_cancel();
    EXPECT_EQ(port.wait(0), plat::SerialWait::timeout);
    ASSERT_TRUE(pty.write_all("$", 1));
    EXPECT_EQ(port.wait(1000), plat::SerialWait::readable);
    pty.close_master();
    char c[8];
    port.read_some(c, sizeof c);
    plat::SerialWait w = port.wait(1000);
    EXPECT_TRUE(w == plat::SerialWait::hangup || w == plat::SerialWait::readable);
    EXPECT_EQ(port.read_some(c, sizeof c), -1);
}

TEST_F(Serial, UnusablePortsGiveASilentDriver) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    struct Case {
        std::wstring port;
        int baud;
    } cases[] = {{L"", 4800},
                 {L"/dev/wayrune-no-such-port", 4800},
                 {liba::to_wide(pty.slave_path()), 0},
                 {liba::to_wide(pty.slave_path()), 12345}};
    for (const Case& c : cases) {
        gps::JsonReportListener listener;
        gps::DriverCommPort driver(&listener, gps::controls::PortSettings{c.port, c.baud});
        EXPECT_FALSE(driver.is_open());
        EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
    }
    std::string log = log_text();
    EXPECT_EQ(count_of(log, "cannot create file\n"), 2) << log;
    EXPECT_EQ(count_of(log, " SetCommState failed\n"), 2) << log;
}

TEST_F(Serial, DriverReadsAReplayedCaptureEndToEnd) {
    std::string capture;
    ASSERT_TRUE(gps::load_nmea_capture(WR_TEST_DATA_DIR "/nmea/haicom-305N.log", capture));
    // What the driver gives for the same bytes from memory.
    gps::JsonReportListener offline;
    gps::DriverNMEA reference(&offline);
    reference.receive(capture.data(), static_cast<int32_t>(capture.size()));
    std::size_t want = 0;
    for (const std::string& l : offline.lines) want += l.find("\"FIX\"") != std::string::npos;
    ASSERT_GT(want, 50u);

    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    gps::JsonReportListener listener;
    gps::DriverCommPort driver(&listener, gps::controls::PortSettings{liba::to_wide(pty.slave_path()), 4800});
    ASSERT_TRUE(driver.is_open());
    std::thread writer([&] {
        for (std::size_t pos = 0; pos < capture.size(); pos += 700) {
            pty.write_all(capture.data() + pos, std::min<std::size_t>(700, capture.size() - pos));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto fixes = [&] {
        std::size_t n = 0;
        for (const std::string& l : listener.lines) n += l.find("\"FIX\"") != std::string::npos;
        return n;
    };
    bool done = run_until([&] { return fixes() >= want; }, 20.0);
    writer.join();
    ASSERT_TRUE(done) << fixes() << " of " << want;
    EXPECT_EQ(listener.lines, offline.lines);
    EXPECT_EQ(driver.get_state(), gps::POSITION);
}

// The replay tool plays a capture on a pseudo-terminal as a receiver would.
TEST_F(Serial, DriverReadsTheReplayToolsTerminal) {
    const std::string capture = WR_TEST_DATA_DIR "/nmea/garmin48.log";
    std::string bytes;
    ASSERT_TRUE(gps::load_nmea_capture(capture, bytes));
    gps::JsonReportListener offline;
    gps::DriverNMEA reference(&offline);
    reference.receive(bytes.data(), static_cast<int32_t>(bytes.size()));

    // Bounded: the tool waits for a reader, which a failed test may never be.
    std::string cmd =
        "exec timeout 30 " + std::string(WR_BINARY_DIR) + "/tools/nmea_replay/nmea_replay " + capture + " --hz 100";
    FILE* replay = popen(cmd.c_str(), "r");
    ASSERT_NE(replay, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, replay), nullptr);
    std::string slave = line;
    slave.erase(slave.find_last_not_of("\n") + 1);
    gps::JsonReportListener listener;
    bool done = false;
    {
        gps::DriverCommPort driver(&listener, gps::controls::PortSettings{liba::to_wide(slave), 4800});
        ASSERT_TRUE(driver.is_open());
        done = run_until([&] { return listener.lines.size() >= offline.lines.size(); }, 20.0);
    }
    // The driver goes before the replay's terminal: a driver that lost its
    // port opens it again by name, and a test running beside this one may
    // have been given that terminal's number by then.
    pclose(replay);
    ASSERT_TRUE(done);
    EXPECT_EQ(listener.lines, offline.lines);
}

#ifdef WR_NMEA_REPLAY
// The replay tool never waits for ever for a program that does not come: it
// gives up after its wait limit with its own status and says why.
TEST_F(Serial, ReplayToolGivesUpWhenNobodySetsUpItsPort) {
    wrtest::Child replay({WR_NMEA_REPLAY, WR_TEST_DATA_DIR "/nmea/garmin48.log", "--wait-limit", "0.3"});
    ASSERT_TRUE(replay.started());
    wrtest::ChildResult r;
    ASSERT_TRUE(replay.wait_for(wrtest::time_limit(30), r)) << "the replay still waits for its port";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("no program set up"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("/dev/", 0), 0u) << r.out;
}

// Whether a process is gone (or only a zombie nobody reaped yet).
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    return text.empty() || paren == std::string::npos || text.compare(paren + 2, 1, "Z") == 0;
}

// Started by a shell that then ends (a script cut short), the replay waiting
// for its port ends by itself instead of staying behind: whether the shell
// ends while the replay runs, or before the replay even looked.
TEST_F(Serial, ReplayToolEndsWhenTheProcessThatStartedItIsGone) {
    wrtest::TempDir dir;
    const std::string named = dir.file("terminal");
    const std::string replay_command =
        "'" WR_NMEA_REPLAY "' '" WR_TEST_DATA_DIR "/nmea/garmin48.log' >'" + named + "' 2>/dev/null & echo $!";
    for (const bool shell_waits : {true, false}) {
        SCOPED_TRACE(shell_waits ? "the shell ends later" : "the shell ends at once");
        // The shell that waits ends when its input closes.
        wrtest::Child shell({"/bin/sh", "-c", replay_command + (shell_waits ? "; read line" : "")}, shell_waits);
        ASSERT_TRUE(shell.started());
        const auto give_up = Clock::now() + std::chrono::duration<double>(wrtest::time_limit(30));
        while (shell.output_so_far().find('\n') == std::string::npos && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const pid_t replay = static_cast<pid_t>(std::atol(shell.output_so_far().c_str()));
        ASSERT_GT(replay, 0) << shell.output_so_far();
        if (shell_waits) {
            // Up and waiting for its port once it named its terminal.
            while (read_file(named).find('\n') == std::string::npos && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(process_gone(replay)) << "the replay runs while its shell does";
            shell.close_stdin();
        }
        wrtest::ChildResult r;
        ASSERT_TRUE(shell.wait_for(wrtest::time_limit(30), r));
        while (!process_gone(replay) && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool gone = process_gone(replay);
        if (!gone) ::kill(replay, SIGKILL);
        EXPECT_TRUE(gone) << "the replay still runs long after the shell that started it ended";
    }
}
#endif

// "$" + body + "*HH\r\n", with the right checksum.
std::string sentence(const std::string& body) {
    int sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex + "\r\n";
}

// One epoch of a receiver with a fix, at the second given.
std::string epoch(int second) {
    char time[8];
    std::snprintf(time, sizeof time, "1200%02d", second);
    return sentence(std::string("GPRMC,") + time + ",A,4807.038,N,01131.000,E,0.0,10.0,230394,,") +
           sentence(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
           sentence("GPGSV,1,1,02,05,45,120,33,07,10,200,20");
}

// On the program's clock (virtual here): a receiver that stops sending for
// DriverCommPort::kSilenceMs is taken for gone (state, sky and position of a
// receiver that sends nothing, the listener told, a log line), one that keeps
// sending never is, and one that sends again is back at once.
TEST_F(Serial, SilentReceiverFallsBackAfterTheSilenceAndReturnsWhenItSends) {
    plat::use_virtual_clock(true);
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    gps::JsonReportListener listener;
    gps::DriverCommPort driver(&listener, gps::controls::PortSettings{liba::to_wide(pty.slave_path()), 4800});
    ASSERT_TRUE(driver.is_open());
    // Sends one epoch and waits (in real time) until the driver took it.
    auto send = [&](int second) {
        const uint64_t before = driver.sentences();
        const std::string bytes = epoch(second);
        ASSERT_TRUE(pty.write_all(bytes.data(), bytes.size()));
        ASSERT_TRUE(run_until([&] { return driver.sentences() >= before + 3; }, 10.0)) << "epoch " << second;
    };
    // Window timers come at least 10 ms apart: a timer started again for
    // the last millisecond of the silence comes that much later.
    constexpr uint64_t kTimerStep = 10;
    auto pass = [&](uint64_t ms) {
        plat::advance_virtual_clock(ms);
        plat::pump_ready_messages();
    };
    // A fix every second for longer than the silence: always live.
    for (int s = 0; s < 8; ++s) {
        send(s);
        pass(1000);
        ASSERT_EQ(driver.get_state(), gps::POSITION) << "after " << s + 1 << " s";
    }
    ASSERT_FALSE(driver.get_satellites().empty());
    send(8);
    const std::size_t reports = listener.lines.size();
    pass(gps::DriverCommPort::kSilenceMs - 1);
    EXPECT_EQ(driver.get_state(), gps::POSITION);
    EXPECT_EQ(count_of(log_text(), "the receiver is taken for gone"), 0);
    pass(kTimerStep);
    EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
    EXPECT_TRUE(driver.get_satellites().empty());
    EXPECT_EQ(driver.get_position(), gps::GPSPoint());
    // The last epoch was reported, then the state and the empty sky.
    const std::vector<std::string> after(listener.lines.begin() + static_cast<std::ptrdiff_t>(reports),
                                         listener.lines.end());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[0].find("\"FIX\""), std::string::npos) << after[0];
    EXPECT_EQ(after[1], "{\"class\":\"STATE\",\"state\":0}");
    EXPECT_EQ(after[2], "{\"class\":\"SKY\",\"satellites\":[]}");
    // Long after, still one fall back.
    pass(60000);
    EXPECT_EQ(count_of(log_text(), "the receiver is taken for gone"), 1) << log_text();
    send(9);
    EXPECT_EQ(driver.get_state(), gps::POSITION);
    EXPECT_FALSE(driver.get_satellites().empty());
    pass(gps::DriverCommPort::kSilenceMs + kTimerStep);
    EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
    EXPECT_EQ(count_of(log_text(), "the receiver is taken for gone"), 2);
}

TEST_F(Serial, DestroyingADriverReturnsPromptlyAndDropsAQueuedChunk) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    gps::JsonReportListener listener;
    std::wstring port = liba::to_wide(pty.slave_path());
    {
        auto driver = std::make_unique<gps::DriverCommPort>(&listener, gps::controls::PortSettings{port, 4800});
        ASSERT_TRUE(driver->is_open());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader waits on a silent port
        auto start = Clock::now();
        driver.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    {
        auto driver = std::make_unique<gps::DriverCommPort>(&listener, gps::controls::PortSettings{port, 4800});
        std::string s = "$GPTXT,01,01,02,hello*2F\r\n";
        ASSERT_TRUE(pty.write_all(s.data(), s.size()));
        // Let the chunk reach the queue, then destroy without running the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        driver.reset();
        plat::pump_ready_messages();
        EXPECT_TRUE(listener.lines.empty());
    }
}

TEST_F(Serial, HungUpPortIsLoggedOnceAndDoesNotSpin) {
    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    // Keeps the terminal's number taken after the master closes: otherwise a
    // test running beside this one may get the same number, and the driver's
    // retry would open that test's terminal as "the port is back".
    ASSERT_TRUE(pty.hold_slave());
    gps::JsonReportListener listener;
    gps::DriverCommPort driver(&listener, gps::controls::PortSettings{liba::to_wide(pty.slave_path()), 4800});
    ASSERT_TRUE(driver.is_open());
    pty.close_master();
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto start = Clock::now();
    run_until([] { return false; }, 1.5);
    getrusage(RUSAGE_SELF, &after);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    auto cpu = [](const rusage& r) {
        return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    // The UI loop here polls every 2 ms; a spinning reader would take a whole core.
    EXPECT_LT((cpu(after) - cpu(before)) / wall, 0.2);
    EXPECT_EQ(count_of(log_text(), " port lost"), 1) << log_text();
    EXPECT_EQ(driver.get_state(), gps::UNKNOWN);
}

// Opens the terminals and makes their slaves the finder's only candidates.
void offer_ports(plat::PseudoTerminal* ptys, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(ptys[i].open());
        list += (list.empty() ? "" : ":") + ptys[i].slave_path();
    }
    setenv("WAYRUNE_GPS_PORTS", list.c_str(), 1);
}

struct FinderProbe : gps::DriverCommPortFinder::FinderListener {
    void on_position(gps::Driver*, const gps::GPSPoint&, const liba::DateTime&) override {}
    void on_state(gps::Driver*) override {}
    void on_search_finished(gps::DriverCommPortFinder*, std::unique_ptr<gps::Driver>& holder) override {
        found = std::move(holder);
        finished = true;
    }
    void on_search_progress(gps::DriverCommPortFinder*, const std::wstring& text) override { progress.push_back(text); }
    std::unique_ptr<gps::Driver> found;
    bool finished = false;
    std::vector<std::wstring> progress;
};

TEST_F(Serial, FinderFindsTheReceiverAndItsRate) {
    plat::PseudoTerminal ptys[3];
    offer_ports(ptys, 3);
    FakeReceiver receiver(ptys[1], 4800);
    FinderProbe probe;
    {
        gps::DriverCommPortFinder finder(&probe, 0.5, gps::controls::PortSettings{});
        ASSERT_EQ(finder.ports().size(), 3u);
        EXPECT_EQ(probe.progress, std::vector<std::wstring>{L"2400"});  // before the constructor returns
        ASSERT_TRUE(run_until([&] { return probe.finished; }, 10.0));
    }
    EXPECT_EQ(probe.progress, (std::vector<std::wstring>{L"2400", L"4800"}));
    ASSERT_NE(probe.found, nullptr);
    auto* port = dynamic_cast<gps::DriverCommPort*>(probe.found.get());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->get_settings().port, liba::to_wide(ptys[1].slave_path()));
    EXPECT_EQ(port->get_settings().baudrate, 4800);
    EXPECT_EQ(port->listener(), nullptr);
    EXPECT_GE(port->get_state(), gps::NO_DATA);
}

TEST_F(Serial, FinderWithoutReceiverEndsEmptyAfterSixSteps) {
    plat::PseudoTerminal ptys[2];
    offer_ports(ptys, 2);
    FinderProbe probe;
    gps::DriverCommPortFinder finder(&probe, 0.05, gps::controls::PortSettings{L"/dev/wayrune-no-such-port", 4800});
    EXPECT_TRUE(probe.progress.empty());  // the saved settings get the first interval
    ASSERT_TRUE(run_until([&] { return probe.finished; }, 10.0));
    EXPECT_EQ(probe.progress, (std::vector<std::wstring>{L"2400", L"4800", L"9600", L"19200", L"38400", L"57600"}));
    EXPECT_EQ(probe.found, nullptr);
}

TEST_F(Serial, PortSettingsRoundTripThroughTheRegistry) {
    gps::controls::PortSettings none = gps::controls::load_port_settings();
    EXPECT_TRUE(none.port.empty());
    EXPECT_EQ(none.baudrate, 0);
    ASSERT_TRUE(gps::controls::save_port_settings({L"/dev/ttyUSB0", 4800}));
    gps::controls::PortSettings s = gps::controls::load_port_settings();
    EXPECT_EQ(s.port, L"/dev/ttyUSB0");
    EXPECT_EQ(s.baudrate, 4800);
    // read_port_settings fills an existing record.
    liba::reg_write_dword(gps::controls::kPortSettingsKey, L"baudrate", 9600);
    gps::controls::PortSettings mine{L"/dev/mine", 1};
    gps::controls::read_port_settings(mine);
    EXPECT_EQ(mine.port, L"/dev/ttyUSB0");
    EXPECT_EQ(mine.baudrate, 9600);

    plat::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    ASSERT_TRUE(gps::controls::save_port_settings({liba::to_wide(pty.slave_path()), 9600}));
    gps::JsonReportListener listener;
    std::unique_ptr<gps::DriverCommPort> driver = gps::controls::create_driver(&listener);
    EXPECT_TRUE(driver->is_open());
    EXPECT_EQ(pty.current_baud(), 9600);
}

TEST(SerialDiscovery, ListsExistingPortsInNaturalOrderWithStableNames) {
    wrtest::TempDir tmp("wr-gps-sysfs");
    std::string root = tmp.path, sys = root + "/sys", dev = root + "/dev";
    auto sh = [](const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; };
    sh("mkdir -p " + sys + " " + dev + "/serial/by-id");
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB10", "ttyUSB2", "ttyACM0"}) {
        sh("mkdir -p " + sys + "/" + name + " && touch " + sys + "/" + name + "/device " + dev + "/" + name);
    }
    sh("mkdir -p " + sys + "/ttyS5 " + sys + "/tty1 " + sys + "/rfcomm0");  // ttyS5: no device
    sh("mkdir -p " + sys + "/ttyS3 && touch " + sys + "/ttyS3/device && echo 0 > " + sys + "/ttyS3/type");  // no UART
    sh("echo 4 > " + sys + "/ttyS1/type");
    sh("touch " + dev + "/rfcomm0");
    sh("ln -s ../../ttyUSB2 " + dev + "/serial/by-id/usb-u-blox_GNSS-if00");
    std::vector<std::string> want = {dev + "/ttyS0",    dev + "/ttyS1",   dev + "/serial/by-id/usb-u-blox_GNSS-if00",
                                     dev + "/ttyUSB10", dev + "/ttyACM0", dev + "/rfcomm0"};
    EXPECT_EQ(plat::serial_list_ports(sys, dev), want);
}

}  // namespace
