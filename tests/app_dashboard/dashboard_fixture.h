#pragma once
// The dashboard on a bare main form, in a program folder of its own: the
// staged skins, language file and icons linked in, the Document built there
// (settings.ini written by the test or absent), the main skin loaded for the
// device's screen. Scripts get one more command:
//   tapmenu SLOT      taps the menu button of a tool slot ("ToolUp", ...)
//   tapbutton SLOT NAME  taps a control of the gadget a slot shows
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/panel_dashboard.h"
#include "app/document/document.h"
#include "gps/controls/icons.h"
#include "platform/backend/headless.h"
#include "platform/shell/menu.h"
#include "tests/support/form_harness.h"

namespace wrtest {

class DashboardTest : public HeadlessFormTest {
protected:
    // Lays out the program folder (settings_ini: the text of settings.ini,
    // none when empty), starts the device and builds the Document and the
    // dashboard.
    void open(const std::string& profile = "pocketpc:240x320@96", const std::string& settings_ini = std::string()) {
        const std::filesystem::path stage = WR_STAGE_DIR;
        for (const char* folder : {"skins", "languages", "icons"})
            std::filesystem::create_directory_symlink(stage / folder, dir / folder);
        dir.use_as_environment();
        ::setenv("XDG_DOCUMENTS_DIR", dir.file("docs").c_str(), 1);
        if (!settings_ini.empty()) write_file(dir / "settings.ini", settings_ini);
        start(profile);
        icons = std::make_unique<gps::Icons>(dir.wfile("icons"));
        document = std::make_unique<Document>();
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        properties =
            std::make_unique<skinner::Properties>(document->settings().skin, skinner::get_screen_size(), work_area);
        properties->load_language(document->settings().get_language());
        form = std::make_unique<skinner::Form>(nullptr, properties.get(), L"FormMain", nullptr);
        dashboard = std::make_unique<PanelDashBoard>(form.get(), L"panelDashBoard");
        plat::headless::add_script_command("tapmenu", [this](const std::vector<std::string>& args) {
            PanelTool* tool = args.size() == 1 ? slot(args[0]) : nullptr;
            if (!tool) return false;
            plat::headless::tap(screen_point(form.get(), tool->menu_button()));
            return true;
        });
        plat::headless::add_script_command("tapbutton", [this](const std::vector<std::string>& args) {
            PanelTool* tool = args.size() == 2 ? slot(args[0]) : nullptr;
            Gadget* g = tool ? tool->shell().get_gadget() : nullptr;
            skinner::Control* c = g ? g->find_child(std::wstring(args[1].begin(), args[1].end())) : nullptr;
            if (!c) return false;
            plat::headless::tap(screen_point(form.get(), *c));
            return true;
        });
    }
    void TearDown() override {
        dashboard.reset();
        form.reset();
        document.reset();
        icons.reset();
        HeadlessFormTest::TearDown();
    }

    PanelTool* slot(const std::string& name) {
        if (name == "ToolUp") return &dashboard->tool_up();
        if (name == "ToolDownLeft") return &dashboard->tool_down_left();
        if (name == "ToolDownRight") return &dashboard->tool_down_right();
        return nullptr;
    }
    // The name of the gadget a slot shows, or "" for none.
    static std::wstring shown(PanelTool& tool) {
        Gadget* g = tool.shell().get_gadget();
        return g ? g->get_name() : std::wstring();
    }
    // The captions of the pop-up menu open now.
    static std::vector<std::wstring> tracked_captions() {
        std::vector<std::wstring> out;
        const plat::Menu menu = plat::tracked_menu();
        for (int i = 0; i < plat::menu_item_count(menu); ++i) {
            plat::MenuEntry e;
            if (plat::get_menu_entry(menu, i, e)) out.push_back(e.text);
        }
        return out;
    }

    std::unique_ptr<gps::Icons> icons;
    std::unique_ptr<Document> document;
    std::unique_ptr<skinner::Form> form;
    std::unique_ptr<PanelDashBoard> dashboard;
};

}  // namespace wrtest
