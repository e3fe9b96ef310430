/*
 * Routes native window messages to handler objects and turns a form window's messages into calls
 * on its Form. A process-wide map keyed by window holds each window's earlier procedure and its
 * handlers: attaching the first handler installs window_proc, and detaching the last puts the
 * earlier procedure back. FormImpl is such a handler. Its constructors create or adopt a window
 * and attach to it, bind supplies the Form, and on_message tries window, key, pointer and program
 * messages in turn before refreshing the menu. Repaints go through a dirty rectangle that
 * invalidate_rect grows and paint consumes.
 */
#include "skinner/core/form_impl.h"

#include <algorithm>
#include <map>
#include <unistd.h>

#include "base/application.h"
#include "base/fatal.h"
#include "platform/core/clock.h"
#include "platform/shell/msgbox.h"
#include "platform/core/input.h"
#include "platform/core/queue.h"
#include "platform/shell/shell.h"
#include "skinner/core/canvas.h"
#include "skinner/core/form.h"
#include "skinner/core/form_menu.h"
#include "skinner/core/screen.h"
#include "skinner/core/settings_access.h"
#include "skinner/core/ui_support.h"

namespace skinner {

// ---------------------------------------------------------------- subclassing

namespace {

// One window's entry: the procedure that was installed before window_proc, which is restored when
// the last handler leaves, and the handlers, which window_proc walks back to front.
struct SubclassEntry {
    plat::WindowProc previous = nullptr;
    std::vector<ControlSubclass*> handlers;  // attach order
};

// Keyed by window. An entry exists exactly while its window has at least one handler, because
// attach creates it together with the first handler and detach erases it with the last.
std::map<plat::Window, SubclassEntry>& subclass_map() {
    static auto* m = new std::map<plat::Window, SubclassEntry>();  // leaked on purpose: used until exit
    return *m;
}

// Checked before each call during a walk, since an earlier handler may have detached h or erased
// the whole entry; a missing entry counts as detached.
bool still_attached(plat::Window w, ControlSubclass* h) {
    auto it = subclass_map().find(w);
    if (it == subclass_map().end()) return false;
    const auto& v = it->second.handlers;
    return std::find(v.begin(), v.end(), h) != v.end();
}

}  // namespace

// Unhooks itself so that window_proc does not reach this object after destruction.
ControlSubclass::~ControlSubclass() { detach(); }

// The default returns 0 and leaves pass_on set, so the message goes on to the other handlers and
// then the previous procedure.
plat::LResult ControlSubclass::on_message(uint32_t, plat::WParam, plat::LParam, bool&) { return 0; }

// An invalid window is ignored and leaves any current attachment in place. Attaching to a new
// window first detaches from the old one. The window procedure is replaced only for a window's
// first handler, so the saved procedure is the one from before any handler.
void ControlSubclass::attach(plat::Window window) {
    if (!plat::is_window(window)) return;
    detach();
    window_ = window;
    auto it = subclass_map().find(window);
    if (it == subclass_map().end()) {
        SubclassEntry e;
        e.previous = plat::set_window_proc(window, &ControlSubclass::window_proc);
        it = subclass_map().emplace(window, e).first;
    }
    // Appended last, so window_proc calls it first.
    it->second.handlers.push_back(this);
}

// Does nothing when unattached. When the last handler goes, the earlier procedure is put back only
// if the window still exists, and the entry is erased so that a later attach hooks the window
// afresh.
void ControlSubclass::detach() {
    if (!window_) return;
    auto it = subclass_map().find(window_);
    if (it != subclass_map().end()) {
        auto& v = it->second.handlers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (v.empty()) {
            if (plat::is_window(window_)) plat::set_window_proc(window_, it->second.previous);
            subclass_map().erase(it);
        }
    }
    // Cleared even when the window had no entry, so is_attached turns false.
    window_ = plat::Window{};
}

size_t ControlSubclass::map_size() { return subclass_map().size(); }

plat::LResult ControlSubclass::window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
    auto it = subclass_map().find(w);
    // A window with no entry gets 0 and no procedure runs.
    if (it == subclass_map().end()) return 0;
    // Handlers may attach or detach (a reload recreates button hooks) while
    // the list is walked: walk a copy and skip the ones gone meanwhile.
    const std::vector<ControlSubclass*> snapshot = it->second.handlers;
    // Copied now because a handler that detaches the last one erases the entry, previous procedure
    // included.
    const plat::WindowProc previous = it->second.previous;
    bool claimed = false;
    plat::LResult result = 0;
    // The loop does not stop at a claim. Example: A is attached, then B; B claims with 5 and A
    // claims with 7, so 7 is returned.
    for (auto h = snapshot.rbegin(); h != snapshot.rend(); ++h) {
        if (!still_attached(w, *h)) continue;
        bool pass_on = true;
        const plat::LResult r = (*h)->on_message(message, wp, lp, pass_on);
        if (!pass_on) {
            claimed = true;
            result = r;
        }
    }
    // On destroy, each handler still attached is detached after the walk. This restores the
    // earlier procedure and erases the entry before the message is passed on.
    if (message == plat::WM_DESTROY) {
        for (auto h = snapshot.rbegin(); h != snapshot.rend(); ++h)
            if (still_attached(w, *h)) (*h)->detach();
    }
    if (claimed) return result;
    // With no saved procedure the platform default runs.
    return plat::call_window_proc(previous ? previous : &plat::def_window_proc, w, message, wp, lp);
}

// ---------------------------------------------------------------- form window

namespace {
// The default stands until register_window_class or set_form_window_class replaces it.
std::wstring& window_class_name() {
    static auto* n = new std::wstring(L"SkinnerClass_Wayrune");  // leaked on purpose
    return *n;
}

// Splits a pointer message's lparam into a point.
Point point_of(plat::LParam lp) { return Point{plat::param_x(lp), plat::param_y(lp)}; }

// The fatal report shows its message in a message box of the UI thread,
// after the line on standard error that a terminal or a test reads.
void present_fatal(const std::wstring& where, const std::wstring& what) {
    // One raw write to descriptor 2, independent of stream buffering; the check only consumes the
    // return value.
    const std::string line = "Gluck: " + liba::to_narrow(what) + " @ " + liba::to_narrow(where) + "\n";
    if (::write(2, line.data(), line.size()) < 0) {
        // Nothing more can be done about a closed standard error.
    }
    plat::message_box(plat::Window{}, what, where);
}

// The application's name is taken only when it is longer than the bare prefix. This runs for every
// new window built by the first constructor, so registration and the fatal presenter are set again
// each time.
void register_window_class() {
    // The application object names the class once it knows its own name.
    if (os::Application* app = os::Application::instance())
        if (app->window_class_name().size() > std::wstring(L"SkinnerClass_").size())
            window_class_name() = app->window_class_name();
    liba::set_fatal_presenter(&present_fatal);
    plat::WindowClass cls;
    cls.name = window_class_name();
    cls.style = plat::CS_VREDRAW | plat::CS_HREDRAW | plat::CS_DBLCLKS;
    plat::register_class(cls);
}
}  // namespace

std::wstring form_window_class() { return window_class_name(); }
void set_form_window_class(const std::wstring& name) { window_class_name() = name; }

// Any non-zero value makes paint draw straight to the window instead of keeping a back buffer.
bool read_flicker_setting() { return read_program_setting(L"Flicker", 0) != 0; }

// A form with a parent gets a popup window owned by the parent's window. A top-level form gets a
// system menu, except on a Smartphone. Attaching last routes the new window's messages to
// on_message.
FormImpl::FormImpl(Form* parent, bool combo, bool visible)
    : menu_manager_(make_menu_manager()), flicker_(read_flicker_setting()), combo_(combo) {
    plat::shell_start();
    register_window_class();
    plat::WindowDesc d;
    d.class_name = window_class_name();
    d.title = L"Loading...";
    if (parent)
        d.style = plat::WS_POPUP;
    else
        d.style = is_smartphone() ? 0 : plat::WS_SYSMENU;
    if (visible) d.style |= plat::WS_VISIBLE;
    d.style |= 0x02000000u;  // clip children: no effect without child windows
    if (parent) d.owner = parent->get_window();
    const plat::Window w = plat::create_window(d);
    plat::update_window(w);
    attach(w);
}

// Adopts a window it did not create and registers no class. combo_ is forced true, so capture and
// closing follow the drop-down rules.
FormImpl::FormImpl(plat::Window existing)
    : menu_manager_(make_menu_manager()), flicker_(read_flicker_setting()), combo_(true) {
    attach(existing);
}

// Detaching first means the destruction messages no longer reach this object, and, if it was the
// only handler, they go to the restored procedure.
FormImpl::~FormImpl() {
    const plat::Window w = get_window();
    detach();
    plat::destroy_window(w);
}

// Grows the pending dirty rectangle to its union with (p, s), where size 0x0 means empty, and then
// invalidates that union. Example: dirty (10,10) size (20,20) plus (0,25) size (5,10) gives left
// 0, top 10, right 30, bottom 35, so origin (0,10) and size (30,25).
void FormImpl::invalidate_rect(Point p, Point s) {
    if (dirty_size_.x == 0 && dirty_size_.y == 0) {
        dirty_origin_ = p;
        dirty_size_ = s;
    } else {
        const int l = std::min(dirty_origin_.x, p.x), t = std::min(dirty_origin_.y, p.y);
        const int r = std::max(dirty_origin_.x + dirty_size_.x, p.x + s.x);
        const int b = std::max(dirty_origin_.y + dirty_size_.y, p.y + s.y);
        dirty_origin_ = Point{l, t};
        dirty_size_ = Point{r - l, b - t};
    }
    const plat::Rect r = plat::make_rect(dirty_origin_.x, dirty_origin_.y, dirty_size_.x, dirty_size_.y);
    plat::invalidate_rect(get_window(), &r);
}

// Marks everything dirty. Clearing surface_painted_ makes the next buffered paint fill and redraw
// the whole form; without a bound form the size is 0x0.
void FormImpl::reset_back_buffer() {
    dirty_origin_ = Point{0, 0};
    dirty_size_ = form_ ? form_->get_size() : Point{0, 0};
    surface_painted_ = false;
    plat::invalidate_rect(get_window(), nullptr);
    invalidate_rect(Point{0, 0}, dirty_size_);
}

void FormImpl::set_focus_if_activated() {
    ui_log(L"FormImpl::set_focus_if_activated\n");
    plat::set_focus(get_window());
}

// Capture is taken on the first button down of a normal form, never for a drop-down. last_release_
// (-1,-1) means no release has been seen since this press.
void FormImpl::press(Point p, int index, bool dbl) {
    if (!pressed_.any() && !combo_) plat::set_capture(get_window());
    last_release_ = Point{-1, -1};
    pressed_.press(index, dbl);
    if (combo_) {
        const plat::Point s = plat::client_to_screen(get_window(), plat::Point{p.x, p.y});
        const plat::Rect r = plat::window_rect(get_window());
        // The window rectangle's right and bottom edges are exclusive. A press outside it closes
        // the drop-down and is not delivered.
        if (s.x < r.left || s.y < r.top || s.x >= r.right || s.y >= r.bottom) {
            form_->close();
            return;
        }
    }
    send_pointer_down(*form_, index, p, dbl);
}

// Only normal forms remember the point, which is used when capture is lost, and give up capture
// once no other button is held. The up event goes out only if index was down.
void FormImpl::release(Point p, int index) {
    if (!combo_) {
        last_release_ = p;
        if (!pressed_.any_other_than(index)) plat::release_capture();
    }
    if (pressed_.release(index)) send_pointer_up(*form_, index, p, pressed_.double_click(index));
}

// A drop-down gives focus back to its parent form's window, or to none, and ends its modal loop
// without asking can_close. Other forms may veto; otherwise their loop is told to end, the owner
// comes forward and the window is hidden, not destroyed.
void FormImpl::handle_close() {
    ui_log(liba::to_wide(liba::long_to_text(static_cast<long>(plat::tick_count()))) + L" WM_CLOSE received\n");
    const plat::Window w = get_window();
    if (combo_) {
        Form* parent = form_->get_parent_form();
        plat::set_focus(parent ? parent->get_window() : plat::Window{});
        plat::post_message(w, WM_SKIN_END_MODAL, 0, 0);
        return;
    }
    if (!form_->can_close()) return;
    const plat::Window owner = plat::owner(w);
    plat::post_message(w, WM_SKIN_END_MODAL, 0, 0);
    if (owner) plat::set_foreground_window(owner);
    plat::show_window(w, plat::SW_HIDE);
}

// Without a bound form every message returns 0 with pass_on untouched. The handlers are tried in
// order, and the first that owns the message stops the chain.
plat::LResult FormImpl::on_message(uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on) {
    Form* f = form_;
    if (!f) return 0;
    plat::LResult result = 0;
    if (!window_message(f, message, wp, lp, pass_on, result) && !key_message(f, message, wp, lp) &&
        !pointer_message(f, message, wp, lp))
        program_message(f, message, wp, lp);
    // After anything but these, a form that is still there brings its menu up to date.
    if (message != plat::WM_CLOSE && message != plat::WM_ERASEBKGND && message != plat::WM_SETFOCUS &&
        message != plat::WM_IME_COMPOSITION && Form::is_live(f) && f->get_menu_main())
        menu_manager_->update(f);
    return result;
}

bool FormImpl::window_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on,
                              plat::LResult& result) {
    const bool sp = is_smartphone();
    switch (message) {
        case plat::WM_SIZE:
            if (wp != plat::SIZE_MINIMIZED) {
                // lparam carries the new client width in its low word and the height in its high
                // word; minimizing is ignored.
                f->on_resize(Point{0, 0}, Point{static_cast<int>(plat::low_word(static_cast<uintptr_t>(lp))),
                                                static_cast<int>(plat::high_word(static_cast<uintptr_t>(lp)))});
                f->reset_back_buffer();
            }
            return true;
        // A non-zero wparam means activation. Off a Smartphone, the menu is shown only while the
        // window is visible and the form is not full screen. On a Smartphone the message is
        // claimed when the focused control holds native focus.
        case plat::WM_ACTIVATE:
            if (wp != 0)
                f->on_activated();
            else
                f->on_deactivated();
            if (!sp) {
                if (wp != 0) {
                    f->set_active(true);
                    f->place();
                    menu_manager_->set_visible(f, plat::is_visible(get_window()) && !f->is_full_screen());
                } else {
                    f->set_active(false);
                }
            } else if (wp != 0 && f->focused_has_native_focus()) {
                pass_on = false;
            }
            plat::shell_refresh();
            return true;
        case plat::WM_SETFOCUS:
        case plat::WM_KILLFOCUS:
            if (sp) log_focus_change(message, wp);
            // WM_SETFOCUS is claimed, while WM_KILLFOCUS goes on to the previous procedure.
            if (message == plat::WM_SETFOCUS) pass_on = false;
            return true;
        case plat::WM_PAINT:
            paint();
            pass_on = false;
            return true;
        case plat::WM_CLOSE:
            handle_close();
            pass_on = false;
            return true;
        // Claimed with result 1, so the background is left to paint.
        case plat::WM_ERASEBKGND:
            pass_on = false;
            result = 1;
            return true;
        case plat::WM_SETTINGCHANGE:
            // On a reset or a work-area change, the form runs the "#ScreenResolution#" command and
            // is placed again only if that command left it alive. An SPI_SETSIPINFO change only
            // places it again.
            if (wp == plat::SETTINGCHANGE_RESET || wp == plat::SPI_SETWORKAREA) {
                f->on_command(L"#ScreenResolution#");
                if (Form::is_live(f)) f->place();
            } else if (wp == plat::SPI_SETSIPINFO) {
                f->place();
            }
            return true;
        default: return false;
    }
}

// Logs both handles and whether the other window's owner is this form's window.
void FormImpl::log_focus_change(uint32_t message, plat::WParam wp) {
    const plat::Window other = plat::window_from_param(wp);
    const bool ours = plat::owner(other) == get_window();
    const bool set = message == plat::WM_SETFOCUS;
    ui_log(std::wstring(set ? L"WM_SETFOCUS hwnd=" : L"WM_KILLFOCUS hwnd=") +
           liba::to_wide(liba::long_to_text(get_window().value)) + (set ? L" old_hwnd=" : L" new_hwnd=") +
           liba::to_wide(liba::long_to_text(other.value)) + L" par=" +
           liba::to_wide(liba::long_to_text(plat::owner(other).value)) + L"\n");
    if (set)
        ui_log(ours ? L"WM_SETFOCUS from us\n" : L"WM_SETFOCUS from another app\n");
    else
        ui_log(ours ? L"WM_KILLFOCUS to us\n" : L"WM_KILLFOCUS to another app\n");
}

// Key downs and characters are acted on only on a Smartphone; elsewhere WM_SKIN_KEY delivers them.
// Key ups go to the form everywhere, and characters below 32 are dropped.
bool FormImpl::key_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp) {
    const bool sp = is_smartphone();
    switch (message) {
        case plat::WM_KEYDOWN:
        case plat::WM_SYSKEYDOWN:
            if (sp) f->on_key_down(map_virtual_key(static_cast<unsigned>(wp)));
            return true;
        case plat::WM_KEYUP:
        case plat::WM_SYSKEYUP: f->on_key_up(map_virtual_key(static_cast<unsigned>(wp))); return true;
        case plat::WM_CHAR:
            if (sp && wp >= 32) f->on_char(std::wstring(1, static_cast<wchar_t>(wp)));
            return true;
        case plat::WM_IME_COMPOSITION:
            if (lp & plat::GCS_RESULTSTR) {
                const std::wstring text = plat::ime_result(get_window());
                if (!text.empty()) f->on_char(text);
            }
            return true;
        case WM_SKIN_KEY:
            if (!sp) {
                bool handled = false;
                // lparam holds a character and wparam the virtual key. Example: lparam 'a' taken
                // by on_char sends no key down, while lparam 0 sends only the key down.
                if (lp != 0) handled = f->on_char(std::wstring(1, static_cast<wchar_t>(lp)));
                if (lp == 0 || !handled) f->on_key_down(map_virtual_key(static_cast<unsigned>(wp)));
            }
            return true;
        default: return false;
    }
}

bool FormImpl::pointer_message(Form* f, uint32_t message, plat::WParam, plat::LParam lp) {
    switch (message) {
        case plat::WM_MOUSEMOVE: f->on_mouse_move(point_of(lp)); return true;
        case plat::WM_LBUTTONDOWN: {
            const Point p = point_of(lp);
            // When the form accepts gestures at the point and the platform recognizes a
            // context-menu gesture, the tap becomes a context down and up pair and no press is
            // recorded.
            if (f->accepts_gestures_at(p) &&
                plat::recognize_gesture(get_window(), plat::Point{p.x, p.y}) == plat::GN_CONTEXTMENU) {
                f->on_context_down(p, false);
                f->on_context_up(p, false);
            } else {
                press(p, 0, false);
            }
            return true;
        }
        case plat::WM_LBUTTONUP: release(point_of(lp), 0); return true;
        case plat::WM_LBUTTONDBLCLK: press(point_of(lp), 0, true); return true;
        case plat::WM_CAPTURECHANGED:
            ui_log(L"WM_CAPTURECHANGED\n");
            // Each button still down gets its up event at last_release_, which is (-1,-1) if
            // nothing was released since the last press.
            for (int i = 0; i < PointerButtons::kCount; ++i)
                if (pressed_.release(i)) send_pointer_up(*form_, i, last_release_, pressed_.double_click(i));
            // A drop-down that loses capture to another window closes itself at once through a
            // sent WM_CLOSE.
            if (combo_ && plat::window_from_param(lp) != get_window()) {
                ui_log(L"ComboForm WM_CLOSE sent\n");
                plat::send_message(get_window(), plat::WM_CLOSE, 0, 0);
            }
            return true;
        default: return false;
    }
}

// Menu commands, timers, the hand-over of a command line and the framework's own messages.
void FormImpl::program_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp) {
    switch (message) {
        case plat::WM_COMMAND: menu_manager_->on_command(f, wp, lp); break;
        case plat::WM_INITMENUPOPUP: menu_manager_->on_init_popup(f, wp, lp); break;
        case plat::WM_HOTKEY: menu_manager_->on_hotkey(f, wp, lp); break;
        case plat::WM_TIMER: f->on_timer(static_cast<int>(wp)); break;
        case plat::WM_COPYDATA: {
            const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
            // Only id 0 is taken. The size is rounded down to even bytes (7 becomes 6, three
            // UTF-16LE units), and the line is queued so that on_command_line runs after this
            // message has returned.
            if (cd && cd->id == 0) {
                pending_command_lines_.push_back(cd->data ? liba::decode_utf16le(cd->data, cd->size & ~1u)
                                                          : std::wstring());
                plat::post_message(get_window(), WM_SKIN_COMMAND_LINE, 0, 0);
            }
            break;
        }
        case WM_SKIN_END_MODAL: f->set_end_requested(true); break;
        case WM_SKIN_COMMAND_LINE:
            if (!pending_command_lines_.empty()) {
                // Each queued line posts one message, so every line is handled, but the newest
                // waiting line goes first.
                const std::wstring line = pending_command_lines_.back();
                pending_command_lines_.pop_back();
                f->on_command_line(line);
            }
            break;
        default: break;
    }
}

void FormImpl::paint() {
    plat::PaintInfo info;
    const plat::Window w = get_window();
    // Nothing is drawn when begin_paint fails, and the paint is still ended when no surface
    // context can be made.
    if (!plat::begin_paint(w, info)) return;
    const plat::Rect client = plat::client_rect(w);
    plat::Dc* screen_dc = plat::create_surface_dc(info.surface);
    if (!screen_dc) {
        plat::end_paint(w, info);
        return;
    }
    const Point form_size = form_->get_size();
    if (flicker_) {
        // The area painted is the union of the dirty rectangle and the client rectangle, over a
        // magenta fill. Example: dirty size 0x0 at (0,0) with client 240x320 paints (0,0) size
        // (240,320).
        const int l = std::min(dirty_origin_.x, client.left), t = std::min(dirty_origin_.y, client.top);
        const int r = std::max(dirty_origin_.x + dirty_size_.x, client.right);
        const int b = std::max(dirty_origin_.y + dirty_size_.y, client.bottom);
        const Point pos{l, t}, size{r - l, b - t};
        paint_form(form_, screen_dc, pos, size, plat::rgb(255, 0, 255), true);
        dirty_size_ = Point{0, 0};
    } else {
        // The window's surface is its retained back buffer: it is shown only
        // after painting ends, and nothing but this form draws into it, so
        // only the dirty part is painted again. After a reset the whole form
        // is painted over cyan (what shows where the form leaves the client
        // bare).
        if (!surface_painted_) {
            plat::fill_rect(screen_dc, plat::Rect{0, 0, client.width(), client.height()}, plat::rgb(0, 255, 255));
            dirty_origin_ = Point{0, 0};
            dirty_size_ = form_size;
            surface_painted_ = true;
        }
        // Only the dirty part is redrawn, and the size is reset to 0x0 so that a paint with
        // nothing new draws nothing.
        if (dirty_size_.x != 0 || dirty_size_.y != 0) {
            paint_form(form_, screen_dc, dirty_origin_, dirty_size_, 0, false);
            dirty_size_ = Point{0, 0};
        }
    }
    plat::delete_dc(screen_dc);
    plat::end_paint(w, info);
}

}  // namespace skinner
