#pragma once
// The speedometer: a dial (a whole skin form embedded as one control) whose
// needle shows the speed of the last fix (zero while no receiver is heard),
// its scale labelled 0 to the user's speed limit in the unit of the user's
// measurement system, and a button whose pop-up (and the main menu's
// sub-menu of the slot) chooses the limit.
#include <memory>
#include <string>

#include "app/dashboard/gadget.h"
#include "app/document/document.h"
#include "gps/receiver/control_group.h"
#include "skinner/core/control.h"

namespace gps::controls {
class ControlSpeedometer;
}
namespace skinner {
class ControlButton;
class ControlFrame;
}  // namespace skinner

class GadgetSpeedometer : public Gadget, public gps::Control, public liba::Document<Document, Hint>::View {
public:
    // The dial: the form named by the control's "FormTemplate", with the
    // needle "speedometer" and the scale labels "s0" to "s5".
    class ControlSpeedometer : public skinner::Control {
    public:
        ControlSpeedometer(skinner::Container* owner, skinner::Form* form, skinner::Properties* properties,
                           const std::wstring& name, int mode);
        ~ControlSpeedometer() override;

        void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
        void set_rect(skinner::Point pos, skinner::Point size) override;
        // Reloads the template form (its name may change with the skin) and
        // takes the template's size as the control's own.
        void reload_properties() override;

        gps::controls::ControlSpeedometer& needle() { return *needle_; }
        skinner::ControlFrame& label(int i) { return *labels_[i]; }
        skinner::Container& dial() { return container_; }

    private:
        skinner::Container container_;
        std::unique_ptr<gps::controls::ControlSpeedometer> needle_;
        std::unique_ptr<skinner::ControlFrame> labels_[6];
    };

    // The speed limits the user can choose, in the unit of the system.
    static constexpr int kLimits[5] = {10, 50, 100, 200, 300};

    // A view of document and a listener of its GPS group; the unit system
    // and the speed limit are those of its settings.
    GadgetSpeedometer(Document& document, skinner::Form* form, skinner::Properties* properties,
                      const std::wstring& section, int mode, skinner::Listener* parent_listener);
    ~GadgetSpeedometer() override;

    std::wstring get_name() const override { return L"speedometer"; }

    // "btnLimit": the pop-up of the speed limits.
    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    // "mitGadgetspeedometer" + a limit: stores that limit and rescales. A
    // value that is not one of the limits changes nothing.
    void on_command(const std::wstring& id) override;
    // The five limit entries, the current one checked.
    void fill_menu(skinner::MenuItem& root) override;
    void reload_properties() override;
    // Rescales on a new unit system.
    void update(const Hint& hint) override;
    // The needle follows the speed of every filtered fix.
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;
    // A receiver taken for gone, or none: the needle rests at zero until the
    // next fix.
    void on_state(gps::Driver* driver) override;

    // Unit, needle range and scale labels from the settings.
    void update();

    ControlSpeedometer& dial() { return *dial_; }
    skinner::ControlFrame& measure() { return *measure_; }

private:
    // The speed unit of the settings' system (kilometres per hour, miles per
    // hour or knots), or -1 for a system without one.
    int speed_unit() const;

    Document& document_;
    std::unique_ptr<skinner::ControlButton> limit_;
    std::unique_ptr<skinner::ControlFrame> measure_;
    std::unique_ptr<ControlSpeedometer> dial_;
};
