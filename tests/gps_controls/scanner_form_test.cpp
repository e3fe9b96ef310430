// The GPS port scanner form on a headless form with receivers on pseudo-
// terminals: a scan finds the one that talks, at its rate; a scan can be
// stopped; a rate chosen by hand and confirmed hands back a working driver
// on it; the message list stays bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/active.h"
#include "base/text.h"
#include "gps/controls/scanner_form.h"
#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "platform/shell/shell.h"
#include "platform/sys/serial.h"
#include "tests/support/time_limits.h"
#include "tests/support/fake_receiver.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"

using gps::controls::FormGPSScanner;

namespace {

// Skin for the settings form: btnScan and btnStop share one position. Both combos use the
// ComboButton, ComboText and ComboList kinds and the ComboDrop form defined below. listInfo is the
// message list the tests read.
const char* const kSkin = R"(skin "Scanner" devices "PS"
variant 240 320
picture face
font "12 0 0 0 Tahoma"

form GPSSettings
  Size point 240 268
  auto btnOk Auto.Button
  control MenuMain
  end
  control btnScan
    Position point 0 0
    Size point 80 25
  end
  control btnStop
    Position point 0 0
    Size point 80 25
  end
  control SkyView
    Position point 160 0
    Size point 80 80
  end
  control frmGPSState
    Position point 90 0
    Size point 60 25
  end
  control cmbPort
    Position point 0 30
    Size point 150 25
    ButtonKind string ComboButton
    EditKind string ComboText
    ListKind string ComboList
    DropdownForm string ComboDrop
    DropdownSize point 0 100
    ButtonWidth int 20
  end
  control cmbBaudRate
    Position point 0 60
    Size point 150 25
    ButtonKind string ComboButton
    EditKind string ComboText
    ListKind string ComboList
    DropdownForm string ComboDrop
    DropdownSize point 0 100
    ButtonWidth int 20
  end
  control listInfo
    Position point 0 90
    Size point 240 110
    ItemHeight int 16
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
    ItemNormal font 0
  end
  control btnOk
    Position point 0 210
    Size point 100 25
  end
end

form ComboDrop
  Size point 150 100
end

kind ComboButton
  Normal picture face 0 0 2 2 6 6 8 8 stretch
end
kind ComboText
  Normal font 0
end
kind ComboList
  Position point 0 0
  Size point 150 100
  ItemHeight int 20
  ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
  ItemNormal font 0
end
)";

using Clock = std::chrono::steady_clock;

// Listener that only counts sentences, so a test can see a driver's data reach the program's
// listener; position and state callbacks are ignored.
struct PositionProbe : gps::Driver::Listener {
    void on_position(gps::Driver*, const gps::GPSPoint&, const liba::DateTime&) override {}
    void on_state(gps::Driver*) override {}
    void on_sentence(gps::Driver*, const std::wstring&) override { ++sentences; }
    int sentences = 0;
};

class ScannerFormTest : public wrtest::HeadlessFormTest {
protected:
    // The test directory is made the environment first, so the saved port settings end up in its
    // registry.reg. WAYRUNE_GPS_PORTS lists the three pseudo-terminals, joined with ':', as the
    // machine's ports, which is why the port combo starts with 3 entries. The 0.3-second scan
    // interval keeps scans short.
    void SetUp() override {
        dir.use_as_environment();
        for (auto& p : ptys_) ASSERT_TRUE(p.open()) << p.error_text();
        setenv("WAYRUNE_GPS_PORTS",
               (ptys_[0].slave_path() + ":" + ptys_[1].slave_path() + ":" + ptys_[2].slave_path()).c_str(), 1);
        write_picture("face.png", 8, 8, plat::rgb(220, 220, 220));
        start();
        plat::use_virtual_clock(false);  // the reader threads run in real time
        scheduler_ = new CActiveScheduler();
        properties = load_skin("scanner", kSkin);
        FormGPSScanner::set_scan_interval(0.3);
    }
    // Teardown releases the skin before the scheduler is deleted, runs the base teardown, then
    // clears the environment and puts the scan interval back to 3.0.
    void TearDown() override {
        properties.reset();
        delete scheduler_;
        wrtest::HeadlessFormTest::TearDown();
        unsetenv("WAYRUNE_GPS_PORTS");
        unsetenv("WAYRUNE_REGISTRY");
        FormGPSScanner::set_scan_interval(3.0);
    }
    // Polls done() every 2 ms while pumping ready messages, so that driver and form callbacks run
    // on this thread. Returns false once the deadline passes, and the deadline is scaled by
    // wrtest::time_limit.
    static bool run_until(const std::function<bool()>& done, double seconds) {
        plat::KeepAlive keep;
        const auto deadline = Clock::now() + std::chrono::duration<double>(wrtest::time_limit(seconds));
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            plat::pump_ready_messages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The click goes straight to on_click without the screen. A missing control fails the test
    // through ASSERT_NE.
    static void click(FormGPSScanner& form, const wchar_t* name) {
        skinner::Control* c = form.find_child(name);
        ASSERT_NE(c, nullptr);
        form.on_click(c, skinner::ClickInfo{});
    }
    // Only an exact line counts as a match.
    static bool has_line(FormGPSScanner& form, const std::wstring& line) {
        for (const auto& l : form.messages().items)
            if (l == line) return true;
        return false;
    }

    plat::PseudoTerminal ptys_[3];
    CActiveScheduler* scheduler_ = nullptr;
};

TEST_F(ScannerFormTest, ScanFindsTheReceiverAtItsRate) {
    // Only the third terminal answers, at 4800.
    FakeReceiver receiver(ptys_[2], 4800);
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    // While scanning, the port combo is disabled; when the scan ends it is enabled again and shows
    // the found port (index 2) and rate (index 1, 4800).
    EXPECT_EQ(form.port_combo().items.size(), 3u);
    click(form, L"btnScan");
    EXPECT_TRUE(form.scanning());
    EXPECT_FALSE(form.port_combo().own_enabled());
    ASSERT_TRUE(run_until([&] { return !form.scanning(); }, 10.0));
    EXPECT_EQ(form.settings().port, liba::to_wide(ptys_[2].slave_path()));
    EXPECT_EQ(form.settings().baudrate, 4800);
    ASSERT_NE(form.driver(), nullptr);
    EXPECT_EQ(form.messages().items.front(), L"GPS_SEARCH_START");
    EXPECT_TRUE(has_line(form, L"GPS_SEARCH_BAUDRATE4800"));
    EXPECT_TRUE(has_line(form, L"GPS_SEARCH_SUCCESS"));
    EXPECT_EQ(form.port_combo().get_selected_index(), 2);
    EXPECT_EQ(form.rate_combo().get_selected_index(), 1);
    EXPECT_TRUE(form.port_combo().own_enabled());
    // The found driver reports to the form: its sentences reach the list.
    const size_t before = form.messages().items.size();
    ASSERT_TRUE(run_until([&] { return form.messages().items.size() > before; }, 5.0));
    // rfind with position 0 tests whether the newest line starts with "$GPRMC".
    EXPECT_EQ(form.messages().items.back().rfind(L"$GPRMC", 0), 0u);
}

TEST_F(ScannerFormTest, ReselectingTheStoredEntryKeepsTheDriverAnotherDropsIt) {
    FakeReceiver receiver(ptys_[1], 4800);
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    click(form, L"btnScan");
    ASSERT_TRUE(run_until([&] { return !form.scanning(); }, 10.0));
    ASSERT_NE(form.driver(), nullptr);
    // Re-selecting the stored rate and the found port keeps the driver. Choosing port 0 drops it,
    // stores that port, sets the state frame back to UNKNOWN and empties the sky view.
    form.rate_combo().set_selected_index(1);  // 4800, as stored
    form.on_changed(&form.rate_combo());
    form.port_combo().set_selected_index(1);
    form.on_changed(&form.port_combo());
    EXPECT_NE(form.driver(), nullptr);
    form.port_combo().set_selected_index(0);
    form.on_changed(&form.port_combo());
    EXPECT_EQ(form.driver(), nullptr);
    EXPECT_EQ(form.settings().port, liba::to_wide(ptys_[0].slave_path()));
    auto* state = dynamic_cast<gps::controls::ControlGPSState*>(form.find_child(L"frmGPSState"));
    auto* sky = dynamic_cast<gps::controls::ControlSkyView*>(form.find_child(L"SkyView"));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(state->get_state(), gps::UNKNOWN);
    EXPECT_TRUE(sky->satellites().empty());
}

TEST_F(ScannerFormTest, StopAbortsTheScan) {
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    click(form, L"btnScan");
    ASSERT_TRUE(form.scanning());
    // No receiver answers, so the scan runs on. done() is never true, so this simply waits 0.4
    // seconds, longer than one 0.3-second interval, and the false result is ignored.
    run_until([] { return false; }, 0.4);
    click(form, L"btnStop");
    EXPECT_FALSE(form.scanning());
    EXPECT_EQ(form.driver(), nullptr);
    EXPECT_EQ(form.messages().items.back(), L"GPS_SEARCH_ABORTED");
    EXPECT_TRUE(form.rate_combo().own_enabled());
}

TEST_F(ScannerFormTest, RateChosenByHandAndOkGiveAWorkingDriver) {
    // The stored rate is 4800 but the receiver talks at 9600, so only the rate chosen by hand
    // works. The combos first show the stored port (index 0) and rate (index 1).
    ASSERT_TRUE(gps::controls::save_port_settings({liba::to_wide(ptys_[0].slave_path()), 4800}));
    FakeReceiver receiver(ptys_[0], 9600);
    PositionProbe probe;
    std::unique_ptr<gps::Driver> driver;
    {
        FormGPSScanner form(&probe, nullptr, properties.get(), L"GPSSettings");
        EXPECT_EQ(form.port_combo().get_selected_index(), 0);
        EXPECT_EQ(form.rate_combo().get_selected_index(), 1);
        form.rate_combo().set_selected_index(2);  // 9600
        form.on_changed(&form.rate_combo());
        EXPECT_EQ(form.settings().baudrate, 9600);
        ASSERT_TRUE(plat::headless::load_script("wait 20\nclose\n"));
        // The script's "close" command presses OK from inside run_modal, which hands back the
        // driver. The form lives in this block, so the driver is shown to outlive it.
        plat::headless::add_script_command("close", [&form](const std::vector<std::string>&) {
            click(form, L"btnOk");
            return true;
        });
        driver = form.run_modal(nullptr);
    }
    ASSERT_NE(driver, nullptr);
    const std::string reg = [&] {
        std::ifstream in(dir.file("registry.reg"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    // Confirming writes the port path and the chosen rate to registry.reg.
    EXPECT_NE(reg.find(ptys_[0].slave_path()), std::string::npos) << reg;
    EXPECT_NE(reg.find("\"baudrate\"=dword:00002580"), std::string::npos) << reg;  // 9600
    auto* port = dynamic_cast<gps::DriverCommPort*>(driver.get());
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->is_open());
    EXPECT_EQ(port->get_settings().baudrate, 9600);
    EXPECT_EQ(port->listener(), &probe);
    // The receiver's sentences reach the program's listener, and its fix
    // gives the driver a position. (The receiver repeats one fix, so the
    // state changes once; on a busy machine that change can come while the
    // form still listens, and the document tells its listeners the state of
    // the driver handed back.)
    const int before = probe.sentences;
    ASSERT_TRUE(run_until([&] { return probe.sentences > before; }, 5.0));
    ASSERT_TRUE(run_until([&] { return driver->get_state() == gps::POSITION; }, 5.0));
}

TEST_F(ScannerFormTest, ThePortInUseIsOfferedAndShownThoughNoListNamesIt) {
    // The receiver the program reads sits on a terminal that is none of the
    // machine's serial ports (as the replayed one of ./run.sh does).
    plat::PseudoTerminal in_use;
    // This terminal is not in WAYRUNE_GPS_PORTS, yet as the saved port it is appended as a fourth
    // entry and selected; the saved rate is shown as well.
    ASSERT_TRUE(in_use.open()) << in_use.error_text();
    const std::wstring path = liba::to_wide(in_use.slave_path());
    ASSERT_TRUE(gps::controls::save_port_settings({path, 4800}));
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    ASSERT_EQ(form.port_combo().items.size(), 4u);
    EXPECT_EQ(form.port_combo().items.back(), path);
    EXPECT_EQ(form.port_combo().get_selected_index(), 3);
    EXPECT_EQ(form.port_combo().get_shown_text(), path);
    EXPECT_EQ(form.rate_combo().get_shown_text(), L"4800");
}

TEST_F(ScannerFormTest, ASavedPortThatIsNoDeviceIsNotOffered) {
    // The saved ports are a missing device path, a regular file and a name that is not a path.
    // None is offered: the combo keeps its 3 entries with nothing selected or shown, while the
    // saved rate 9600 is still shown.
    for (const std::string& port : {std::string("/dev/ttyUSB97"), dir.file("registry.reg"), std::string("COM1:")}) {
        ASSERT_TRUE(gps::controls::save_port_settings({liba::to_wide(port), 9600}));
        FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
        EXPECT_EQ(form.port_combo().items.size(), 3u) << port;
        EXPECT_EQ(form.port_combo().get_selected_index(), -1) << port;
        EXPECT_EQ(form.port_combo().get_shown_text(), L"") << port;
        EXPECT_EQ(form.rate_combo().get_shown_text(), L"9600") << port;
    }
}

TEST_F(ScannerFormTest, AScanShowsAReceiverPluggedInWhileTheFormWasOpen) {
    plat::PseudoTerminal plugged;
    ASSERT_TRUE(plugged.open()) << plugged.error_text();
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    ASSERT_EQ(form.port_combo().items.size(), 3u);
    // The port list changes after the form is built, so the scan must read WAYRUNE_GPS_PORTS again
    // to find the new terminal.
    setenv("WAYRUNE_GPS_PORTS", (ptys_[0].slave_path() + ":" + plugged.slave_path()).c_str(), 1);
    FakeReceiver receiver(plugged, 9600);
    click(form, L"btnScan");
    ASSERT_TRUE(run_until([&] { return !form.scanning(); }, 10.0));
    const std::wstring path = liba::to_wide(plugged.slave_path());
    ASSERT_EQ(form.settings().port, path);
    // The fields show what was found.
    EXPECT_EQ(form.port_combo().get_shown_text(), path);
    EXPECT_EQ(form.rate_combo().get_shown_text(), L"9600");
    const int i = form.port_combo().get_selected_index();
    ASSERT_GE(i, 0);
    EXPECT_EQ(form.port_combo().items[static_cast<size_t>(i)], path);
    auto* state = dynamic_cast<gps::controls::ControlGPSState*>(form.find_child(L"frmGPSState"));
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->get_state(), gps::UNKNOWN);
}

TEST_F(ScannerFormTest, MessageListIsBounded) {
    FormGPSScanner form(nullptr, nullptr, properties.get(), L"GPSSettings");
    // Three times the limit of sentences are sent. The list keeps kMaxMessages lines, ends with
    // the newest and selects the last row.
    for (int i = 0; i < 3 * FormGPSScanner::kMaxMessages; ++i)
        form.on_sentence(nullptr, L"$GPGSA," + std::to_wstring(i));
    ASSERT_EQ(form.messages().items.size(), static_cast<size_t>(FormGPSScanner::kMaxMessages));
    EXPECT_EQ(form.messages().items.back(), L"$GPGSA," + std::to_wstring(3 * FormGPSScanner::kMaxMessages - 1));
    EXPECT_EQ(form.messages().get_selected_row(), FormGPSScanner::kMaxMessages - 1);
}

}  // namespace
