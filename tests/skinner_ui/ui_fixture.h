#pragma once
// Shared set-up of the form tests: the headless form harness on a chosen
// device profile, and a form that records what reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/msgbox.h"
#include "tests/support/form_harness.h"

namespace uitest {

// The headless form harness on a device profile, with message boxes that
// answer at once and an empty message-box log.
class UiTest : public wrtest::HeadlessFormTest {
protected:
    void start(const std::string& profile = "pocketpc:240x320@96,os=5") {
        wrtest::HeadlessFormTest::start(profile);
        plat::set_message_box_auto(true);
        plat::clear_message_box_log();
    }
    std::unique_ptr<skinner::Properties> load(const std::string& name, const std::string& text) {
        return load_skin(name, text);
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
    void on_command_line(const std::wstring& t) override {
        log.push_back("cmdline " + std::string(t.begin(), t.end()));
    }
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
