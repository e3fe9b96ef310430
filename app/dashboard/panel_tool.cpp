/*
 * Holds one dashboard slot: a menu button whose pop-up lists the gadgets not in use, and a shell
 * into which the gadget container places the chosen gadget. choose is the single path that places
 * a gadget and records its name under the slot id in settings. Both restore_gadget and the pop-up
 * go through it. Commands and menu filling are passed on to the shell.
 */
#include "app/dashboard/panel_tool.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/document/settings.h"
#include "skinner/menus/menu_item.h"
#include "skinner/menus/popup_menu.h"

PanelTool::PanelTool(skinner::Container* owner, const std::wstring& name, int mode, const std::wstring& slot_id,
                     GadgetContainer* gadgets, Settings& settings)
    : skinner::ControlPanel(owner, name, mode), gadgets_(gadgets), settings_(settings),
      menu_(get_container(), L"btnMenu", skinner::kModeNormal),
      gadget_(get_container(), L"gadget", skinner::kModeNormal), slot_id_(slot_id) {
    set_want_focus(false);
}

PanelTool::~PanelTool() = default;

bool PanelTool::choose(int index) {
    // When place refuses the index, settings keep their earlier value for this slot.
    if (!gadgets_->place(index, &gadget_)) return false;
    settings_.set_dashboard_gadget(slot_id_, gadget_.get_gadget()->get_name(), false);
    return true;
}

void PanelTool::restore_gadget() {
    const std::wstring name = settings_.get_dashboard_gadget(slot_id_);
    // Nothing happens when the shown gadget already has the stored name, so a repeated restore
    // neither re-places nor re-stores it.
    if (gadget_.get_gadget() && gadget_.get_gadget()->get_name() == name) return;
    choose(gadgets_->find(name));
}

skinner::MenuItem PanelTool::free_gadgets_menu() const {
    skinner::MenuItem root(L"menuPopup", L"menuPopup");
    const auto& list = gadgets_->get_gadgets();
    for (size_t i = 0; i < list.size(); ++i) {
        // The container's position becomes the item id, so on_click can parse the chosen entry
        // back into an index.
        const int index = static_cast<int>(i);
        if (gadgets_->is_in_use(index)) continue;
        root.append(skinner::MenuItem(std::to_wstring(index), translate(list[i]->get_name())));
    }
    return root;
}

void PanelTool::on_click(skinner::Control* sender, const skinner::ClickInfo&) {
    if (sender != &menu_) return;
    const std::wstring id = skinner::show_popup_menu(get_form(), free_gadgets_menu(), menu_.get_position());
    if (id.empty()) return;
    // errno is cleared so that a value left by an earlier call is not taken for an overflow of
    // this parse.
    errno = 0;
    wchar_t* end = nullptr;
    const long index = std::wcstol(id.c_str(), &end, 10);
    // Ids with trailing characters, an out-of-range long or a value beyond int are dropped; for
    // example "3" gives 3, while "3x" places nothing.
    if (*end != L'\0' || errno != 0 || index < INT_MIN || index > INT_MAX) return;
    choose(static_cast<int>(index));
}

void PanelTool::on_command(const std::wstring& id) { gadget_.on_command(id); }

void PanelTool::fill_menu(skinner::MenuItem& root) {
    Gadget* shown = gadget_.get_gadget();
    if (!shown) return;
    skinner::MenuItem item(L"mitGadget" + slot_id_, translate(shown->get_name()));
    gadget_.fill_menu(item);
    if (!item.children.empty()) root.append(item);
}
