#include "gps/receiver/port_finder.h"

#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "base/registry.h"
#include "base/text.h"
#include "platform/sys/serial.h"

namespace gps {

namespace {

const wchar_t* const kActiveDriversKey = L"HKEY_LOCAL_MACHINE\\Drivers\\Active";

void add_unique(std::vector<std::wstring>& list, const std::wstring& port) {
    if (!port.empty() && std::find(list.begin(), list.end(), port) == list.end()) list.push_back(port);
}

}  // namespace

DriverCommPortFinder::DriverCommPortFinder(FinderListener* listener, double interval,
                                           const controls::PortSettings& saved)
    : interval_(interval), ports_(list_ports()), timer_(*this), listener_(listener) {
    drivers_.resize(ports_.size() + 1);
    if (!saved.port.empty() && saved.baudrate != 0) {
        drivers_[0] = std::make_unique<DriverCommPort>(this, saved);
        timer_.start(interval_);
    } else {
        on_timer(&timer_);
    }
}

DriverCommPortFinder::~DriverCommPortFinder() {
    delete_drivers();
    timer_.cancel();
}

std::vector<std::wstring> DriverCommPortFinder::list_ports() {
    std::vector<std::wstring> list;
    const char* env = std::getenv("WAYRUNE_GPS_PORTS");
    if (env != nullptr) {
        std::string all = env;
        std::size_t pos = 0;
        while (pos <= all.size()) {
            std::size_t colon = all.find(':', pos);
            if (colon == std::string::npos) colon = all.size();
            add_unique(list, liba::to_wide(all.substr(pos, colon - pos)));
            pos = colon + 1;
        }
    } else {
        for (const std::string& port : plat::serial_list_ports()) add_unique(list, liba::to_wide(port));
    }
    for (const std::wstring& sub : liba::reg_list_subkeys(kActiveDriversKey)) {
        std::wstring name;
        if (!liba::reg_read_string(std::wstring(kActiveDriversKey) + L"\\" + sub, L"Name", name)) continue;
        if (plat::serial_is_char_device(liba::to_narrow(name))) add_unique(list, name);
    }
    // The port of the settings is the one in use (a pseudo-terminal, a
    // device link of the user's own): offered as long as it is a device,
    // so a scan tries it and the settings form can show it.
    const controls::PortSettings saved = controls::load_port_settings();
    if (plat::serial_is_char_device(liba::to_narrow(saved.port))) add_unique(list, saved.port);
    return list;
}

void DriverCommPortFinder::delete_drivers() {
    for (std::unique_ptr<Driver>& d : drivers_) d.reset();
}

void DriverCommPortFinder::on_timer(liba::Timer*) {
    ++step_;
    if (step_ >= kSteps) {
        delete_drivers();
        std::unique_ptr<Driver> none;
        listener_->on_search_finished(this, none);  // may delete this finder
        return;
    }
    delete_drivers();  // closes the ports before they open at the next rate
    int rate = kBaudRates[step_];
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        drivers_[i] = std::make_unique<DriverCommPort>(this, controls::PortSettings{ports_[i], rate});
    }
    timer_.start(interval_);
    listener_->on_search_progress(this, std::to_wstring(rate));
}

void DriverCommPortFinder::on_state(Driver* driver) {
    auto it = std::find_if(drivers_.begin(), drivers_.end(),
                           [driver](const std::unique_ptr<Driver>& d) { return d.get() == driver; });
    if (it == drivers_.end()) return;
    std::unique_ptr<Driver> found = std::move(*it);
    static_cast<DriverNMEA*>(found.get())->set_listener(nullptr);
    delete_drivers();
    timer_.cancel();
    listener_->on_search_finished(this, found);  // may delete this finder
    // The found driver is still inside its own sentence handling: it must
    // not be destroyed here. A listener that did not take it leaves it
    // silent (no listener) rather than pulled from under its caller.
    if (found) {
        liba::log_stream() << L"port finder: the found driver was not taken\n";
        (void)found.release();
    }
}

}  // namespace gps
