#pragma once
// The headless form harness: skinned forms on the headless backend and the
// shell, a temporary folder for the test's skin and pictures, and scripts of
// timed input with two extra commands:
//   tap NAME     taps the middle of the control of that name on the form
//                running modally now (tap X Y still taps a screen point);
//   probe NAME   calls the test's probe of that name at its time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/core/device.h"
#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "tests/support/skin_text.h"
#include "tests/support/temp_dir.h"

namespace wrtest {

using Probes = std::map<std::string, std::function<void()>>;

// Chooses the device profile ("pocketpc:240x320@96,os=5" and the like).
inline void use_device_profile(const std::string& profile) {
    plat::DeviceProfile p;
    ASSERT_TRUE(plat::parse_device_profile(profile, p)) << profile;
    plat::set_device_profile(p);
    skinner::reset_platform_cache();
}

class HeadlessFormTest : public ::testing::Test {
protected:
    // Starts the headless backend (on the device profile, when one is named)
    // and the shell, with nothing left in the queue from an earlier test.
    void start(const std::string& profile = std::string()) {
        if (!profile.empty()) use_device_profile(profile);
        plat::headless::start();
        plat::Message m;
        while (plat::peek_message(m, plat::Window{}, 0, 0, plat::PM_REMOVE)) {}
        plat::shell_start();
        started_ = true;
    }
    void TearDown() override {
        properties.reset();
        if (started_) {
            plat::shell_stop();
            plat::headless::stop();
        }
    }

    // Compiles the skin text into "<name>.skin" of the temporary folder and
    // opens it for the screen and its work area.
    std::unique_ptr<skinner::Properties> load_skin(const std::string& name, const std::string& text) {
        const std::wstring path = write_skin_text(dir / (name + ".skin"), text);
        skinner::Point origin, size;
        skinner::get_work_area(origin, size, false);
        return std::make_unique<skinner::Properties>(path, skinner::get_screen_size(), size);
    }
    // A picture of one colour in the temporary folder, for a picture of the skin.
    void write_picture(const std::string& file, int w, int h, uint32_t colour) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h), colour);
        ASSERT_TRUE(plat::write_png(dir.file(file), plat::PixelBuffer{pixels.data(), w, h, w}));
    }

    // The screen point at offset in a control of a form (its middle by default).
    static plat::Point screen_point(skinner::Form* form, skinner::Control& c, skinner::Point offset = {-1, -1}) {
        const skinner::Point o = form->get_window_origin(), p = c.get_position(), s = c.get_size();
        if (offset.x < 0) offset = skinner::Point{s.x / 2, s.y / 2};
        return plat::Point{o.x + p.x + offset.x, o.y + p.y + offset.y};
    }
    // Loads a script with the tap and probe commands.
    void load_script(const std::string& text, const Probes& probes = {}) {
        probes_ = probes;
        plat::headless::add_script_command("probe", [this](const std::vector<std::string>& args) {
            if (args.size() != 1 || !probes_.count(args[0])) return false;
            probes_.at(args[0])();
            return true;
        });
        plat::headless::add_script_command("tap", [](const std::vector<std::string>& args) {
            if (args.size() == 2) {
                char* end_x = nullptr;
                char* end_y = nullptr;
                const long x = std::strtol(args[0].c_str(), &end_x, 10), y = std::strtol(args[1].c_str(), &end_y, 10);
                if (args[0].empty() || args[1].empty() || *end_x != '\0' || *end_y != '\0') return false;
                plat::headless::tap(plat::Point{static_cast<int>(x), static_cast<int>(y)});
                return true;
            }
            skinner::Form* form = skinner::Form::current_modal();
            if (args.size() != 1 || !form) return false;
            skinner::Control* c = form->find_child(std::wstring(args[0].begin(), args[0].end()));
            if (!c) return false;
            plat::headless::tap(screen_point(form, *c));
            return true;
        });
        std::string error;
        ASSERT_TRUE(plat::headless::load_script(text, &error)) << error;
    }
    void expect_script_ran() { EXPECT_TRUE(plat::headless::script_errors().empty()); }
    // After a form closed before its script's end (a tap on its OK): runs
    // what is left and takes the quit the end posts, so that the next form
    // run with a script of its own is not ended by it.
    void finish_script() {
        plat::headless::run_for(100);
        plat::Message m;
        while (plat::peek_message(m, plat::Window{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {}
    }
    // Runs the form modally on a script, which should end with "close".
    void run_modal(skinner::Form* form, const std::string& script, const Probes& probes = {}) {
        load_script(script, probes);
        skinner::Form::do_modal(form);
        expect_script_ran();
    }

    TempDir dir{"wr-forms"};
    std::unique_ptr<skinner::Properties> properties;

private:
    Probes probes_;
    bool started_ = false;
};

}  // namespace wrtest
