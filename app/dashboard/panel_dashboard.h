#pragma once
// The dashboard: the main form's second view, a skinned panel with three
// tool slots, one large on top ("ToolUp", slot id "Up") and two small below
// ("ToolDownLeft" "DownLeft", "ToolDownRight" "DownRight"). The top slot
// shows a gadget of the large container (GadgetsBig.skin: speedometer,
// direction), the lower ones gadgets of the small container (Gadgets.skin:
// clock, sky, compass, direction, speedometer); the choices come back from
// settings.ini at start.
//
// The main form passes it every command id it does not know (on_command) and
// lets it fill its "mitGadgets" sub-menu (fill_menu).
#include <string>

#include "app/dashboard/gadget_container.h"
#include "app/dashboard/panel_tool.h"
#include "skinner/controls/panel.h"

class Document;

class PanelDashBoard : public skinner::ControlPanel {
public:
    // The gadget skins: "%app_path%/skins/GadgetsBig.skin" and
    // "%app_path%/skins/Gadgets.skin", loaded for the size of their slots.
    static const wchar_t* const kLargeSkin;
    static const wchar_t* const kSmallSkin;

    // Builds the slots, both gadget containers and every gadget (on the
    // document's settings and GPS group), then places the stored gadgets
    // (saving settings.ini).
    PanelDashBoard(Document& document, skinner::Container* parent, const std::wstring& name);
    ~PanelDashBoard() override;

    // Every slot's entries, in the order Up, DownLeft, DownRight.
    void fill_menu(skinner::MenuItem& root) override;
    // Passes the id to every slot, in the same order.
    void on_command(const std::wstring& id) override;
    // The arrows move the focus among the panel's controls and are always
    // taken; the rest goes to the panel.
    bool on_key_down(skinner::Key key) override;
    // Lays the slots out; after a change of screen resolution it first has
    // both gadget containers reload their skins for the new slot sizes.
    void set_rect(skinner::Point pos, skinner::Point size) override;

    PanelTool& tool_up() { return up_; }
    PanelTool& tool_down_left() { return down_left_; }
    PanelTool& tool_down_right() { return down_right_; }
    GadgetContainer& large_gadgets() { return large_; }
    GadgetContainer& small_gadgets() { return small_; }

private:
    Document& document_;
    // Destroyed in reverse: the containers with their gadgets first, then
    // the slots with their shells.
    PanelTool up_;
    PanelTool down_left_;
    PanelTool down_right_;
    GadgetContainer large_;
    GadgetContainer small_;
};
