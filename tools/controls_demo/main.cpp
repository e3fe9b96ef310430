// controls_demo [--script FILE] [--device PROFILE] [--time "YYYY-MM-DD hh:mm:ss"]
//
// Shows the gallery form of the control set (progress, list, combo box, edit,
// arrow, clock, and a button that asks a yes/no question on the message form)
// from a built-in skin, runs a headless script, and prints every event the
// controls report as "t=<ms> <event> <sender> <args>". Script commands beyond
// the backend's: "angle DEGREES" turns the arrow, "items N" fills the list.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/shell/shell.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/button.h"
#include "skinner/controls/combo.h"
#include "skinner/controls/edit.h"
#include "skinner/core/form.h"
#include "skinner/controls/lists.h"
#include "skinner/controls/message_form.h"
#include "skinner/controls/progress.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "skinner/skinfile/skin_source.h"
#include "tools/arg_parser.h"

using namespace skinner;

namespace {

// Skin source that write_skin parses and compiles at run time. The control names in FormGallery
// (prgValue, btnAsk, lstItems, cmbPort, edtName, arwNeedle, watch) must match the names Gallery
// passes to its member controls. The combo box refers to the ComboDrop form and the Combo kinds by
// name. The picture names must match the seven PNG files that write_skin writes beside
// gallery.skin.
const char* const kSkin = R"(skin "Gallery" devices "PS"
variant 240 320
picture face
picture track
picture fill
picture needle
picture hhand
picture mhand
picture shand
font "12 0 0 0 Tahoma"

form FormGallery
  Size point 240 268
  StartPosition int 1
  auto btnAsk Auto.Button
  control prgValue
    Position point 10 8
    Size point 150 16
    Background picture face 0 0 2 2 6 6 8 8 stretch
    Progress picture fill 0 0 1 1 3 3 4 4 stretch
    Track picture track 0 0 1 1 3 3 4 4 stretch
    TrackSize int 8
  end
  control btnAsk
    Position point 170 4
    Size point 60 24
    Text string Ask
    Normal picture face 0 0 2 2 6 6 8 8 stretch
    Normal font 0
  end
  control lstItems
    Position point 10 32
    Size point 150 100
    ScrollWidth int 12
    KindScroll string ScrollV
    ItemHeight int 20
    Indent int 4
    ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
    ItemNormal font 0
    ItemSelection picture fill 0 0 1 1 3 3 4 4 stretch
    ItemSelection font 0
    ItemSelection color 255 255 255 0
  end
  control cmbPort
    Position point 10 140
    Size point 150 22
    Background picture face 0 0 2 2 6 6 8 8 stretch
    ButtonKind string ComboButton
    EditKind string ComboText
    ListKind string ComboList
    DropdownForm string ComboDrop
    DropdownSize point 0 80
    ButtonWidth int 20
  end
  control edtName
    Position point 10 170
    Size point 150 22
    Text string Wayrune
    Normal picture face 0 0 2 2 6 6 8 8 stretch
    Selection picture fill 0 0 1 1 3 3 4 4 stretch
    SelectionFocused color 255 255 255 0
    BorderMin point 3 3
  end
  control arwNeedle
    Position point 10 200
    Size point 60 60
    Background picture face 0 0 2 2 6 6 8 8 stretch
    Arrow picture needle 0 0 2 12 2 12 4 24 stretch
    ArrowPlacement point 30 30
  end
  control watch
    Position point 90 200
    Size point 60 60
    Background picture face 0 0 2 2 6 6 8 8 stretch
    HourArrow picture hhand 0 0 2 12 2 12 4 14 stretch
    MinuteArrow picture mhand 0 0 1 18 1 18 2 20 stretch
    SecondArrow picture shand 0 0 1 18 1 18 2 20 stretch
  end
end

form ComboDrop
  Size point 150 80
end

form MessageYesNo
  Size point 200 120
  StartPosition int 1
  auto btnYes Auto.Button
  auto btnNo Auto.Button
  control MenuMain
  end
  control btnCaption
    Position point 0 0
    Size point 200 20
    Normal font 0
  end
  control frmText
    Position point 0 24
    Size point 200 40
  end
  control btnYes
    Position point 10 80
    Size point 80 30
    Text string Yes
    Normal picture face 0 0 2 2 6 6 8 8 stretch
    Normal font 0
  end
  control btnNo
    Position point 110 80
    Size point 80 30
    Text string No
    Normal picture face 0 0 2 2 6 6 8 8 stretch
    Normal font 0
  end
end

kind ScrollV
  Vertical int 1
  MinButtonSize int 12
  MaxButtonSize int 12
  KindMin string ScrollPart
  KindMax string ScrollPart
  KindSpace string ScrollSpace
  KindTrack string ScrollPart
end
kind ScrollPart
  Normal picture track 0 0 1 1 3 3 4 4 stretch
end
kind ScrollSpace
  Normal picture face 0 0 2 2 6 6 8 8 stretch
end
kind ComboButton
  Normal picture track 0 0 1 1 3 3 4 4 stretch
end
kind ComboText
  Normal font 0
end
kind ComboList
  Position point 0 0
  Size point 150 80
  ItemHeight int 20
  ItemNormal picture face 0 0 2 2 6 6 8 8 stretch
  ItemNormal font 0
  ItemSelection picture fill 0 0 1 1 3 3 4 4 stretch
  ItemSelection font 0
end
)";

// Tick count taken in main just before the gallery is built, so event times count from form
// creation. Until main sets it, it stays 0 and print shows the raw tick count.
uint32_t g_t0 = 0;

// Prints one event line, prefixed with the milliseconds elapsed since g_t0, and flushes it at once
// so each line appears as soon as the event happens.
void print(const std::string& line) {
    std::cout << "t=" << (plat::tick_count() - g_t0) << " " << line << "\n" << std::flush;
}

// A null sender prints as "-" so every event line keeps the same number of fields.
std::string name_of(Control* c) { return c ? liba::to_narrow(c->get_name()) : std::string("-"); }

// Writes a solid-colour PNG of w by h pixels. The row stride equals the width, so the pixels are
// packed with no padding.
bool write_picture(const std::filesystem::path& path, int w, int h, uint32_t colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h), colour);
    return plat::write_png(path.string(), plat::PixelBuffer{pixels.data(), w, h, w});
}

// Parses kSkin, compiles it into dir/gallery.skin, then writes the pictures it names. A parse
// failure reports the first error, or "bad skin" when the parser gave none; warnings are ignored.
bool write_skin(const std::filesystem::path& dir, std::string& error) {
    SkinSource source;
    std::vector<std::string> errors, warnings;
    if (!parse_skin_source(kSkin, source, errors, warnings)) {
        error = errors.empty() ? "bad skin" : errors[0];
        return false;
    }
    std::string bytes;
    if (!compile_skin(source, bytes, error)) return false;
    std::ofstream(dir / "gallery.skin", std::ios::binary) << bytes;
    // One entry per picture line of kSkin; each name becomes "<name>.png" in the same folder.
    const struct {
        const char* name;
        int w, h;
        uint32_t colour;
    } pictures[] = {{"face", 8, 8, plat::rgb(220, 220, 210)}, {"track", 4, 4, plat::rgb(60, 60, 160)},
                    {"fill", 4, 4, plat::rgb(80, 160, 80)},   {"needle", 4, 24, plat::rgb(200, 0, 0)},
                    {"hhand", 4, 14, plat::rgb(0, 0, 200)},   {"mhand", 2, 20, plat::rgb(0, 150, 0)},
                    {"shand", 2, 20, plat::rgb(200, 0, 0)}};
    // Stops at the first picture that cannot be written and names that file in the error.
    for (const auto& p : pictures)
        if (!write_picture(dir / (std::string(p.name) + ".png"), p.w, p.h, p.colour)) {
            error = std::string("cannot write ") + p.name + ".png";
            return false;
        }
    return true;
}

// The gallery form, built from the FormGallery section. Each member control binds to its section
// by name, and each event override prints one line through print.
class Gallery : public Form {
public:
    // The members are built after the Form base, in declaration order. The list then gets 20 rows
    // and the combo six ports. update_text follows set_selected_index(0) so the combo's text shows
    // COM1, and the progress bar starts at a quarter.
    explicit Gallery(Properties* p)
        : Form(nullptr, p, L"FormGallery", nullptr), progress(this, L"prgValue", kModeNormal),
          list(this, L"lstItems", kModeNormal), combo(this, L"cmbPort", kModeNormal),
          edit(this, L"edtName", kModeNormal), arrow(this, L"arwNeedle", kModeNormal),
          watch(this, L"watch", kModeNormal) {
        set_items(20);
        combo.items = {L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6"};
        combo.set_selected_index(0);
        combo.update_text();
        progress.set_value(0.25);
    }

    // Replaces every row with "Item 0" to "Item n-1", so n=0 empties the list. refresh is called
    // after the change. The constructor uses it, and so does the "items" script command.
    void set_items(int n) {
        list.items.clear();
        for (int i = 0; i < n; ++i) list.items.push_back(L"Item " + std::to_wstring(i));
        list.refresh();
    }

    // For btnAsk, the message form runs modally inside the gallery's own modal loop. The click
    // handler waits until the form returns an answer, which is then printed.
    void on_click(Control* sender, const ClickInfo& info) override {
        print("on_click " + name_of(sender) + " " + std::to_string(info.point.x) + "," + std::to_string(info.point.y) +
              " dbl=" + (info.double_click ? "1" : "0"));
        if (sender && sender->get_name() == L"btnAsk") {
            FormMessage message(this, get_properties(), L"Question", L"Delete the mark?", L"MessageYesNo");
            print("answer '" + liba::to_narrow(run_message_form(&message)) + "'");
        }
    }
    // Keeps only the first four characters of std::to_string. For example, 0.5 gives "0.500000",
    // printed as "0.50". The value is then applied to the bar.
    void on_progress(Control* sender, double v) override {
        print("on_progress " + name_of(sender) + " " + std::to_string(v).substr(0, 4));
        progress.set_value(v);
    }
    void on_pressed_changed(Control* sender) override {
        // The parts of the scroll bars are buttons without names: their
        // pressed looks are not news.
        if (sender && !sender->get_name().empty()) print("on_pressed_changed " + name_of(sender));
    }
    // Only the list's vertical bar is reported; scrolls from any other sender print nothing.
    void on_scroll(Control* sender) override {
        if (sender == &list.get_vertical_bar())
            print("on_scroll lstItems.vertical position=" + std::to_string(list.get_vertical_bar().get_position()));
    }
    // The list adds its selected row and the combo its selected index; any other sender prints
    // only its name.
    void on_changed(Control* sender) override {
        std::string extra;
        if (sender == &list) extra = " row=" + std::to_string(list.get_selected_row());
        if (sender == &combo) extra = " index=" + std::to_string(combo.get_selected_index());
        print("on_changed " + name_of(sender) + extra);
    }
    // Always prints the edit's text and its selection, from selection start to caret, whatever the
    // sender is.
    void on_text_changed(Control* sender) override {
        print("on_text_changed " + name_of(sender) + " text='" + liba::to_narrow(edit.get_text()) +
              "' sel=" + std::to_string(edit.get_selection_start()) + ".." + std::to_string(edit.get_caret()));
    }
    void on_cell_click(Control* sender, const CellEvent& c) override {
        print("on_cell_click " + name_of(sender) + " col=" + std::to_string(c.column) +
              " row=" + std::to_string(c.row));
    }
    void on_cell_context(Control* sender, const CellEvent& c) override {
        print("on_cell_context " + name_of(sender) + " col=" + std::to_string(c.column) + " row=" +
              std::to_string(c.row) + " ptr=" + std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
    }
    void on_dropdown_closed(Control* sender) override { print("on_dropdown_closed " + name_of(sender)); }

    // Declared after the methods but initialised in this order by the constructor; the handlers
    // and the script commands reach them directly.
    ControlProgress progress;
    ControlListStringSelectionStrategySingleRow list;
    ControlComboBoxStringReadonly combo;
    ControlEdit edit;
    ControlArrow arrow;
    ControlWatch watch;
};

// Accepts only when the whole string is consumed. For example, "45" passes, while "45x" fails
// because parsing stops at the x. An empty string is rejected.
bool parse_whole_double(const std::string& s, double& out) {
    const char* end = s.data() + s.size();
    return !s.empty() && liba::parse_double_narrow(out, s.data(), end) == end;
}

bool parse_whole_int(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    return !s.empty() && liba::parse_int_narrow(out, s.data(), end) == end;
}

int usage() {
    std::cerr << "usage: controls_demo [--script FILE] [--device PROFILE] [--time \"YYYY-MM-DD hh:mm:ss\"]\n";
    return 64;
}

}  // namespace

// Order matters: the device profile is set before the backend starts, the skin is on disk before
// Properties reads it, and the virtual time is set after the backend starts.
int main(int argc, char** argv) {
    std::string script, device, time;
    if (!wrtool::ArgParser().text("--script", script).text("--device", device).text("--time", time).parse(argc, argv))
        return usage();
    // Set before headless::start so the backend starts with the chosen profile.
    if (!device.empty()) {
        plat::DeviceProfile p;
        std::string error;
        if (!plat::parse_device_profile(device, p, &error)) {
            std::cerr << "controls_demo: bad --device: " << error << "\n";
            return 64;
        }
        plat::set_device_profile(p);
    }
    // mkdtemp replaces the XXXXXX in the buffer in place, so tmpl afterwards holds the path of the
    // folder it created.
    std::string tmpl = (std::filesystem::temp_directory_path() / "controls-demo-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::cerr << "controls_demo: cannot make a temporary folder\n";
        return 70;
    }
    const std::filesystem::path dir = tmpl;
    std::string error;
    // On failure the partly written folder is removed before exiting.
    if (!write_skin(dir, error)) {
        std::cerr << "controls_demo: " << error << "\n";
        std::filesystem::remove_all(dir);
        return 70;
    }
    plat::headless::start();
    plat::shell_start();
    if (!time.empty()) {
        plat::LocalTime t;
        if (!plat::parse_local_time(time, t) || !plat::set_virtual_local_time(t)) {
            std::cerr << "controls_demo: bad --time\n";
            return 64;
        }
    }
    // Taken after the platform and the time are set up, so the first event line reads close to
    // t=0.
    g_t0 = plat::tick_count();
    int status = 0;
    {
        // Only the work area's size is passed to Properties; origin is not used.
        Point origin, size;
        get_work_area(origin, size, false);
        // Properties and the gallery live in this block, so they are destroyed before the shell
        // and the backend stop.
        Properties properties(liba::to_wide((dir / "gallery.skin").string()), get_screen_size(), size);
        Gallery gallery(&properties);
        // Converts degrees to radians, so 90 becomes π/2. invalidate makes the arrow repaint at
        // the next draw. Returns false for a wrong argument count or a number that does not parse
        // whole.
        plat::headless::add_script_command("angle", [&gallery](const std::vector<std::string>& args) {
            double degrees = 0;
            if (args.size() != 1 || !parse_whole_double(args[0], degrees)) return false;
            gallery.arrow.set_angle(degrees * std::acos(-1.0) / 180.0);
            gallery.arrow.invalidate();
            return true;
        });
        // Rejects negative counts; 0 is allowed and empties the list.
        plat::headless::add_script_command("items", [&gallery](const std::vector<std::string>& args) {
            int n = 0;
            if (args.size() != 1 || !parse_whole_int(args[0], n) || n < 0) return false;
            gallery.set_items(n);
            return true;
        });
        // Printed before any script command runs, so the form's placement is the first line of
        // output.
        const Point o = gallery.get_window_origin();
        print("form FormGallery at " + std::to_string(o.x) + "," + std::to_string(o.y));
        // A script that fails to load sets status 65, and the form is never shown.
        if (!script.empty() && !plat::headless::load_script_file(script, &error)) {
            std::cerr << "controls_demo: " << error << "\n";
            status = 65;
        } else {
            // Runs until the form closes. Afterwards, each script error is printed and the exit
            // status becomes the backend's script-error code.
            Form::do_modal(&gallery);
            for (const auto& e : plat::headless::script_errors()) {
                std::cerr << "controls_demo: " << e << "\n";
                status = plat::headless::QUIT_SCRIPT_ERROR;
            }
        }
    }
    // Stops the services in the reverse order of their start.
    plat::shell_stop();
    plat::headless::stop();
    // The error_code overload keeps a failed cleanup from throwing; the exit status is already
    // decided.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
