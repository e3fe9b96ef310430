/*
 * Embeds a whole skin form as the dial control, and drives its needle from each fix and its scale
 * from the settings. The unit comes from the first speed unit of the settings' system, and the
 * limit from max_speed. The button pop-up and the menu share ids of the form "mitGadget" + name +
 * limit, which on_command parses back.
 */
#include "app/dashboard/gadgets/speedometer.h"

#include <string>

#include "gps/controls/gauges.h"
#include "gps/point.h"
#include "skinner/controls/button.h"
#include "skinner/controls/frame.h"
#include "skinner/menus/menu_item.h"
#include "skinner/menus/popup_menu.h"

// ---- the dial ----------------------------------------------------------------

GadgetSpeedometer::ControlSpeedometer::ControlSpeedometer(skinner::Container* owner, skinner::Form* form,
                                                          skinner::Properties* properties, const std::wstring& name,
                                                          int mode)
    : skinner::Control(owner, name, mode),
      container_(form, properties, get_string_property(L"FormTemplate", L""), skinner::kModeNormal, owner) {
    // The needle and the labels belong to container_, not to this control, so they are laid out
    // and painted as parts of the template form.
    needle_ = std::make_unique<gps::controls::ControlSpeedometer>(&container_, L"speedometer", skinner::kModeNormal);
    // Six labels, "s0" to "s5", fill labels_[6].
    for (int i = 0; i < 6; ++i)
        labels_[i] =
            std::make_unique<skinner::ControlFrame>(&container_, L"s" + std::to_wstring(i), skinner::kModeNormal);
    // Loads the template's section and takes its design size as the control's rectangle.
    ControlSpeedometer::reload_properties();
}

GadgetSpeedometer::ControlSpeedometer::~ControlSpeedometer() = default;

void GadgetSpeedometer::ControlSpeedometer::paint(skinner::Canvas& canvas, skinner::Point dirty_pos,
                                                  skinner::Point dirty_size) {
    // All drawing is the embedded form's.
    container_.paint(canvas, dirty_pos, dirty_size);
}

void GadgetSpeedometer::ControlSpeedometer::set_rect(skinner::Point pos, skinner::Point size) {
    skinner::Control::set_rect(pos, size);
    // The embedded form is laid out over the same rectangle as the control.
    container_.on_resize(pos, size);
}

void GadgetSpeedometer::ControlSpeedometer::reload_properties() {
    skinner::Control::reload_properties();
    // The section is set before the reload, so the form is read from the template the current skin
    // names.
    container_.set_section(get_string_property(L"FormTemplate", L""));
    container_.reload_properties();
    // The dial is as large as its template form, from the gadget's corner.
    set_skin_rect(skinner::Point{0, 0}, container_.get_design_size());
}

// ---- the gadget ----------------------------------------------------------------

GadgetSpeedometer::GadgetSpeedometer(Document& document, skinner::Form* form, skinner::Properties* properties,
                                     const std::wstring& section, int mode, skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener), gps::Control(&document.group()), document_(document),
      limit_(std::make_unique<skinner::ControlButton>(this, L"btnLimit", skinner::kModeNormal)),
      measure_(std::make_unique<skinner::ControlFrame>(this, L"frmMeasure", skinner::kModeNormal)),
      dial_(std::make_unique<ControlSpeedometer>(this, form, properties, L"speedometer", skinner::kModeNormal)) {
    // Attached before the first update, so later measure hints reach it.
    document_.attach_view(this);
    update();
}

GadgetSpeedometer::~GadgetSpeedometer() = default;

int GadgetSpeedometer::speed_unit() const {
    const std::vector<int> units = gps::speed_units(document_.settings().measure);
    // An empty list gives -1, and then update and fill_menu do nothing.
    return units.empty() ? -1 : units.front();
}

void GadgetSpeedometer::update() {
    const int unit = speed_unit();
    if (unit < 0) return;
    measure_->set_text(get_properties()->translate(gps::kSpeedUnitKeys[unit]));
    const int max = document_.settings().max_speed;
    // The needle gets point.speed unconverted, so the range is the limit divided by the unit's
    // factor; with a factor of 2 and a limit of 100, the range is 0 to 50.
    dial_->needle().set_range(0.0, max / gps::kSpeedUnitFactors[unit]);
    // Integer steps of a fifth: a limit of 50 gives 0, 10, 20, 30, 40, 50, and 300 gives 0, 60,
    // 120, 180, 240, 300.
    for (int i = 0; i < 6; ++i) dial_->label(i).set_text(std::to_wstring(max * i / 5));
}

void GadgetSpeedometer::update(const Hint& hint) {
    // Only a new unit system rescales.
    if (hint.measure) update();
}

void GadgetSpeedometer::reload_properties() {
    // After the skin reload, the unit text, range and labels are set again from the settings.
    Gadget::reload_properties();
    update();
}

void GadgetSpeedometer::on_position(gps::Driver*, const gps::GPSPoint& point, const liba::DateTime&) {
    dial_->needle().set_value(point.speed);
}

void GadgetSpeedometer::on_state(gps::Driver* driver) {
    // The last fix's speed is no longer so.
    if (!gps::receiver_heard(driver)) dial_->needle().set_value(0.0);
}

void GadgetSpeedometer::fill_menu(skinner::MenuItem& root) {
    const int unit = speed_unit();
    if (unit < 0) return;
    const std::wstring unit_name = get_properties()->translate(gps::kSpeedUnitKeys[unit]);
    const int max = document_.settings().max_speed;
    for (int limit : kLimits) {
        // For example "mitGadgetspeedometer50"; both speedometers share the name, so they build
        // the same ids.
        skinner::MenuItem item(L"mitGadget" + get_name() + std::to_wstring(limit),
                               std::to_wstring(limit) + L" " + unit_name);
        // A stored limit that is none of kLimits leaves every entry unchecked.
        item.checked = max == limit;
        root.append(item);
    }
}

void GadgetSpeedometer::on_command(const std::wstring& id) {
    const std::wstring prefix = L"mitGadget" + get_name();
    // Ids of other gadgets, and the bare prefix with nothing after it, are ignored.
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return;
    const std::wstring rest = id.substr(prefix.size());
    for (int limit : kLimits) {
        // An exact text match, so "050" or "50x" selects nothing.
        if (rest != std::to_wstring(limit)) continue;
        document_.settings().set_max_speed(limit);
        // This gadget rescales at once after storing the limit.
        update();
        return;
    }
}

void GadgetSpeedometer::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    if (sender != limit_.get()) return;
    skinner::MenuItem root(L"menuPopup", L"menuPopup");
    fill_menu(root);
    // Whatever the pop-up returns goes through on_command's checks, so a result that is no limit
    // id changes nothing.
    on_command(skinner::show_popup_menu(get_form(), root, limit_->get_position()));
}
