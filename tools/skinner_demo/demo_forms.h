#pragma once
// The demo's forms: every listener call is printed as one line
// "t=<ms> <event> <sender> <args>".
#include <functional>
#include <string>

#include "skinner/controls/button.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"

namespace demo {

// Where the trace lines go.
void set_output(std::function<void(const std::string&)> out);
void print(const std::string& line);
// Times print relative to now (the virtual clock starts at an arbitrary reading).
void start_clock();
std::string narrow(const std::wstring& text);

// A form that prints what reaches it. Commands it knows:
//   mitExit / btnClose      close the form
//   mitDialog / btnOpen     run the dialog form (named by dialog_form) modally
//   mitTimer                start a 1-second timer that prints its ticks
class DemoForm : public skinner::Form {
public:
    DemoForm(skinner::Form* parent, skinner::Properties* properties, const std::wstring& name,
             const std::wstring& dialog_form, bool with_menu);
    ~DemoForm() override;

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_command(const std::wstring& id) override;
    void on_pressed_changed(skinner::Control* sender) override;
    void on_changed(skinner::Control* sender) override;
    void on_focus_request() override;
    void fill_menu(skinner::MenuItem& root) override;
    bool on_key_down(skinner::Key key) override;
    bool on_key_up(skinner::Key key) override;
    bool on_char(const std::wstring& text) override;
    void on_timer(int id) override;
    void on_command_line(const std::wstring& command_line) override;
    void on_activated() override;
    bool can_close() override;

    void set_focus_trace(bool on) { focus_trace_ = on; }
    // Closes the form after ms milliseconds.
    void quit_after(int ms);

private:
    void trace_focus();
    void open_dialog();

    std::wstring dialog_form_;
    skinner::ControlMenuMain* menu_main_ = nullptr;
    skinner::MenuMainSubMenu* menu_ = nullptr;
    skinner::ControlCheckBox* check_ = nullptr;
    int timer_ = 0;
    int quit_timer_ = 0;
    int ticks_ = 0;
    bool focus_trace_ = true;
    skinner::Control* last_focus_ = nullptr;
};

}  // namespace demo
