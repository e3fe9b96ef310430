#pragma once
// One tool slot of the dashboard: a skinned panel with the shell that shows
// the slot's gadget and a menu button whose pop-up offers every gadget of
// the slot's gadget container that no slot shows. The slot id ("Up",
// "DownLeft", "DownRight") is the key of the slot's choice in settings.ini;
// every choice is saved at once.
#include <string>

#include "app/dashboard/gadget_container.h"
#include "app/dashboard/gadget_shell.h"
#include "skinner/controls/button.h"
#include "skinner/controls/panel.h"

class Settings;

class PanelTool : public skinner::ControlPanel {
public:
    // gadgets may not be built yet; it is first used by restore_gadget. The
    // slot's choice is read from and stored in settings.
    PanelTool(skinner::Container* owner, const std::wstring& name, int mode, const std::wstring& slot_id,
              GadgetContainer* gadgets, Settings& settings);
    ~PanelTool() override;

    // The menu button: a pop-up of the free gadgets; the chosen one is placed
    // and stored.
    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    // Passes the id to the shown gadget.
    void on_command(const std::wstring& id) override;
    // The item "mitGadget" + slot id with the shown gadget's entries, added
    // to root only when the gadget has any.
    void fill_menu(skinner::MenuItem& root) override;

    // Places the gadget the settings name for this slot and stores it; the
    // slot stays empty for an empty or unknown name or a gadget already shown.
    void restore_gadget();

    const std::wstring& slot_id() const { return slot_id_; }
    GadgetShell& shell() { return gadget_; }
    skinner::ControlButton& menu_button() { return menu_; }
    // The pop-up's entries as they would be offered now: (index, text).
    skinner::MenuItem free_gadgets_menu() const;

private:
    // Places the gadget of that index and stores its name; false when it
    // could not be placed.
    bool choose(int index);

    GadgetContainer* gadgets_;
    Settings& settings_;
    skinner::ControlButton menu_;
    GadgetShell gadget_;
    std::wstring slot_id_;
};
