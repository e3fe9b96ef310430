#pragma once
// The GPS port scanner form: the user picks the receiver's serial port and
// baud rate, or lets the port finder search for them. While open the form
// takes the running driver over (its sky view, state control and message
// list show what the receiver sends) and hands a driver back when it ends.
#include <memory>
#include <string>

#include "gps/receiver/comm_port.h"
#include "gps/receiver/control_group.h"
#include "gps/controls/state_controls.h"
#include "gps/receiver/port_finder.h"
#include "skinner/controls/button.h"
#include "skinner/controls/combo.h"
#include "skinner/core/form.h"
#include "skinner/controls/lists.h"
#include "skinner/menus/menu_main.h"

namespace gps::controls {

class FormGPSScanner : public skinner::Form,
                       public gps::ControlGroup,
                       public virtual gps::DriverCommPortFinder::FinderListener {
public:
    // The message list keeps at most this many lines (the oldest go first).
    static constexpr int kMaxMessages = 200;

    // Runs the form on the current driver; answers the driver to use from now
    // on (the one given, one found by a scan, one opened on settings chosen
    // by hand and confirmed with "btnOk"), or null.
    static std::unique_ptr<Driver> run(Driver::Listener* previous_listener, skinner::Form* parent,
                                       skinner::Properties* properties, const std::wstring& form_name,
                                       std::unique_ptr<Driver> driver);

    FormGPSScanner(Driver::Listener* previous_listener, skinner::Form* parent, skinner::Properties* properties,
                   const std::wstring& form_name);
    ~FormGPSScanner() override;

    std::unique_ptr<Driver> run_modal(std::unique_ptr<Driver> driver);

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_changed(skinner::Control* sender) override;
    void on_position(Driver*, const GPSPoint&, const liba::DateTime&) override {}
    void on_state(Driver* driver) override;
    void on_sentence(Driver* driver, const std::wstring& text) override;
    // The form lists the raw sentences (a listener group takes none).
    bool wants_sentences() const override { return true; }
    void on_search_finished(DriverCommPortFinder* finder, std::unique_ptr<Driver>& holder) override;
    void on_search_progress(DriverCommPortFinder* finder, const std::wstring& text) override;

    // Seconds per finder step (3; tests shorten it).
    static void set_scan_interval(double seconds);

    const PortSettings& settings() const { return settings_; }
    Driver* driver() const { return driver_.get(); }
    bool scanning() const { return finder_ != nullptr; }
    skinner::ControlComboBoxStringReadonly& port_combo() { return cmb_port_; }
    skinner::ControlComboBoxStringReadonly& rate_combo() { return cmb_rate_; }
    skinner::ControlListStringSelectionStrategySingleRow& messages() { return list_info_; }

private:
    void take_driver(std::unique_ptr<Driver> driver);
    void drop_driver();
    void select_settings();
    // Puts a port into the port list when it is not there yet.
    void offer_port(const std::wstring& port);
    void add_message(const std::wstring& text);
    void add_key_message(const std::wstring& key, const std::wstring& tail = std::wstring());
    void show_idle();

    std::unique_ptr<DriverCommPortFinder> finder_;
    std::unique_ptr<Driver> driver_;
    Driver::Listener* previous_listener_;
    PortSettings settings_;
    skinner::ControlButton btn_scan_;
    skinner::ControlButton btn_stop_;
    ControlSkyView sky_view_;
    ControlGPSState gps_state_;
    skinner::ControlComboBoxStringReadonly cmb_port_;
    skinner::ControlComboBoxStringReadonly cmb_rate_;
    skinner::ControlListStringSelectionStrategySingleRow list_info_;
    skinner::ControlMenuMain menu_main_;
    bool updating_ = false;
};

}  // namespace gps::controls
