// The GPS receiver form on the staged default skin, at every device
// profile: the drop-down of each combo box opens against its own field,
// under it (or, without room there, over it), as wide as the field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gps/controls/scanner_form.h"
#include "platform/backend/headless.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/form_harness.h"

using gps::controls::FormGPSScanner;

namespace {

class ScannerSkinTest : public wrtest::HeadlessFormTest {};

TEST_F(ScannerSkinTest, EachDropDownOpensAgainstItsComboBox) {
    const std::filesystem::path stage = WR_STAGE_DIR;
    dir.use_as_environment();
    ::setenv("WAYRUNE_GPS_PORTS", "/dev/ttyS0:/dev/ttyUSB0:/dev/rfcomm0", 1);
    for (const char* profile : {"pocketpc:240x320@96", "pocketpc:480x640@192", "pocketpc:240x240@96",
                                "pocketpc:320x240@96", "smartphone:176x220@96"}) {
        SCOPED_TRACE(profile);
        start(profile);
        skinner::Point origin, work_area;
        skinner::get_work_area(origin, work_area, false);
        skinner::Properties skin((stage / "skins" / "Default.skin").wstring(), skinner::get_screen_size(), work_area);
        for (const bool port : {true, false}) {
            FormGPSScanner form(nullptr, nullptr, &skin, L"GPSSettings");
            skinner::ControlComboBox* combo = port ? static_cast<skinner::ControlComboBox*>(&form.port_combo())
                                                   : static_cast<skinner::ControlComboBox*>(&form.rate_combo());
            const std::wstring name = combo->get_name();
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            plat::Rect field, dropdown;
            run_modal(&form, "probe drop\nwait 50\nprobe look\nkey esc\nwait 50\nclose\n",
                      {{"drop",
                        [&] {
                            // The drop button: the right end of the field.
                            const skinner::Point size = combo->get_size();
                            plat::headless::tap(screen_point(&form, *combo, skinner::Point{size.x - 4, size.y / 2}));
                        }},
                       {"look", [&] {
                            const plat::Point o{form.get_window_origin().x, form.get_window_origin().y};
                            const skinner::Point p = combo->get_position(), s = combo->get_size();
                            field = plat::make_rect(o.x + p.x, o.y + p.y, s.x, s.y);
                            ASSERT_NE(combo->get_dropdown_form(), nullptr) << "the drop-down is open";
                            dropdown = plat::window_rect(combo->get_dropdown_form()->get_window());
                        }}});
            EXPECT_EQ(dropdown.left, field.left);
            EXPECT_EQ(dropdown.width(), field.width());
            EXPECT_TRUE(dropdown.top == field.bottom || dropdown.bottom == field.top)
                << "field " << field.top << ".." << field.bottom << ", drop-down " << dropdown.top << ".."
                << dropdown.bottom;
            EXPECT_GT(dropdown.height(), 0);
        }
        TearDown();
    }
    ::unsetenv("WAYRUNE_GPS_PORTS");
}

}  // namespace
