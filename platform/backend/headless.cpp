// The headless backend: virtual time, a script of timed input, screenshots.
#include "platform/backend/headless.h"

#include <cstdio>
#include <deque>
#include <map>

#include "platform/codec/png.h"
#include "platform/core/backend.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "util/lines.h"
#include "util/utf.h"
#include "util/whole_file.h"
#include "platform/core/window.h"

namespace plat::headless {
namespace {

// A scheduled script line. at is the virtual-clock time in ms when it runs, words[0] is the
// command, and line is the script line number used in error messages.
struct Step {
    uint64_t at = 0;
    std::vector<std::string> words;
    int line = 0;
};

// steps stays in time order. custom commands win over built-in ones of the same name. screen backs
// the buffer that screen() returns.
struct State {
    std::deque<Step> steps;
    std::map<std::string, ScriptCommand> custom;
    std::vector<std::string> errors;
    std::vector<uint32_t> screen;
};

State& state() {
    // The State is allocated once and never deleted, so it stays usable during static destruction.
    static State* s = new State;
    return *s;
}

class HeadlessBackend : public Backend {
public:
    bool pump() override;
    // Since steps is kept in time order, the front step is always the next one due.
    bool next_event_time(uint64_t& ms) override {
        State& s = state();
        if (s.steps.empty()) return false;
        ms = s.steps.front().at;
        return true;
    }
};

HeadlessBackend g_backend;

// Words are split on spaces, tabs and CR. A '#' that begins a word ends the line, while one inside
// a word is kept. A quoted word is taken as it is, with no escapes, and may be empty or hold
// spaces. Text right after a closing quote starts a new word, so "a"b gives a and b.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string* error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                if (error) *error = "unclosed quote";
                return false;
            }
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
        }
        words.push_back(w);
    }
    return true;
}

// Plain decimal with an optional '-' and no '+'. The 12-character cap keeps v far from overflow.
// Both bounds are inclusive, and "-0" gives 0.
bool parse_number(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty() || s.size() > 12) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
        if (s.size() == 1) return false;
    }
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Both coordinates must lie in the 16-bit signed range; words after the two are not checked here.
bool parse_point(const std::vector<std::string>& w, size_t at, Point& p) {
    long long x, y;
    if (w.size() < at + 2 || !parse_number(w[at], -32768, 32767, x) || !parse_number(w[at + 1], -32768, 32767, y))
        return false;
    p = Point{static_cast<int>(x), static_cast<int>(y)};
    return true;
}

// A key name: its virtual key and the character it makes.
bool parse_key(const std::string& name, int& vk, char32_t& ch) {
    // Lookups are tried in order: a named key, then f1..f12 with either case of f, then a single
    // letter or digit, then a raw number. Because of that order, "5" gives the digit's code 53
    // with character '5', not virtual key 5. "a" gives 'A' with character 'a', and "f" alone is
    // the letter f.
    static const std::map<std::string, std::pair<int, char32_t>> names = {
        {"enter", {VK_RETURN, U'\r'}},
        {"return", {VK_RETURN, U'\r'}},
        {"back", {VK_BACK, 8}},
        {"backspace", {VK_BACK, 8}},
        {"tab", {VK_TAB, 9}},
        {"esc", {VK_ESCAPE, 27}},
        {"escape", {VK_ESCAPE, 27}},
        {"space", {VK_SPACE, U' '}},
        {"left", {VK_LEFT, 0}},
        {"right", {VK_RIGHT, 0}},
        {"up", {VK_UP, 0}},
        {"down", {VK_DOWN, 0}},
        {"home", {VK_HOME, 0}},
        {"end", {VK_END, 0}},
        {"pgup", {VK_PRIOR, 0}},
        {"pgdn", {VK_NEXT, 0}},
        {"delete", {VK_DELETE, 0}},
        {"insert", {VK_INSERT, 0}},
        {"shift", {VK_SHIFT, 0}},
        {"ctrl", {VK_CONTROL, 0}},
        {"alt", {VK_MENU, 0}},
        {"apps", {VK_APPS, 0}},
    };
    auto it = names.find(name);
    if (it != names.end()) {
        vk = it->second.first;
        ch = it->second.second;
        return true;
    }
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'f' || name[0] == 'F')) {
        long long n;
        if (parse_number(name.substr(1), 1, 12, n)) {
            vk = VK_F1 + static_cast<int>(n) - 1;
            ch = 0;
            return true;
        }
    }
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') {
            vk = c - 'a' + 'A';
            ch = static_cast<char32_t>(c);
            return true;
        }
        if (c >= 'A' && c <= 'Z') {
            vk = c;
            ch = static_cast<char32_t>(c);
            return true;
        }
        if (c >= '0' && c <= '9') {
            vk = c;
            ch = static_cast<char32_t>(c);
            return true;
        }
    }
    long long n;
    if (parse_number(name, 1, 254, n)) {
        vk = static_cast<int>(n);
        ch = 0;
        return true;
    }
    return false;
}

// The length of time a step moves the script's clock on.
bool step_duration(const std::vector<std::string>& w, uint64_t& ms, std::string* error) {
    // Only wait and hold take time; every other step takes 0. w must hold at least one word.
    ms = 0;
    if (w[0] == "wait") {
        long long n;
        if (w.size() != 2 || !parse_number(w[1], 0, 24LL * 3600 * 1000, n)) {
            if (error) *error = "wait needs milliseconds (0..86400000)";
            return false;
        }
        ms = static_cast<uint64_t>(n);
    }
    if (w[0] == "hold") {
        // By default a hold lasts the device's hold time plus 100 ms. A fourth word overrides
        // that, from 0 to 600000 ms.
        long long n = device_profile().hold_ms + 100;
        if (w.size() == 4 && !parse_number(w[3], 0, 600000, n)) {
            if (error) *error = "hold X Y [MS]";
            return false;
        }
        ms = static_cast<uint64_t>(n);
    }
    return true;
}

// Dropping the remaining steps stops the script at once, and the quit code ends run() with a
// script error.
void fail(const std::string& why) {
    State& s = state();
    s.errors.push_back(why);
    std::fprintf(stderr, "plat: script: %s\n", why.c_str());
    s.steps.clear();
    post_quit_message(QUIT_SCRIPT_ERROR);
}

// The built-in commands, one function per kind; w[0] is the command's name.
// Each answers false with the reason in why.
bool unknown_command(const std::string& cmd, std::string& why) {
    why = "unknown command \"" + cmd + "\"";
    return false;
}

// tap, down, move, up, dbltap X Y; hold X Y [MS] (its release is scheduled by pump).
bool pointer_command(const std::vector<std::string>& w, std::string& why) {
    const std::string& cmd = w[0];
    Point p;
    // hold accepts 3 or 4 words and the others exactly 3. The MS word of hold is checked by
    // step_duration, not here.
    if (!parse_point(w, 1, p) || (cmd != "hold" && w.size() != 3) || w.size() > 4) {
        why = cmd + " needs X Y";
        return false;
    }
    if (cmd == "tap") tap(p);
    if (cmd == "dbltap") double_tap(p);
    if (cmd == "down" || cmd == "hold") press(p);
    if (cmd == "move") drag(p);
    if (cmd == "up") release(p);
    return true;
}

// key, keydown, keyup NAME [CHARACTER].
bool key_command(const std::vector<std::string>& w, std::string& why) {
    const std::string& cmd = w[0];
    int vk;
    char32_t ch;
    if (w.size() < 2 || w.size() > 3 || !parse_key(w[1], vk, ch)) {
        why = cmd + " needs a key name";
        return false;
    }
    if (w.size() == 3) {
        std::wstring c = util::wide_from_utf8(w[2]);
        // A CHARACTER that is not exactly one wide character gives character 0.
        ch = c.size() == 1 ? static_cast<char32_t>(c[0]) : 0;
    }
    // key sends down then up, keydown only down, and keyup only up.
    if (cmd != "keyup") inject_key_down(vk, ch);
    if (cmd != "keydown") inject_key_up(vk);
    return true;
}

// The words after the command, joined by single spaces.
std::string rest_of(const std::vector<std::string>& w) {
    std::string t;
    // Quoting is already gone and words are joined with single spaces, so text a  b types "a b",
    // while text "a  b" keeps both spaces.
    for (size_t i = 1; i < w.size(); ++i) t += (i > 1 ? " " : "") + w[i];
    return t;
}

bool text_command(const std::vector<std::string>& w, std::string& why) {
    const std::string t = rest_of(w);
    if (t.empty()) {
        why = "text needs a text";
        return false;
    }
    text(util::wide_from_utf8(t));
    return true;
}

bool softkey_command(const std::vector<std::string>& w, std::string& why) {
    long long n;
    if (w.size() != 2 || !parse_number(w[1], 1, 2, n)) {
        why = "softkey 1|2";
        return false;
    }
    soft_key(static_cast<int>(n));
    return true;
}

// back, rotate, close, window-close: no arguments.
bool device_command(const std::vector<std::string>& w, std::string& why) {
    // Extra words are reported as an unknown command, not as a usage error. close is the one name
    // left for the last branch.
    if (w.size() != 1) return unknown_command(w[0], why);
    if (w[0] == "back")
        back();
    else if (w[0] == "rotate")
        rotate();
    else if (w[0] == "window-close")
        desktop_close_request();
    else
        close_active();
    return true;
}

bool time_command(const std::vector<std::string>& w, std::string& why) {
    LocalTime t;
    // Joining the rest lets the date and time be given unquoted as two words.
    if (!parse_local_time(rest_of(w), t) || !set_virtual_local_time(t)) {
        why = "time \"YYYY-MM-DD hh:mm:ss[.mmm]\"";
        return false;
    }
    return true;
}

bool shot_command(const std::vector<std::string>& w, std::string& why) {
    if (w.size() != 2) {
        why = "shot FILE";
        return false;
    }
    std::string error;
    if (!shot(w[1], &error)) {
        why = error;
        return false;
    }
    return true;
}

bool quit_command(const std::vector<std::string>& w, std::string& why) {
    long long code = 0;
    // The default code is 0, and a given code must lie between -1000 and 1000.
    if (w.size() > 2 || (w.size() == 2 && !parse_number(w[1], -1000, 1000, code))) {
        why = "quit [CODE]";
        return false;
    }
    post_quit_message(static_cast<int>(code));
    return true;
}

using BuiltinCommand = bool (*)(const std::vector<std::string>& w, std::string& why);

const std::map<std::string, BuiltinCommand>& builtin_commands() {
    static const std::map<std::string, BuiltinCommand> table = {
        {"tap", pointer_command},   {"down", pointer_command},    {"move", pointer_command},
        {"up", pointer_command},    {"dbltap", pointer_command},  {"hold", pointer_command},
        {"key", key_command},       {"keydown", key_command},     {"keyup", key_command},
        {"text", text_command},     {"softkey", softkey_command}, {"back", device_command},
        {"rotate", device_command}, {"close", device_command},    {"window-close", device_command},
        {"time", time_command},     {"shot", shot_command},       {"quit", quit_command},
    };
    return table;
}

// Executes a command now: one a test added, or a built-in one.
bool execute(const std::vector<std::string>& w, std::string& why) {
    State& s = state();
    const std::string& cmd = w[0];
    auto custom = s.custom.find(cmd);
    if (custom != s.custom.end()) {
        if (!custom->second(std::vector<std::string>(w.begin() + 1, w.end()))) {
            why = cmd + " failed";
            return false;
        }
        return true;
    }
    if (cmd == "wait") return true;  // the time was taken into account when scheduling
    // This is the marker that load_script appends; reaching it ends the run with code 0.
    if (cmd == "\x01end") {
        post_quit_message(0);
        return true;
    }
    auto builtin = builtin_commands().find(cmd);
    if (builtin == builtin_commands().end()) return unknown_command(cmd, why);
    return builtin->second(w, why);
}

bool HeadlessBackend::pump() {
    State& s = state();
    // At most one step runs per call, and only once virtual time has reached it. False means no
    // step was due.
    if (s.steps.empty() || s.steps.front().at > now_ms()) return false;
    // The step is copied before pop_front destroys it.
    Step step = s.steps.front();
    s.steps.pop_front();
    std::string why;
    if (!execute(step.words, why)) {
        fail("line " + std::to_string(step.line) + ": " + why);
        // A failed step still counts as handled; fail has already cleared the queue.
        return true;
    }
    if (step.words[0] == "hold") {
        // The release comes after the hold time; steps after it are already
        // scheduled later than that.
        Step up;
        // The release time comes from the same step_duration rule that moved the script's clock
        // on.
        up.at = now_ms() + [&] {
            uint64_t ms = 0;
            step_duration(step.words, ms, nullptr);
            return ms;
        }();
        up.words = {"up", step.words[1], step.words[2]};
        up.line = step.line;
        auto pos = s.steps.begin();
        while (pos != s.steps.end() && pos->at < up.at) ++pos;
        s.steps.insert(pos, up);
    }
    return true;
}

}  // namespace

void start() {
    // The virtual clock is switched on before the backend is installed.
    use_virtual_clock(true);
    set_backend(&g_backend);
}

void stop() {
    // Only this backend is removed. Custom commands and recorded errors are kept.
    if (current_backend() == &g_backend) set_backend(nullptr);
    state().steps.clear();
}

bool running() { return current_backend() == &g_backend; }

// Appends the script after everything already scheduled. The cursor starts at the latest step's
// time, or now, and each wait or hold moves it on. Custom commands take no time, even ones named
// wait or hold. Wait steps are not stored. For example, at time 0 the lines tap 1 2, wait 500, key
// a give a tap at 0, a key at 500 and the end at 500. A parse error returns before anything is
// queued, so the queue is left unchanged.
bool load_script(const std::string& text_value, std::string* error) {
    State& s = state();
    uint64_t cursor = now_ms();
    for (const Step& st : s.steps) cursor = std::max(cursor, st.at);
    bool had_end = !s.steps.empty() && s.steps.back().words[0] == "\x01end";
    std::vector<Step> added;
    size_t at = 0;
    std::string line;
    int number = 0;
    while (util::next_line(text_value, at, line)) {
        ++number;
        Step st;
        std::string why;
        if (!split_words(line, st.words, &why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (st.words.empty()) continue;
        uint64_t ms = 0;
        if (!s.custom.count(st.words[0]) && !step_duration(st.words, ms, &why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        st.at = cursor;
        st.line = number;
        cursor += ms;
        if (st.words[0] != "wait") added.push_back(st);
    }
    // The old end marker is dropped so that only one end remains, the one after the new steps.
    if (had_end) s.steps.pop_back();
    for (Step& st : added) s.steps.push_back(std::move(st));
    // The end of the script (after its trailing wait) ends the run.
    Step end;
    end.at = cursor;
    end.words = {"\x01end"};
    end.line = number;
    s.steps.push_back(end);
    // The queue is woken so that a waiting get_message sees the new steps.
    wake_queue();
    return true;
}

bool load_script_file(const std::string& path, std::string* error) {
    std::string text;
    int failure = 0;
    if (!util::read_whole_file(path, text, 1u << 20, &failure)) {
        // Files over 1 MiB are reported as too large; any other read failure gives the cannot read
        // message.
        if (error) *error = (failure == EFBIG ? "script too large: " : "cannot read script ") + path;
        return false;
    }
    return load_script(text, error);
}

// Runs one line now instead of scheduling it. A built-in wait runs the queue for that much time. A
// built-in hold presses, runs the hold time, releases, then runs until idle. A custom command of
// the same name replaces either.
bool run_script_command(const std::string& line, std::string* error) {
    std::vector<std::string> words;
    std::string why;
    if (!split_words(line, words, &why)) {
        if (error) *error = why;
        return false;
    }
    if (words.empty()) return true;
    if (words[0] == "wait" && !state().custom.count("wait")) {
        uint64_t ms = 0;
        if (!step_duration(words, ms, &why)) {
            if (error) *error = why;
            return false;
        }
        run_for(ms);
        return true;
    }
    if (words[0] == "hold" && !state().custom.count("hold")) {
        uint64_t ms = 0;
        if (!step_duration(words, ms, &why) || !execute(words, why)) {
            if (error) *error = why;
            return false;
        }
        run_for(ms);
        Point p;
        // The point was already checked by execute, so this result is not looked at.
        parse_point(words, 1, p);
        release(p);
        run_until_idle();
        return true;
    }
    if (!execute(words, why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

bool split_script_line(const std::string& line, std::vector<std::string>& words, std::string* error) {
    return split_words(line, words, error);
}

void add_script_command(const std::string& name, ScriptCommand fn) { state().custom[name] = std::move(fn); }
bool script_pending() { return !state().steps.empty(); }
const std::vector<std::string>& script_errors() { return state().errors; }

// Down and up happen at the same point with no time between them.
void tap(Point p) {
    inject_pointer_down(p);
    inject_pointer_up(p);
}

void double_tap(Point p) {
    tap(p);
    tap(p);
}

void press(Point p) { inject_pointer_down(p); }
void drag(Point p) { inject_pointer_move(p); }
void release(Point p) { inject_pointer_up(p); }
void key(int vk, char32_t ch) {
    inject_key_down(vk, ch);
    inject_key_up(vk);
}
void text(const std::wstring& t) { inject_text(t); }
void soft_key(int index) { inject_soft_key(index); }
void back() { inject_back_key(); }
void rotate() { rotate_screen(); }

// Nothing is posted when there is no foreground window.
void close_active() {
    Window w = foreground_window();
    if (w) post_message(w, WM_CLOSE, 0, 0);
}

// The returned buffer points into State::screen and stays valid until the next screen() call
// reassigns it. The pixels are zeroed before composing, and the stride equals the width.
PixelBuffer screen() {
    State& s = state();
    const DeviceProfile& p = device_profile();
    s.screen.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
    PixelBuffer b{s.screen.data(), p.width, p.height, p.width};
    compose_screen(b);
    return b;
}

bool shot(const std::string& path, std::string* error) {
    // Composed a row at a time as the encoder asks: no copy of the screen.
    const DeviceProfile& p = device_profile();
    // The encoder supplies the scratch row, and the lambda hands the same pointer back once the
    // row is composed.
    auto row = [&p](int y, uint32_t* scratch) {
        compose_screen_row(y, scratch, p.width);
        return static_cast<const uint32_t*>(scratch);
    };
    if (!write_png_rows(path, p.width, p.height, row)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

int run() {
    Message m;
    while (get_message(m)) {
        translate_message(m);
        dispatch_message(m);
    }
    int code = static_cast<int>(m.wparam);
    // An idle quit counts as success; any other code is passed on.
    return code == QUIT_IDLE ? 0 : code;
}

// Returns false when a quit other than idle arrives. That quit is posted again so the caller's own
// loop also ends.
bool run_for(uint64_t ms) {
    uint64_t end = now_ms() + ms;
    // A hidden helper window whose timer marks the end, so the queue has a
    // deadline there and the time stops exactly at it.
    WindowDesc d;
    d.class_name = L"STATIC";
    d.x = -1;
    d.y = -1;
    d.width = 1;
    d.height = 1;
    Window marker = create_window(d);
    set_timer(marker, 1, static_cast<uint32_t>(ms));
    Message m;
    bool quit = false;
    for (;;) {
        if (!get_message(m)) {
            // An idle quit only ends the wait early; it is not reported as a quit.
            if (static_cast<int>(m.wparam) != QUIT_IDLE) {
                quit = true;
                post_quit_message(static_cast<int>(m.wparam));
            }
            break;
        }
        if (m.window == marker) {
            // Marker ticks before the deadline are ignored, and none of them is dispatched.
            if (now_ms() >= end) break;
            continue;
        }
        translate_message(m);
        dispatch_message(m);
    }
    destroy_window(marker);
    return !quit;
}

// Moving every pending step by the same amount as the clock keeps their timing, so no step becomes
// due just because real time passed.
void real_time_passed(uint64_t ms) {
    if (ms == 0 || !running()) return;
    advance_virtual_clock(ms);
    for (Step& step : state().steps) step.at += ms;
}

void run_until_idle() {
    // Each round first pumps the ready messages, then runs one due step. It stops when nothing was
    // ready, no step was due, or this backend is no longer current.
    while (pump_ready_messages() && running() && g_backend.pump()) {}
}

}  // namespace plat::headless
