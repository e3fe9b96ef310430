/*
 * Runs a modal form that shows a GPS receiver's state, satellites and raw sentences, and lets the
 * user set its serial port and baud rate by hand or search for them. When it ends, it hands back
 * the driver to use afterwards. While open, the form owns the driver and serves as its listener,
 * then restores the previous listener at the end. A scan replaces the driver with a port finder,
 * whose progress and result come back through the finder callbacks; on success the form takes over
 * the found driver and shows its settings. Changing the port or rate drops the driver, and OK
 * opens a new one on the chosen settings when none is left.
 */
#include "gps/controls/scanner_form.h"

#include <algorithm>

#include "base/application.h"
#include "base/bool_names.h"
#include "base/log.h"
#include "skinner/core/properties.h"

namespace gps::controls {

namespace {
// Seconds per finder step, read each time a scan starts.
double scan_interval = 3.0;
}

// Non-positive values fall back to the 3-second default; the value is shared by every scanner form
// made afterwards.
void FormGPSScanner::set_scan_interval(double seconds) { scan_interval = seconds > 0 ? seconds : 3.0; }

std::unique_ptr<Driver> FormGPSScanner::run(Driver::Listener* previous_listener, skinner::Form* parent,
                                            skinner::Properties* properties, const std::wstring& form_name,
                                            std::unique_ptr<Driver> driver) {
    auto form = std::make_unique<FormGPSScanner>(previous_listener, parent, properties, form_name);
    // A second start of the program while this long dialog is open must not
    // wait on the single-instance lock.
    if (auto* app = os::Application::instance()) app->show_running_instance_close_bracket();
    return form->run_modal(std::move(driver));
}

FormGPSScanner::FormGPSScanner(Driver::Listener* previous_listener, skinner::Form* parent,
                               skinner::Properties* properties, const std::wstring& form_name)
    : skinner::Form(parent, properties, form_name, nullptr), previous_listener_(previous_listener),
      btn_scan_(this, L"btnScan", skinner::kModeNormal), btn_stop_(this, L"btnStop", skinner::kModeNormal),
      sky_view_(this, this, L"SkyView", skinner::kModeNormal),
      gps_state_(this, this, L"frmGPSState", skinner::kModeNormal), cmb_port_(this, L"cmbPort", skinner::kModeNormal),
      cmb_rate_(this, L"cmbBaudRate", skinner::kModeNormal), list_info_(this, L"listInfo", skinner::kModeNormal),
      menu_main_(this, L"MenuMain", skinner::kModeNormal) {
    list_info_.set_want_focus(false);
    list_info_.refresh();
    // The saved settings are read first so that select_settings can pick them in the freshly
    // filled lists.
    read_port_settings(settings_);
    for (int rate : DriverCommPortFinder::kBaudRates) cmb_rate_.items.push_back(std::to_wstring(rate));
    cmb_rate_.update_text();
    cmb_port_.items = DriverCommPortFinder::list_ports();
    cmb_port_.update_text();
    select_settings();
    // The form starts idle, with only the scan button showing.
    btn_stop_.set_visible(false);
}

FormGPSScanner::~FormGPSScanner() {
    finder_.reset();
    drop_driver();
}

void FormGPSScanner::take_driver(std::unique_ptr<Driver> driver) {
    // Any driver already held is released before the new one is stored.
    if (driver_ && driver_ != driver) drop_driver();
    driver_ = std::move(driver);
}

void FormGPSScanner::drop_driver() { driver_.reset(); }

std::unique_ptr<Driver> FormGPSScanner::run_modal(std::unique_ptr<Driver> driver) {
    take_driver(std::move(driver));
    // Only an NMEA driver has its listener switched to this form, which routes its sentences to
    // the message list.
    if (auto* nmea = dynamic_cast<DriverNMEA*>(driver_.get())) nmea->set_listener(this);
    on_state(driver_.get());
    skinner::Form::do_modal(this);
    finder_.reset();
    // Gives the listener back to the previous owner before the driver leaves, then forgets that
    // listener.
    if (auto* nmea = dynamic_cast<DriverNMEA*>(driver_.get())) nmea->set_listener(previous_listener_);
    previous_listener_ = nullptr;
    // May answer null, for example after a failed scan or a stop.
    return std::move(driver_);
}

void FormGPSScanner::select_settings() {
    // updating_ tells on_changed that these selections come from code, so they drop no driver.
    updating_ = true;
    auto select = [](skinner::ControlComboBoxStringReadonly& combo, const std::wstring& value) {
        // Cleared first so that a value missing from the list leaves nothing selected; if the
        // value occurs twice, the last match is kept.
        combo.set_selected_index(-1);
        for (size_t i = 0; i < combo.items.size(); ++i)
            if (combo.items[i] == value) combo.set_selected_index(static_cast<int>(i));
        combo.update_text();
    };
    select(cmb_port_, settings_.port);
    select(cmb_rate_, std::to_wstring(settings_.baudrate));
    updating_ = false;
}

void FormGPSScanner::offer_port(const std::wstring& port) {
    auto& items = cmb_port_.items;
    if (std::find(items.begin(), items.end(), port) != items.end()) return;
    // A receiver plugged in while the form was open: the list is read again,
    // and holds the found port in any case.
    items = DriverCommPortFinder::list_ports();
    if (std::find(items.begin(), items.end(), port) == items.end()) items.push_back(port);
    cmb_port_.update_text();
}

void FormGPSScanner::add_message(const std::wstring& text) {
    auto& items = list_info_.items;
    // A chatty receiver sends several sentences a second for as long as the
    // form is open: keep the newest lines only.
    if (static_cast<int>(items.size()) >= kMaxMessages)
        items.erase(items.begin(), items.begin() + (static_cast<int>(items.size()) - kMaxMessages + 1));
    // With 200 lines held, the erase above removed one, so the list is back at kMaxMessages after
    // this push.
    items.push_back(text);
    const int last = static_cast<int>(items.size()) - 1;
    // Selecting and scrolling to the last row keeps the newest line in view.
    list_info_.set_selected_row(last);
    list_info_.refresh();
    list_info_.ensure_row_visible(last);
}

void FormGPSScanner::add_key_message(const std::wstring& key, const std::wstring& tail) {
    // The tail is appended as is after the key's text, for example the progress text a finder step
    // reports.
    add_message(translator()(key, key) + tail);
}

void FormGPSScanner::show_idle() {
    btn_scan_.set_visible(true);
    btn_stop_.set_visible(false);
    cmb_port_.set_enabled(true);
    cmb_rate_.set_enabled(true);
}

void FormGPSScanner::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    if (sender == &btn_scan_) {
        drop_driver();
        finder_.reset();
        // A scan starts with no driver and no earlier finder; the new finder reports back to this
        // form through the finder callbacks.
        finder_ = std::make_unique<DriverCommPortFinder>(this, scan_interval, settings_);
        btn_scan_.set_visible(false);
        btn_stop_.set_visible(true);
        cmb_port_.set_enabled(false);
        cmb_rate_.set_enabled(false);
        // Emptied so the list shows only this search.
        list_info_.items.clear();
        list_info_.refresh();
        add_key_message(L"GPS_SEARCH_START");
    } else if (sender == &btn_stop_) {
        drop_driver();
        finder_.reset();
        show_idle();
        add_key_message(L"GPS_SEARCH_ABORTED");
    } else if (sender->get_name() == L"btnOk") {
        // A hidden scan button means a search is running, so OK ends it and drops the driver.
        if (!btn_scan_.own_visible()) {
            finder_.reset();
            drop_driver();
        }
        // The settings are saved even when no driver gets opened on them.
        save_port_settings(settings_);
        // Settings chosen by hand dropped the driver: open one on them, so
        // the program goes on with a receiver rather than with none.
        if (!driver_ && !settings_.port.empty() && settings_.baudrate > 0) {
            driver_ = std::make_unique<DriverCommPort>(this, settings_);
        }
        close();
    }
    // Every click, OK included, refreshes the state controls from the driver now held.
    on_state(driver_.get());
}

void FormGPSScanner::on_changed(skinner::Control* sender) {
    // Selections made by select_settings are ignored here.
    if (!updating_) {
        if (sender == &cmb_rate_) {
            const int i = cmb_rate_.get_selected_index();
            if (i >= 0 && i < static_cast<int>(cmb_rate_.items.size())) {
                int rate = 0;
                // An entry that does not parse counts as rate 0, on which OK opens no driver.
                if (!liba::parse_int(cmb_rate_.items[static_cast<size_t>(i)], &rate)) rate = 0;
                if (rate != settings_.baudrate) {
                    // The driver was opened on the old rate, so it is dropped rather than kept on
                    // settings that no longer match.
                    drop_driver();
                    settings_.baudrate = rate;
                }
            }
        } else if (sender == &cmb_port_) {
            const int i = cmb_port_.get_selected_index();
            if (i >= 0 && i < static_cast<int>(cmb_port_.items.size()) &&
                cmb_port_.items[static_cast<size_t>(i)] != settings_.port) {
                drop_driver();
                settings_.port = cmb_port_.items[static_cast<size_t>(i)];
            }
        }
    }
    on_state(driver_.get());
}

void FormGPSScanner::on_state(Driver*) {
    // The argument is ignored: both controls always show the driver the form holds.
    sky_view_.on_state(driver_.get());
    gps_state_.on_state(driver_.get());
}

void FormGPSScanner::on_sentence(Driver*, const std::wstring& text) { add_message(text); }

void FormGPSScanner::on_search_progress(DriverCommPortFinder*, const std::wstring& text) {
    add_key_message(L"GPS_SEARCH_BAUDRATE", text);
}

void FormGPSScanner::on_search_finished(DriverCommPortFinder*, std::unique_ptr<Driver>& holder) {
    // Only a serial-port driver carries settings; a null or other driver resets them to defaults,
    // which the check below treats as failure.
    if (auto* port = dynamic_cast<DriverCommPort*>(holder.get())) {
        settings_ = port->get_settings();
        // The found driver reports to this form from now on.
        port->set_listener(this);
    } else {
        settings_ = PortSettings{};
    }
    take_driver(std::move(holder));
    on_state(driver_.get());
    finder_.reset();
    show_idle();
    // Success needs both a port name and a non-zero rate; the port is added to the list if missing
    // so that select_settings can show it.
    if (!settings_.port.empty() && settings_.baudrate != 0) {
        liba::log_stream() << L"Hello, detected!\n";
        offer_port(settings_.port);
        select_settings();
        add_key_message(L"GPS_SEARCH_SUCCESS");
    } else {
        liba::log_stream() << L"Not, detected!\n";
        add_key_message(L"GPS_SEARCH_FAILED");
    }
}

}  // namespace gps::controls
