/*
 * Implements the demo's tracing form: every listener call becomes one line stamped with the
 * milliseconds since start_clock and sent to a sink replaceable through set_output. DemoForm also
 * reacts to a few ids. It can close, run a nested DemoForm modally as a dialog, or start a
 * repeating timer. When asked, it builds its own main menu and submenu, plus a checkbox for
 * FormDemo, and deletes them in its destructor.
 */
#include "demo_forms.h"

#include "base/text.h"
#include "platform/core/clock.h"
#include "skinner/core/keys.h"
#include "skinner/core/container.h"

namespace demo {

namespace {
std::function<void(const std::string&)>& output() {
    // Allocated once and never deleted, so the sink object stays valid for every later call to
    // print.
    static auto* o = new std::function<void(const std::string&)>();
    return *o;
}
// A null control prints as "-" so trace lines keep the same field count.
std::string name_of(skinner::Control* c) { return c ? narrow(c->get_name()) : std::string("-"); }
std::string pt(skinner::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string key_name(skinner::Key k) {
    std::wstring s;
    skinner::write_key_name(s, k);
    return narrow(s);
}
}  // namespace

void set_output(std::function<void(const std::string&)> out) { output() = std::move(out); }

namespace {
uint32_t g_start_tick = 0;
}  // namespace

void start_clock() { g_start_tick = plat::tick_count(); }

void print(const std::string& line) {
    // The stamp is relative: with a start tick of 5000 and a tick count of 5250, the line reads
    // "t=250 ...".
    const std::string full = "t=" + std::to_string(plat::tick_count() - g_start_tick) + " " + line;
    // Until set_output installs a callable, lines are dropped.
    if (output()) output()(full);
}

std::string narrow(const std::wstring& text) { return liba::to_narrow(text); }

DemoForm::DemoForm(skinner::Form* parent, skinner::Properties* properties, const std::wstring& name,
                   const std::wstring& dialog_form, bool with_menu)
    : skinner::Form(parent, properties, name, nullptr), dialog_form_(dialog_form) {
    if (with_menu) {
        menu_main_ = new skinner::ControlMenuMain(this, L"menuMain", skinner::kModeNoSkin);
        menu_ = new skinner::MenuMainSubMenu(this, L"mitMenu", L"Menu", 1, skinner::kSmartphoneMenu);
    }
    // The checkbox is added only for FormDemo when the skin gives no chkOption, so on_changed
    // still has a box to report.
    if (properties && find_child(L"chkOption") == nullptr && name == L"FormDemo")
        check_ = new skinner::ControlCheckBox(this, L"chkOption", skinner::kModeNormal);
}

DemoForm::~DemoForm() {
    delete check_;
    delete menu_;
    delete menu_main_;
}

void DemoForm::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
    print("on_click " + name_of(sender) + " " + pt(info.point) + " dbl=" + (info.double_click ? "1" : "0"));
    // A null sender gives an empty name, which matches no button.
    const std::wstring n = sender ? sender->get_name() : L"";
    if (n == L"btnOpen")
        open_dialog();
    else if (n == L"btnOk" || n == L"btnCancel") {
        // Only a form with a parent, that is the dialog, closes on Ok or Cancel; the top form
        // ignores them.
        if (get_parent_form()) close();
    }
}

void DemoForm::on_command(const std::wstring& id) {
    print("on_command " + narrow(id));
    if (id == L"mitExit")
        close();
    else if (id == L"mitDialog")
        open_dialog();
    else if (id == L"mitTimer" && timer_ == 0)
        timer_ = set_timer(1.0);
}

void DemoForm::on_pressed_changed(skinner::Control* sender) { print("on_pressed_changed " + name_of(sender)); }

void DemoForm::on_changed(skinner::Control* sender) {
    auto* box = dynamic_cast<skinner::ControlCheckBox*>(sender);
    print("on_changed " + name_of(sender) + (box ? (box->is_checked() ? " checked=1" : " checked=0") : ""));
}

void DemoForm::on_focus_request() { trace_focus(); }

void DemoForm::fill_menu(skinner::MenuItem& root) {
    print("fill_menu " + narrow(root.id));
    // The ids mitDialog and mitTimer added below reach on_command when chosen.
    root.append(skinner::MenuItem(L"mitView", L"View"));
    skinner::MenuItem tracks(L"mitTracks", L"Tracks");
    tracks.separator_after = true;
    root.append(tracks);
    skinner::MenuItem settings(L"mitSettings", L"Settings");
    skinner::MenuItem units(L"mitUnits", L"Units");
    units.checked = true;
    settings.append(units);
    settings.append(skinner::MenuItem(L"mitDialog", L"Dialog"));
    settings.append(skinner::MenuItem(L"mitTimer", L"Timer"));
    root.append(settings);
    root.append(skinner::MenuItem(L"mitExit", L"Exit"));
}

bool DemoForm::on_key_down(skinner::Key key) {
    // The base form handles the key first, since it may move the focus; trace_focus then reports
    // any change.
    const bool handled = skinner::Form::on_key_down(key);
    print("on_key_down " + key_name(key) + (handled ? " handled" : ""));
    trace_focus();
    return handled;
}

bool DemoForm::on_key_up(skinner::Key key) {
    const bool handled = skinner::Form::on_key_up(key);
    print("on_key_up " + key_name(key) + (handled ? " handled" : ""));
    return handled;
}

bool DemoForm::on_char(const std::wstring& text) {
    const bool handled = skinner::Form::on_char(text);
    print("on_char '" + narrow(text) + "'");
    return handled;
}

// The timer takes seconds, so 1500 ms becomes 1.5.
void DemoForm::quit_after(int ms) { quit_timer_ = set_timer(ms / 1000.0); }

void DemoForm::on_timer(int id) {
    skinner::Form::on_timer(id);
    // The nonzero test keeps an event with id 0 from closing the form when no quit timer was set.
    // The timer is killed before closing so it cannot fire again.
    if (id == quit_timer_ && quit_timer_ != 0) {
        kill_timer(quit_timer_);
        quit_timer_ = 0;
        print("quit-after");
        close();
        return;
    }
    // ticks_ is pre-incremented, so the first tick prints "timer 1".
    if (id == timer_) print("timer " + std::to_string(++ticks_));
}

void DemoForm::on_command_line(const std::wstring& command_line) {
    print("on_command_line '" + narrow(command_line) + "'");
    if (command_line == L"close") {
        close();
        return;
    }
    // Any text other than "close" goes on to the base form.
    skinner::Form::on_command_line(command_line);
}

void DemoForm::on_activated() { print("on_activated " + narrow(get_section())); }

bool DemoForm::can_close() {
    print("can_close " + narrow(get_section()));
    return true;
}

void DemoForm::trace_focus() {
    if (!focus_trace_) return;
    skinner::Control* f = focused_child();
    // A line is printed only when the focused control differs from the last one reported.
    if (f == last_focus_) return;
    last_focus_ = f;
    print("focus " + name_of(f));
}

void DemoForm::open_dialog() {
    if (dialog_form_.empty()) return;
    print("dialog open " + narrow(dialog_form_));
    {
        // The dialog gets no dialog name of its own, so its btnOpen does nothing. The scope ends
        // its life before "dialog closed" is printed.
        DemoForm dialog(this, get_properties(), dialog_form_, L"", false);
        skinner::Form::do_modal(&dialog);
    }
    print("dialog closed " + narrow(dialog_form_));
}

}  // namespace demo
