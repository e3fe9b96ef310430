#pragma once
// Shared set-up of the form tests: the headless backend on a chosen device
// profile, test skins compiled from their text form, and a form that records
// what reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless.h"
#include "platform/core/device.h"
#include "platform/core/queue.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell.h"
#include "skinner/core/form.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "skinner/skinfile/skin_source.h"

namespace uitest {

inline std::filesystem::path temp_dir() {
    static std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wr-ui-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
    }();
    return dir;
}

// Compiles a skin text into a file; fails the test on errors.
inline std::wstring make_skin(const std::string& name, const std::string& text) {
    skinner::SkinSource source;
    std::vector<std::string> errors, warnings;
    EXPECT_TRUE(skinner::parse_skin_source(text, source, errors, warnings)) << (errors.empty() ? "" : errors[0]);
    std::string bytes, error;
    EXPECT_TRUE(skinner::compile_skin(source, bytes, error)) << error;
    const auto path = temp_dir() / (name + ".skin");
    std::ofstream(path, std::ios::binary) << bytes;
    return path.wstring();
}

inline void use_profile(const std::string& profile) {
    plat::DeviceProfile p;
    ASSERT_TRUE(plat::parse_device_profile(profile, p));
    plat::set_device_profile(p);
    skinner::reset_platform_cache();
}

class UiTest : public ::testing::Test {
protected:
    void start(const std::string& profile = "pocketpc:240x320@96,os=5") {
        use_profile(profile);
        plat::headless::start();
        // Nothing left over from an earlier test (a quit passed on by a loop).
        plat::Message m;
        while (plat::peek_message(m, plat::Window{}, 0, 0, plat::PM_REMOVE)) {
        }
        plat::shell_start();
        plat::set_message_box_auto(true);
        plat::clear_message_box_log();
    }
    void TearDown() override {
        plat::shell_stop();
        plat::headless::stop();
    }
    std::unique_ptr<skinner::Properties> load(const std::string& name, const std::string& text) {
        skinner::Point o, s;
        skinner::get_work_area(o, s, false);
        return std::make_unique<skinner::Properties>(make_skin(name, text), skinner::get_screen_size(), s);
    }
};

// Records the form-level operations as lines.
class RecForm : public skinner::Form {
public:
    using skinner::Form::Form;
    std::vector<std::string> log;
    bool allow_close = true;

    bool on_char(const std::wstring& t) override {
        log.push_back("char " + std::string(t.begin(), t.end()));
        return skinner::Form::on_char(t);
    }
    bool on_key_down(skinner::Key k) override {
        log.push_back("keydown " + std::to_string(k));
        return skinner::Form::on_key_down(k);
    }
    void on_command_line(const std::wstring& t) override { log.push_back("cmdline " + std::string(t.begin(), t.end())); }
    void on_command(const std::wstring& id) override { log.push_back("command " + std::string(id.begin(), id.end())); }
    void on_click(skinner::Control* c, const skinner::ClickInfo& i) override {
        const std::wstring n = c->get_name();
        log.push_back("click " + std::string(n.begin(), n.end()) + " " + std::to_string(i.point.x) + "," +
                      std::to_string(i.point.y));
    }
    bool can_close() override {
        log.push_back("can_close");
        return allow_close;
    }
};

}  // namespace uitest
