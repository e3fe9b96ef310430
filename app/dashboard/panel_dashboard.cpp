#include "app/dashboard/panel_dashboard.h"

#include <memory>

#include "app/dashboard/gadgets/compass.h"
#include "app/dashboard/gadgets/direction.h"
#include "app/dashboard/gadgets/sky.h"
#include "app/dashboard/gadgets/speedometer.h"
#include "app/dashboard/gadgets/watch.h"
#include "app/document/document.h"

const wchar_t* const PanelDashBoard::kLargeSkin = L"%app_path%/skins/GadgetsBig.skin";
const wchar_t* const PanelDashBoard::kSmallSkin = L"%app_path%/skins/Gadgets.skin";

namespace {

// A gadget of the container: the arguments of what it is given (the Document
// or a part of it), then its place in the container's skin.
template <class G, class... Given>
void add_gadget(GadgetContainer& container, skinner::Form* form, const wchar_t* section, skinner::Listener* panel,
                Given&... given) {
    // The given arguments lead; for example add_gadget<GadgetCompass>(small_, form,
    // L"GadgetCompass", this, group) builds GadgetCompass(group, form, small_.get_properties(),
    // L"GadgetCompass", kModeNormal, this).
    container.add(
        std::make_unique<G>(given..., form, container.get_properties(), section, skinner::kModeNormal, panel));
}

}  // namespace

// The slots are declared before the containers and so are built first, which lets up_.get_size()
// and down_left_.get_size() size the two skins.
PanelDashBoard::PanelDashBoard(Document& document, skinner::Container* parent, const std::wstring& name)
    : skinner::ControlPanel(parent, name, skinner::kModeNormal), document_(document),
      up_(get_container(), L"ToolUp", skinner::kModeNormal, L"Up", &large_, document.settings()),
      down_left_(get_container(), L"ToolDownLeft", skinner::kModeNormal, L"DownLeft", &small_, document.settings()),
      down_right_(get_container(), L"ToolDownRight", skinner::kModeNormal, L"DownRight", &small_, document.settings()),
      large_(kLargeSkin, parent->get_properties(), up_.get_size()),
      small_(kSmallSkin, parent->get_properties(), down_left_.get_size()) {
    skinner::Form* form = get_form();
    gps::ControlGroup& group = document.group();
    // The order of adding fixes the indexes: in large_, 0 is the speedometer and 1 the direction;
    // in small_, 0 watch, 1 sky, 2 compass, 3 direction, 4 speedometer.
    add_gadget<GadgetSpeedometer>(large_, form, L"GadgetTopSpeedometer", this, document);
    add_gadget<GadgetDirection>(large_, form, L"GadgetTopDirection", this, document);
    add_gadget<GadgetWatch>(small_, form, L"GadgetWatch", this);
    add_gadget<GadgetSky>(small_, form, L"GadgetSky", this, group);
    add_gadget<GadgetCompass>(small_, form, L"GadgetCompass", this, group);
    add_gadget<GadgetDirection>(small_, form, L"GadgetDirection", this, document);
    add_gadget<GadgetSpeedometer>(small_, form, L"GadgetSpeedometer", this, document);
    // Restored only once every gadget is in its container, so each stored choice can be found.
    up_.restore_gadget();
    down_left_.restore_gadget();
    down_right_.restore_gadget();
}

PanelDashBoard::~PanelDashBoard() = default;

void PanelDashBoard::fill_menu(skinner::MenuItem& root) {
    // Each slot adds its entries to the same root.
    up_.fill_menu(root);
    down_left_.fill_menu(root);
    down_right_.fill_menu(root);
}

void PanelDashBoard::on_command(const std::wstring& id) {
    up_.on_command(id);
    down_left_.on_command(id);
    down_right_.on_command(id);
}

bool PanelDashBoard::on_key_down(skinner::Key key) {
    switch (key) {
        case skinner::Left:
        // Left and Up share one direction, Right and Down the other; the key is taken either way.
        case skinner::Up: container_.move_focus(false); return true;
        case skinner::Right:
        case skinner::Down: container_.move_focus(true); return true;
        default: return skinner::ControlPanel::on_key_down(key);
    }
}

void PanelDashBoard::set_rect(skinner::Point pos, skinner::Point size) {
    skinner::ControlPanel::set_rect(pos, size);
    // The flag is consumed here, so the skins reload once per resolution change.
    if (!document_.resolution_changed) return;
    document_.resolution_changed = false;
    // Both lower slots share the small skin, which is sized from down_left_ after the first call
    // laid the slots out.
    large_.set_screen_size(up_.get_size());
    small_.set_screen_size(down_left_.get_size());
    // Laid out again, so the slots and their gadgets take the reloaded skins' rectangles.
    skinner::ControlPanel::set_rect(pos, size);
}
