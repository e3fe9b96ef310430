// The window table: handles, classes, procedures, state, z-order,
// activation, focus, capture and paint state.
#include <algorithm>
#include <cstdio>

#include "platform/core/core_internal.h"
#include "platform/core/device.h"

namespace plat {
namespace detail {

// Slot 0 holds an empty entry, so a handle whose low 16 bits are zero never names a window. STATIC
// is registered before any caller can look for it.
Core& core() {
    // Deliberately leaked: windows may be asked about from late destructors
    // of plug-ins and statics.
    static Core* c = [] {
        Core* k = new Core;
        k->slots.emplace_back();  // index 0 is never a window
        k->generations.push_back(0);
        WindowClass st;
        st.name = L"STATIC";
        k->classes[st.name] = st;
        return k;
    }();
    return *c;
}

WindowRec* lookup(Window w) {
    // A handle is the slot index in its low 16 bits and the slot's generation in its high 16, and
    // the full compare rejects a stale handle. Example: 0x00030005 names slot 5 only while that
    // slot holds generation 3.
    uint32_t index = w.value & 0xFFFFu;
    Core& c = core();
    if (index == 0 || index >= c.slots.size()) return nullptr;
    WindowRec* r = c.slots[index].get();
    return (r && r->handle == w.value) ? r : nullptr;
}

void note_ui_thread() {
    Core& c = core();
    if (!c.ui_thread_set) {
        c.ui_thread = std::this_thread::get_id();
        c.ui_thread_set = true;
    }
}

void mark_screen_dirty() { core().screen_dirty = true; }

}  // namespace detail

using detail::Core;
using detail::core;
using detail::lookup;
using detail::WindowRec;

namespace {

// Puts the z-order back in shape: higher levels first, the relative order
// kept within a level. A window's level is at least its owner's, so an owned
// window is never below its owner's band.
int effective_level(Window w) {
    // Walks the owner chain for at most 1000 steps, keeping the highest level seen. Example: a
    // level-0 window owned by a level-2 window sorts as level 2.
    int level = 0;
    int guard = 0;
    for (WindowRec* r = lookup(w); r && guard < 1000; r = lookup(r->owner), ++guard)
        level = std::max(level, r->level());
    return level;
}

void normalise_z() {
    Core& c = core();
    std::stable_sort(c.z.begin(), c.z.end(),
                     [](Window a, Window b) { return effective_level(a) > effective_level(b); });
}

bool owns(Window owner_w, Window w) {
    int guard = 0;
    // True when owner_w appears anywhere in w's owner chain, either directly or through other
    // owners.
    for (WindowRec* r = lookup(w); r && guard < 1000; r = lookup(r->owner), ++guard)
        if (r->owner == owner_w) return true;
    return false;
}

bool can_activate(WindowRec* r) { return r && r->visible && r->enabled && r->activatable() && !r->destroying; }

// The window to activate when w goes away or is hidden: its owner if it can
// be activated, else the topmost window that can.
Window successor_of(Window w) {
    Core& c = core();
    WindowRec* r = lookup(w);
    if (r && can_activate(lookup(r->owner))) return r->owner;
    for (Window z : c.z)
        if (z != w && can_activate(lookup(z))) return z;
    return Window{};
}

void deactivate(Window w) {
    Core& c = core();
    if (c.active != w) return;
    Window next = successor_of(w);
    // With a successor, set_foreground_window sends w its WA_INACTIVE and moves the focus. With
    // none, nothing is active afterwards and the focus is dropped.
    if (next) {
        set_foreground_window(next);
    } else {
        c.active = Window{};
        send_message(w, WM_ACTIVATE, WA_INACTIVE, 0);
        if (c.focus) set_focus(Window{});
    }
}

void resize_surface(WindowRec* r, int old_w, int old_h) {
    int w = r->rect.width(), h = r->rect.height();
    if (w == old_w && h == old_h) return;
    // The update rectangle is clipped to the new client area even when no pixels exist.
    r->update = intersect(r->update, Rect{0, 0, w, h});
    // A surface never asked for stays unallocated; it is made at its new size.
    if (r->pixels.empty()) return;
    std::vector<uint32_t> px(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)),
                             WindowRec::kBlankPixel);
    // The overlapping top-left part is kept and the rest is blank. Example: going from 100x50 to
    // 80x60 copies 50 rows of 80 pixels and leaves rows 50 to 59 blank.
    int cw = std::min(w, old_w), ch = std::min(h, old_h);
    for (int y = 0; y < ch; ++y)
        std::copy_n(r->pixels.begin() + static_cast<long>(y) * old_w, cw, px.begin() + static_cast<long>(y) * w);
    r->pixels.swap(px);
}

}  // namespace

bool register_class(const WindowClass& cls) {
    if (cls.name.empty()) return false;
    Core& c = core();
    // Returns true even then, so a caller cannot tell a duplicate from a first registration.
    c.classes.emplace(cls.name, cls);  // a second registration keeps the first
    return true;
}

bool is_class_registered(const std::wstring& name) { return core().classes.count(name) != 0; }

Window create_window(const WindowDesc& d) {
    detail::note_ui_thread();
    Core& c = core();
    auto cls = c.classes.find(d.class_name);
    if (cls == c.classes.end()) return Window{};
    // A non-null owner must be a live window.
    if (d.owner && !lookup(d.owner)) return Window{};

    uint32_t index;
    // Slots are appended until there are 0x10000 of them, so every index fits in 16 bits. Only
    // after that are freed slots reused, in the order they were freed.
    if (c.slots.size() < 0x10000u) {
        index = static_cast<uint32_t>(c.slots.size());
        c.slots.emplace_back();
        c.generations.push_back(0);
    } else if (!c.free_slots.empty()) {
        index = c.free_slots.front();
        c.free_slots.pop_front();
    } else {
        std::fprintf(stderr, "plat: window table full\n");
        return Window{};
    }
    uint16_t gen = static_cast<uint16_t>(c.generations[index] + 1);
    // Example: generation 0xFFFF wraps to 1, so a live handle never carries generation 0.
    if (gen == 0) gen = 1;
    c.generations[index] = gen;

    auto rec = std::make_unique<WindowRec>();
    WindowRec* r = rec.get();
    r->handle = index | (static_cast<uint32_t>(gen) << 16);
    r->class_name = d.class_name;
    r->class_style = cls->second.style;
    r->proc = cls->second.proc ? cls->second.proc : def_window_proc;
    r->title = d.title;
    r->style = d.style;
    r->ex_style = d.ex_style;
    r->owner = d.owner;
    r->enabled = (d.style & WS_DISABLED) == 0;
    Rect wa = work_area();
    int x = d.x == CW_USEDEFAULT ? wa.left : d.x;
    // d.x alone decides whether the position defaults to the work area's top-left corner, and
    // d.width alone decides whether the size defaults to the work area's size; d.y and d.height
    // are then not read.
    int y = d.x == CW_USEDEFAULT ? wa.top : d.y;
    int w = d.width == CW_USEDEFAULT ? wa.width() : std::max(d.width, 0);
    int h = d.width == CW_USEDEFAULT ? wa.height() : std::max(d.height, 0);
    r->rect = make_rect(x, y, w, h);
    c.slots[index] = std::move(rec);
    Window win{r->handle};
    {
        // The set of live handles is changed only while c.mutex is held, unlike the rest of the
        // table.
        std::lock_guard<std::mutex> lock(c.mutex);
        c.live.insert(win.value);
    }
    // The new window starts at the very top, and normalise_z then moves it below any windows of a
    // higher level.
    c.z.insert(c.z.begin(), win);
    normalise_z();

    // An answer of -1 to WM_CREATE destroys the window and fails the creation. Each later step
    // checks lookup again, because the procedure may destroy the window while handling any
    // message.
    if (send_message(win, WM_CREATE, 0, reinterpret_cast<LParam>(d.create_param)) == -1) {
        destroy_window(win);
        return Window{};
    }
    if (!lookup(win)) return Window{};
    send_message(win, WM_SIZE, SIZE_RESTORED, make_lparam(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
    send_message(win, WM_MOVE, 0, make_lparam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    // Going through show_window means a visible new window is also brought to the top, and
    // activated when it can be.
    if ((d.style & WS_VISIBLE) && lookup(win)) show_window(win, SW_SHOW);
    return lookup(win) ? win : Window{};
}

bool destroy_window(Window w) {
    Core& c = core();
    WindowRec* r = lookup(w);
    // The destroying flag makes a second call during this destruction, for example from a
    // WM_DESTROY handler, return false instead of recursing.
    if (!r || r->destroying) return false;
    r->destroying = true;
    // Owned windows go first, topmost first.
    for (Window o : owned_windows(w)) destroy_window(o);
    // Capture, activation and focus are moved off w before WM_DESTROY, and then forced empty if w
    // still holds them. The same clearing follows WM_DESTROY, because its handler may point them
    // at w again.
    if (c.capture == w) release_capture();
    if (c.active == w) deactivate(w);
    if (c.focus == w) set_focus(Window{});
    if (c.focus == w) c.focus = Window{};
    if (c.active == w) c.active = Window{};
    send_message(w, WM_DESTROY, 0, 0);
    if (c.capture == w) c.capture = Window{};
    if (c.focus == w) c.focus = Window{};
    if (c.active == w) c.active = Window{};
    // Timers and queued messages for w are dropped, so nothing addressed to the old handle is
    // delivered later.
    detail::kill_window_timers(w);
    detail::purge_window_messages(w);
    if (c.last_down_window == w) c.last_down_valid = false;
    c.z.erase(std::remove(c.z.begin(), c.z.end(), w), c.z.end());
    if (r->visible) detail::mark_screen_dirty();
    uint32_t index = w.value & 0xFFFFu;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.live.erase(w.value);
    }
    // The slot is emptied but its generation stays recorded, so the next window in this slot gets
    // a different handle and the old handle keeps failing lookup.
    c.slots[index].reset();
    c.free_slots.push_back(index);
    return true;
}

bool is_window(Window w) { return lookup(w) != nullptr; }

WindowProc window_proc(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->proc : nullptr;
}

WindowProc set_window_proc(Window w, WindowProc proc) {
    WindowRec* r = lookup(w);
    if (!r) return nullptr;
    WindowProc old = r->proc;
    // A null procedure installs def_window_proc; the previous procedure is returned in both cases.
    r->proc = proc ? proc : def_window_proc;
    return old;
}

LResult call_window_proc(WindowProc proc, Window w, uint32_t message, WParam wp, LParam lp) {
    if (!proc) return def_window_proc(w, message, wp, lp);
    return proc(w, message, wp, lp);
}

LResult def_window_proc(Window w, uint32_t message, WParam, LParam) {
    switch (message) {
        case WM_CLOSE: destroy_window(w); return 0;
        // WM_ERASEBKGND answers 1, reporting the background as erased. WM_PAINT runs begin_paint
        // and end_paint so the update rectangle is emptied and the same paint is not retrieved
        // again.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PaintInfo p;
            if (begin_paint(w, p)) end_paint(w, p);
            return 0;
        }
        default: return 0;
    }
}

void* user_data(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->user_data : nullptr;
}

void* set_user_data(Window w, void* data) {
    WindowRec* r = lookup(w);
    if (!r) return nullptr;
    void* old = r->user_data;
    r->user_data = data;
    return old;
}

bool set_prop(Window w, const std::string& name, void* value) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    r->props[name] = value;
    return true;
}

void* get_prop(Window w, const std::string& name) {
    WindowRec* r = lookup(w);
    if (!r) return nullptr;
    auto it = r->props.find(name);
    return it == r->props.end() ? nullptr : it->second;
}

void* remove_prop(Window w, const std::string& name) {
    WindowRec* r = lookup(w);
    if (!r) return nullptr;
    auto it = r->props.find(name);
    if (it == r->props.end()) return nullptr;
    void* v = it->second;
    r->props.erase(it);
    return v;
}

bool show_window(Window w, int cmd) {
    Core& c = core();
    WindowRec* r = lookup(w);
    if (!r) return false;
    // Every path returns the visibility the window had before the call.
    bool was = r->visible;
    if (cmd == SW_HIDE) {
        if (!was) return false;
        r->visible = false;
        send_message(w, WM_SHOWWINDOW, 0, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window, in which case there is nothing
        // left to clean up.
        if (!lookup(w)) return true;
        if (c.capture == w) release_capture();
        if (c.active == w) deactivate(w);
        if (c.focus == w) set_focus(Window{});
        detail::mark_screen_dirty();
        return true;
    }
    if (!was) {
        r->visible = true;
        // Any cmd other than SW_HIDE shows the window and marks its whole client area for
        // painting.
        r->update = Rect{0, 0, r->rect.width(), r->rect.height()};
        send_message(w, WM_SHOWWINDOW, 1, 0);
        r = lookup(w);
        if (!r || !r->visible) return was;
        bring_window_to_top(w);
        detail::mark_screen_dirty();
    }
    // SW_SHOWNA shows without activating. Any other show command also activates a window that was
    // already visible but not active.
    if (cmd != SW_SHOWNA && can_activate(r) && c.active != w) set_foreground_window(w);
    return was;
}

bool is_visible(Window w) {
    WindowRec* r = lookup(w);
    return r && r->visible;
}

bool enable_window(Window w, bool enable) {
    Core& c = core();
    WindowRec* r = lookup(w);
    if (!r) return false;
    bool was_disabled = !r->enabled;
    // Returns whether the window was disabled before the call. An unchanged state sends no
    // WM_ENABLE. Disabling releases capture and focus but leaves activation as it is.
    if (r->enabled == enable) return was_disabled;
    r->enabled = enable;
    if (!enable) {
        if (c.capture == w) release_capture();
        if (c.focus == w) set_focus(Window{});
    }
    send_message(w, WM_ENABLE, enable ? 1 : 0, 0);
    return was_disabled;
}

bool is_enabled(Window w) {
    WindowRec* r = lookup(w);
    return r && r->enabled;
}

bool move_window(Window w, const Rect& screen_rect, bool repaint) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    int old_w = r->rect.width(), old_h = r->rect.height();
    // A negative width or height is clamped to zero. Example: left 10 with width -5 gives right
    // 10.
    Rect nr{screen_rect.left, screen_rect.top, screen_rect.left + std::max(screen_rect.width(), 0),
            screen_rect.top + std::max(screen_rect.height(), 0)};
    bool moved = nr.left != r->rect.left || nr.top != r->rect.top;
    r->rect = nr;
    resize_surface(r, old_w, old_h);
    if (repaint) r->update = Rect{0, 0, nr.width(), nr.height()};
    if (r->visible) detail::mark_screen_dirty();
    // WM_MOVE is sent only when the top-left corner changed. WM_SIZE is sent on every call, even
    // when the size stayed the same.
    if (moved) send_message(w, WM_MOVE, 0, make_lparam(static_cast<uint32_t>(nr.left), static_cast<uint32_t>(nr.top)));
    if (lookup(w))
        send_message(w, WM_SIZE, SIZE_RESTORED,
                     make_lparam(static_cast<uint32_t>(nr.width()), static_cast<uint32_t>(nr.height())));
    return true;
}

Rect window_rect(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->rect : Rect{};
}

Rect client_rect(Window w) {
    WindowRec* r = lookup(w);
    return r ? Rect{0, 0, r->rect.width(), r->rect.height()} : Rect{};
}

Point client_to_screen(Window w, Point p) {
    WindowRec* r = lookup(w);
    return r ? Point{p.x + r->rect.left, p.y + r->rect.top} : p;
}

Point screen_to_client(Window w, Point p) {
    WindowRec* r = lookup(w);
    return r ? Point{p.x - r->rect.left, p.y - r->rect.top} : p;
}

Window owner(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->owner : Window{};
}

bool set_owner(Window w, Window new_owner) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    // Refuses an owner that would make a cycle. Example: when A owns B, set_owner(A, B) fails
    // because owns(A, B) holds. A null new owner is accepted.
    if (new_owner && (!lookup(new_owner) || new_owner == w || owns(w, new_owner))) return false;
    r->owner = new_owner;
    normalise_z();
    detail::mark_screen_dirty();
    return true;
}

std::vector<Window> owned_windows(Window w) {
    std::vector<Window> out;
    for (Window z : core().z) {
        WindowRec* r = lookup(z);
        // Lists only direct owned windows, topmost first. A null w yields an empty list, not the
        // unowned windows.
        if (r && r->owner == w && w) out.push_back(z);
    }
    return out;
}

bool set_window_text(Window w, const std::wstring& text) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    r->title = text;
    return true;
}

std::wstring window_text(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->title : std::wstring();
}

std::wstring class_name(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->class_name : std::wstring();
}

uint32_t window_style(Window w) {
    WindowRec* r = lookup(w);
    // The visible and disabled bits come from the live state, not from the style given at
    // creation.
    return r ? (r->style & ~(WS_VISIBLE | WS_DISABLED)) | (r->visible ? WS_VISIBLE : 0) | (r->enabled ? 0 : WS_DISABLED)
             : 0;
}

uint32_t window_ex_style(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->ex_style : 0;
}

std::vector<Window> windows_in_z_order() { return core().z; }

void enum_windows(const std::function<bool(Window)>& callback) {
    // Iterates over a copy so the callback may create or destroy windows; a window destroyed
    // before its turn is skipped.
    std::vector<Window> snapshot = core().z;
    for (Window w : snapshot)
        if (lookup(w) && !callback(w)) break;
}

Window find_window(const std::wstring& cls, const std::wstring& title) {
    for (Window w : core().z) {
        WindowRec* r = lookup(w);
        if (!r || r->destroying) continue;
        // An empty class or title matches anything. Windows being destroyed are skipped.
        if ((cls.empty() || r->class_name == cls) && (title.empty() || r->title == title)) return w;
    }
    return Window{};
}

Window window_from_point(Point screen) {
    for (Window w : core().z) {
        WindowRec* r = lookup(w);
        // Returns the topmost visible window whose rectangle contains the point; enabled state is
        // not checked here.
        if (r && r->visible && r->rect.contains(screen)) return w;
    }
    return Window{};
}

bool bring_window_to_top(Window w) {
    Core& c = core();
    if (!lookup(w)) return false;
    // The window and everything it owns move up as one block, owned windows
    // above it in their present order.
    std::vector<Window> block, rest;
    // Example: z = [X, O1, W, O2], with O1 and O2 owned by W at equal levels, becomes [O1, O2, W,
    // X].
    for (Window z : c.z) {
        if (z == w) continue;
        (owns(w, z) ? block : rest).push_back(z);
    }
    block.push_back(w);
    block.insert(block.end(), rest.begin(), rest.end());
    c.z.swap(block);
    normalise_z();
    detail::mark_screen_dirty();
    return true;
}

bool set_foreground_window(Window w) {
    Core& c = core();
    WindowRec* r = lookup(w);
    if (!can_activate(r)) return false;
    bring_window_to_top(w);
    Window old = c.active;
    if (old != w) {
        // active is set before the old window receives WA_INACTIVE, so its handler sees the new
        // state. If that handler moves activation elsewhere or destroys w, w gets no WA_ACTIVE.
        // Each message's lparam names the other window.
        c.active = w;
        if (lookup(old)) send_message(old, WM_ACTIVATE, WA_INACTIVE, to_lparam(w));
        if (c.active != w || !lookup(w)) return lookup(w) != nullptr;
        send_message(w, WM_ACTIVATE, WA_ACTIVE, to_lparam(old));
    }
    // The default handling of activation: the keyboard focus moves to the
    // window unless it already sits there.
    if (c.active == w && c.focus != w && lookup(w)) set_focus(w);
    return true;
}

Window foreground_window() {
    Core& c = core();
    return lookup(c.active) ? c.active : Window{};
}

Window set_focus(Window w) {
    Core& c = core();
    Window old = lookup(c.focus) ? c.focus : Window{};
    if (w) {
        WindowRec* r = lookup(w);
        // A hidden, disabled or dying window cannot take the focus and gets a null result.
        if (!r || !r->visible || !r->enabled || r->destroying) return Window{};
        if (old == w) return old;
        if (r->activatable() && c.active != w) {
            // Focusing a window activates it; activation moves the focus.
            set_foreground_window(w);
            return old;
        }
    } else if (!old) {
        return Window{};
    }
    // The focus changes before WM_KILLFOCUS is sent. WM_SETFOCUS is sent only if the old window's
    // handler left the focus on w.
    c.focus = w;
    if (old) send_message(old, WM_KILLFOCUS, to_wparam(w), 0);
    if (w && c.focus == w && lookup(w)) send_message(w, WM_SETFOCUS, to_wparam(old), 0);
    return old;
}

Window get_focus() {
    Core& c = core();
    return lookup(c.focus) ? c.focus : Window{};
}

Window set_capture(Window w) {
    Core& c = core();
    Window old = lookup(c.capture) ? c.capture : Window{};
    // A stale target leaves capture unchanged. Only the window losing capture receives
    // WM_CAPTURECHANGED, with the new capture window in the lparam.
    if (!lookup(w)) return old;
    if (old == w) return old;
    c.capture = w;
    if (old) send_message(old, WM_CAPTURECHANGED, 0, to_lparam(w));
    return old;
}

bool release_capture() {
    Core& c = core();
    Window old = c.capture;
    c.capture = Window{};
    // No message is sent when nothing held capture; the result is true either way.
    if (lookup(old)) send_message(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

Window get_capture() {
    Core& c = core();
    return lookup(c.capture) ? c.capture : Window{};
}

bool invalidate_rect(Window w, const Rect* rc) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    Rect client{0, 0, r->rect.width(), r->rect.height()};
    Rect add = rc ? intersect(*rc, client) : client;
    // Invalidations merge into their bounding box. Example: 0,0-10,10 and 50,50-60,60 leave
    // 0,0-60,60.
    r->update = unite(r->update, add);
    return true;
}

bool validate_rect(Window w, const Rect* rc) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    // One rectangle per window: validating a part that covers the whole
    // update rectangle clears it; a partial validation keeps the bounding box.
    if (!rc) {
        r->update = Rect{};
    } else {
        Rect u = r->update;
        if (rc->left <= u.left && rc->top <= u.top && rc->right >= u.right && rc->bottom >= u.bottom)
            r->update = Rect{};
    }
    return true;
}

bool get_update_rect(Window w, Rect& out) {
    WindowRec* r = lookup(w);
    if (!r || r->update.empty()) {
        out = Rect{};
        return false;
    }
    out = r->update;
    return true;
}

bool update_window(Window w) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    // WM_PAINT is sent straight to the procedure rather than queued, and only for a visible window
    // with something to paint. The result is true for any live window.
    if (r->visible && !r->update.empty()) send_message(w, WM_PAINT, 0, 0);
    return true;
}

bool begin_paint(Window w, PaintInfo& out) {
    WindowRec* r = lookup(w);
    if (!r) return false;
    out.surface = r->surface();
    out.update = r->update;
    // The update rectangle is emptied when painting begins, so an invalidation made during
    // painting survives until the next WM_PAINT.
    r->update = Rect{};
    return true;
}

void end_paint(Window w, const PaintInfo&) {
    WindowRec* r = lookup(w);
    if (r && r->visible) detail::mark_screen_dirty();
}

PixelBuffer window_surface(Window w) {
    WindowRec* r = lookup(w);
    return r ? r->surface() : PixelBuffer{};
}

void surface_changed(Window w) {
    WindowRec* r = lookup(w);
    if (r && r->visible) detail::mark_screen_dirty();
}

// --- Screen composition ---

void compose_screen_row(int y, uint32_t* row, int width) {
    if (!row || width <= 0) return;
    std::fill_n(row, width, SCREEN_BACKGROUND);
    const std::vector<Window>& z = core().z;
    // Windows are drawn from the bottom up, so where they overlap, the topmost window's pixels end
    // up on the row.
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        WindowRec* r = lookup(*it);
        if (!r || !r->visible) continue;
        Rect vis = intersect(r->rect, Rect{0, y, width, y + 1});
        if (vis.empty()) continue;
        if (r->pixels.empty()) {
            // Never drawn into: the surface it would get is white.
            std::fill_n(row + vis.left, vis.width(), WindowRec::kBlankPixel);
            continue;
        }
        // Example: for a window at left 10, top 5, 100 wide, row 7 starting at column 10 begins at
        // pixel 2 * 100 + 0 of its surface.
        const uint32_t* src =
            r->pixels.data() + static_cast<long>(y - r->rect.top) * r->rect.width() + (vis.left - r->rect.left);
        std::copy_n(src, vis.width(), row + vis.left);
    }
}

void compose_screen(const PixelBuffer& screen) {
    if (screen.empty()) return;
    for (int y = 0; y < screen.height; ++y) compose_screen_row(y, screen.row(y), screen.width);
}

bool take_screen_dirty() {
    Core& c = core();
    // Reading clears the flag, so each batch of changes is reported only once.
    bool d = c.screen_dirty;
    c.screen_dirty = false;
    return d;
}

}  // namespace plat
