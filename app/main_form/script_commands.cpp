/*
 * Registers the program's own headless script commands, each a plain function that takes the main
 * form and the command's words and returns false to signal a script error. The waiting commands
 * run through pump_real_time, which serves the UI thread's ready messages and moves the virtual
 * clock on with follow_real_time in every round, sleeping about 10 ms between rounds until a
 * condition holds or a deadline passes. The constructor gives each command a copy of one shared
 * pointer to the form, and the destructor clears what that pointer points at, so a command run
 * later finds null and succeeds without doing anything.
 */
#include "app/main_form/script_commands.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/track.h"
#include "app/main_form/form_main.h"
#include "gps/controls/state_controls.h"
#include "base/text.h"
#include "platform/backend/headless.h"
#include "platform/core/queue.h"

namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// Moves the program's clock on by the real time passed since last (headless:
// the clock is virtual and would otherwise stand still while real input is
// served, so nothing measured on it, such as the recording's flush interval,
// would ever come due).
void follow_real_time(Clock::time_point& last) {
    // Only whole milliseconds are passed on, and last moves by exactly that amount, so the
    // remainder carries over: after 25.7 ms the clock gets 25 and the 0.7 counts toward the next
    // call.
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
    if (ms <= 0) return;
    plat::headless::real_time_passed(static_cast<uint64_t>(ms));
    last += std::chrono::milliseconds(ms);
}

// Runs what the UI thread has to do, in real time, until done() or the time
// is up; true when done() came first. The program's clock follows real time
// meanwhile.
template <class Done>
bool pump_real_time(double seconds, Done done) {
    // The deadline is fixed once, from the call, so 1.5 seconds gives 1500 ms however long each
    // round takes.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    Clock::time_point last = Clock::now();
    for (;;) {
        follow_real_time(last);
        plat::pump_ready_messages();
        // The condition is checked after the messages ran, so a state those messages bring about
        // ends the wait at once, and it wins over a deadline reached in the same round.
        if (done()) return true;
        if (Clock::now() >= end) return false;
        ::poll(nullptr, 0, 10);
    }
}

// A missing argument keeps the fallback and counts as valid; a given one must parse whole as a
// number strictly between 0 and 3600, so "2.5" passes while "2s", "0" and "-1" fail.
bool seconds_argument(const Args& args, size_t index, double fallback, double& out) {
    out = fallback;
    if (args.size() <= index) return true;
    char* end = nullptr;
    out = std::strtod(args[index].c_str(), &end);
    return end != args[index].c_str() && *end == '\0' && out > 0 && out < 3600;
}

// Takes exactly one word, widened, and hands it to the form as a command id.
bool run_command(FormMain& form, const Args& a) {
    if (a.size() != 1) return false;
    form.on_command(liba::to_wide(a[0]));
    return true;
}

// A timeout makes pump_real_time return false, which turns into a script error; a close request
// ends the wait as a success.
bool wait_fixes(FormMain& form, const Args& a) {
    double seconds = 0;
    if (a.empty() || a.size() > 2 || !seconds_argument(a, 1, 30.0, seconds)) return false;
    // strtol is not checked for trailing text, so "3x" reads as 3, while "x" reads as 0 and is
    // rejected.
    const long wanted = std::strtol(a[0].c_str(), nullptr, 10);
    if (wanted <= 0) return false;
    // Counted from now, so fixes heard before (say, before the track was
    // resumed) do not count however slowly the program started.
    const long start = form.fixes();
    return pump_real_time(seconds, [&] { return form.fixes() - start >= wanted || form.close_requested(); });
}

// The quiet period starts over whenever the fix count changes, with a fixed 60 s limit: with S = 2
// and fixes at 0 s and 1.5 s, it returns true at 3.5 s. A close request does not end this wait.
bool wait_quiet(FormMain& form, const Args& a) {
    double quiet = 0;
    if (a.size() != 1 || !seconds_argument(a, 0, 1.0, quiet)) return false;
    long seen = form.fixes();
    Clock::time_point last = Clock::now();
    return pump_real_time(60.0, [&] {
        if (form.fixes() != seen) {
            seen = form.fixes();
            last = Clock::now();
        }
        return Clock::now() - last >= std::chrono::milliseconds(static_cast<long long>(quiet * 1000));
    });
}

// Always succeeds, whether the program was asked to close or the time ran out.
bool serve(FormMain& form, const Args& a) {
    double seconds = 0;
    if (a.size() > 1 || !seconds_argument(a, 0, 60.0, seconds)) return false;
    pump_real_time(seconds, [&] { return form.close_requested(); });
    return true;
}

bool wait_visible(FormMain& form, const Args& a) {
    double seconds = 0;
    if (a.empty() || a.size() > 2 || !seconds_argument(a, 1, 30.0, seconds)) return false;
    const std::wstring name = liba::to_wide(a[0]);
    // The modal form is looked up again in every round, because the form running can change while
    // the wait goes on; with no modal form the control counts as not shown.
    return pump_real_time(seconds, [&] {
        skinner::Form* modal = skinner::Form::current_modal();
        skinner::Control* c = modal ? modal->find_child(name) : nullptr;
        return (c && c->is_visible()) || form.close_requested();
    });
}

// Fails without a modal form, with other than one word, or when the form has no child of that
// name.
bool tap_control(FormMain&, const Args& a) {
    skinner::Form* form = skinner::Form::current_modal();
    skinner::Control* c = a.size() == 1 && form ? form->find_child(liba::to_wide(a[0])) : nullptr;
    if (!c) return false;
    const skinner::Point o = form->get_window_origin(), p = c->get_position(), size = c->get_size();
    // The tap lands at the control's centre in window terms: origin (0,20), position (10,30) and
    // size (40,20) give (30,60).
    plat::headless::tap(plat::Point{o.x + p.x + size.x / 2, o.y + p.y + size.y / 2});
    return true;
}

bool zoom_in(FormMain& form, const Args& a) {
    // A missing count means 1; a word that is not a number reads as 0 and is rejected together
    // with counts above 20.
    const long times = a.empty() ? 1 : std::strtol(a[0].c_str(), nullptr, 10);
    if (a.size() > 1 || times < 1 || times > 20) return false;
    map::PanelMap& panel = form.panel_map();
    // Each step clicks the panel's own zoom-in button, so it zooms the same way a tap on that
    // button would.
    for (long i = 0; i < times; ++i) panel.on_click(&panel.zoom_in_button(), skinner::ClickInfo());
    return true;
}

bool print(FormMain& form, const Args& a) {
    if (!a.empty()) return false;
    Document& d = form.document();
    // The output is one line on stdout.
    std::printf("fixes %ld panel %s track %s logging %s background %s follow %s", form.fixes(),
                form.panel_map().is_visible() ? "map" : "dashboard",
                d.track() && !d.track()->has_no_points() ? "points" : "empty",
                d.settings().track_logging ? "on" : "off", d.track_background() ? "yes" : "no",
                d.settings().follow ? "on" : "off");
    // The plug-in's index and view appear only while a plug-in is current.
    if (map::PluginLibrary* p = form.current_plugin()) {
        const map::Transformation& t = p->transformation;
        std::printf(" plugin %d view %.6f %.6f %g", form.current_index(), t.longitude(), t.latitude(), t.scale());
    }
    // Records are counted at level 0 of the track's storage; with no track the count is 0.
    const gps::Track* storage = d.track() ? d.track()->storage() : nullptr;
    std::printf(" records %d marks %d destination %s", storage ? storage->count(0) : 0,
                d.get_marks() ? d.get_marks()->count() : 0, d.settings().get_direction() == gps::Mark() ? "no" : "yes");
    // The driver's state (-1: no driver), the state the map's GPS light
    // shows, and the satellites in view.
    int in_view = 0;
    if (const gps::Driver* driver = d.driver())
        for (const gps::Satellite& s : driver->get_satellites()) in_view += s.snr != -1;
    std::printf(" gps %d light %d satellites %d", d.driver() ? static_cast<int>(d.driver()->get_state()) : -1,
                form.panel_map().gps_state().get_state(), in_view);
    skinner::Form* modal = skinner::Form::current_modal();
    // The running form is named by its section, and only when it is not the main form itself.
    if (modal && modal != &form) std::printf(" form %s", liba::to_narrow(modal->get_section()).c_str());
    std::printf("\n");
    // Flushed, so whatever reads the output sees the line at once, even when stdout is a pipe.
    std::fflush(stdout);
    return true;
}

}  // namespace

ScriptCommands::ScriptCommands(FormMain& form) : form_(std::make_shared<FormMain*>(&form)) {
    const struct {
        const char* name;
        bool (*run)(FormMain&, const Args&);
    } commands[] = {{"command", run_command}, {"wait-fixes", wait_fixes},    {"wait-quiet", wait_quiet},
                    {"serve", serve},         {"tap-control", tap_control},  {"zoom-in", zoom_in},
                    {"print", print},         {"wait-visible", wait_visible}};
    for (const auto& c : commands)
        plat::headless::add_script_command(
            c.name, [held = form_, run = c.run](const Args& a) { return *held == nullptr || run(**held, a); });
}

ScriptCommands::~ScriptCommands() { *form_ = nullptr; }
