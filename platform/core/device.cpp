// The device profile: kind, screen, dpi, OS version and the work area.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/core_internal.h"
#include "platform/core/device.h"

namespace plat {
namespace {

// The profile plus an optional work area; while work_set is false, work_area() answers the whole
// screen.
struct DeviceState {
    DeviceProfile profile;
    Rect work;
    bool work_set = false;
};

DeviceState& device_state() {
    // Runs once on first use; a bad environment value keeps the default profile, because the
    // parser leaves out unchanged on failure. The state is never deleted.
    static DeviceState* s = [] {
        auto* d = new DeviceState;
        if (const char* env = std::getenv("WAYRUNE_DEVICE")) {
            std::string error;
            if (!parse_device_profile(env, d->profile, &error))
                std::fprintf(stderr, "plat: WAYRUNE_DEVICE ignored: %s\n", error.c_str());
        }
        return d;
    }();
    return *s;
}

struct NamedSize {
    const char* name;
    int w, h;
};
const NamedSize kNamedSizes[] = {
    {"qvga", 240, 320}, {"vga", 480, 640}, {"square", 240, 240}, {"landscape", 320, 240}, {"sp", 176, 220},
};

bool parse_int(const std::string& s, int& out) {
    // At most six digits, so v stays below 1000000 and cannot overflow; signs and spaces are
    // rejected.
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    out = v;
    return true;
}

// Returns false so callers can write "return fail(...)".
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool parse_device_profile(const std::string& text, DeviceProfile& out, std::string* error) {
    // Filled locally and copied to out only at the end, so any failure leaves out unchanged.
    DeviceProfile p;
    std::string rest = text;
    std::string kind = rest;
    // Without a colon the whole text is the kind and no size is given, keeping the kind's default
    // size.
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        kind = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    } else {
        rest.clear();
    }
    if (kind == "pocketpc" || kind == "ppc") {
        p.kind = DeviceKind::pocket_pc;
    } else if (kind == "smartphone" || kind == "sp") {
        // The smartphone default size is set here and is replaced if a size follows.
        p.kind = DeviceKind::smartphone;
        p.width = 176;
        p.height = 220;
    } else {
        return fail(error, "unknown device kind \"" + kind + "\" (pocketpc or smartphone)");
    }
    std::string options;
    // Options follow the first comma; size and dpi come before it.
    size_t comma = rest.find(',');
    if (comma != std::string::npos) {
        options = rest.substr(comma + 1);
        rest = rest.substr(0, comma);
    }
    bool dpi_given = false;
    if (!rest.empty()) {
        std::string size = rest;
        size_t at = rest.find('@');
        if (at != std::string::npos) {
            size = rest.substr(0, at);
            if (!parse_int(rest.substr(at + 1), p.dpi) || p.dpi < 48 || p.dpi > 480)
                return fail(error, "bad dpi in \"" + text + "\" (48..480)");
            dpi_given = true;
        }
        bool named = false;
        // Names are distinct, so at most one entry matches even without a break.
        for (const NamedSize& n : kNamedSizes) {
            if (size == n.name) {
                p.width = n.w;
                p.height = n.h;
                named = true;
            }
        }
        if (!named) {
            size_t x = size.find('x');
            // Split at the first 'x': "240x320" gives 240 and 320; an empty half fails parse_int.
            if (x == std::string::npos || !parse_int(size.substr(0, x), p.width) ||
                !parse_int(size.substr(x + 1), p.height))
                return fail(error, "bad screen size \"" + size + "\" (WIDTHxHEIGHT, e.g. 240x320)");
            if (p.width < 16 || p.height < 16 || p.width > 4096 || p.height > 4096)
                return fail(error, "screen size out of range in \"" + text + "\" (16..4096)");
        }
    }
    // Applies only without an explicit dpi and with both sides at least 480: "vga" gets 192,
    // "landscape" stays 96.
    if (!dpi_given && p.width >= 480 && p.height >= 480) p.dpi = 192;  // VGA handhelds
    while (!options.empty()) {
        size_t next = options.find(',');
        std::string opt = options.substr(0, next);
        options = next == std::string::npos ? std::string() : options.substr(next + 1);
        // rfind at position 0 is a prefix test.
        if (opt.rfind("os=", 0) == 0) {
            if (!parse_int(opt.substr(3), p.os_major) || p.os_major < 3 || p.os_major > 10)
                return fail(error, "bad OS version in \"" + text + "\" (os=3..10)");
        } else {
            return fail(error, "unknown device option \"" + opt + "\"");
        }
    }
    // Input distances scale with the dpi.
    p.double_click_distance = 4 * p.dpi / 96;
    p.hold_distance = 4 * p.dpi / 96;
    out = p;
    return true;
}

std::string format_device_profile(const DeviceProfile& p) {
    // Always writes every field, in the form parse_device_profile() accepts.
    return std::string(p.kind == DeviceKind::smartphone ? "smartphone" : "pocketpc") + ":" + std::to_string(p.width) +
           "x" + std::to_string(p.height) + "@" + std::to_string(p.dpi) + ",os=" + std::to_string(p.os_major);
}

const DeviceProfile& device_profile() { return device_state().profile; }

void set_device_profile(const DeviceProfile& p) {
    DeviceState& s = device_state();
    s.profile = p;
    // The old work area may not fit the new size, so it falls back to the whole screen.
    s.work_set = false;
    detail::mark_screen_dirty();
}

std::wstring platform_type() { return is_smartphone() ? L"SmartPhone" : L"PocketPC"; }
bool is_smartphone() { return device_state().profile.kind == DeviceKind::smartphone; }
int os_major_version() { return device_state().profile.os_major; }
int screen_dpi() { return device_state().profile.dpi; }
Rect screen_rect() { return Rect{0, 0, device_state().profile.width, device_state().profile.height}; }

Rect work_area() {
    DeviceState& s = device_state();
    return s.work_set ? s.work : screen_rect();
}

void set_work_area(const Rect& r) {
    DeviceState& s = device_state();
    // Clipped to the screen; an empty result leaves work_set false, so the whole screen is used.
    s.work = intersect(r, screen_rect());
    s.work_set = !s.work.empty();
}

void rotate_screen() {
    DeviceState& s = device_state();
    std::swap(s.profile.width, s.profile.height);
    s.work_set = false;
    detail::mark_screen_dirty();
    // Sent after the swap and the reset, so handlers that read screen_rect() or work_area() see
    // the new values.
    broadcast_message(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

}  // namespace plat
