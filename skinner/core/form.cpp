/*
 * Keeps every live Form in a process-wide list, used to check that a pointer still names a form
 * and to walk all forms for full-screen changes, modal disabling and skin reloads. Modal runs push
 * their form on a stack; a run's loop pumps messages until its form, or any form further out on
 * the stack, asks to end, and a quit is posted again so each nested loop ends in turn. do_modal
 * saves and restores the current modal form around its loop. The rest places the window by its
 * start-position properties, sends Esc and Enter to buttons and forwards menu, timer and window
 * calls to the FormImpl.
 */
#include "skinner/core/form.h"

#include <algorithm>

#include "base/log.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/queue.h"
#include "platform/shell/msgbox.h"
#include "platform/shell/shell.h"
#include "skinner/core/form_impl.h"
#include "skinner/core/form_menu.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {

std::vector<Form*>& forms() {
    static auto* v = new std::vector<Form*>();  // leaked on purpose: used until exit
    return *v;
}
// The form of the innermost do_modal; do_modal restores the previous one afterwards, and a
// destroyed form clears it.
Form* g_current_modal = nullptr;
// The forms whose modal runs are active, outermost first.
std::vector<Form*>& modal_stack() {
    static auto* v = new std::vector<Form*>();
    return *v;
}
// Ids start at 1 and only grow, so 0 is never handed out; kill_timer takes 0 as no timer.
int g_timer_counter = 1;

// Runs during static initialisation. The reloader walks a copy of the list and re-checks each
// form, so forms added or removed during a reload do not disturb the walk; only forms using the
// given Properties reload.
const bool g_reloader_installed = [] {
    Properties::set_form_reloader([](Properties& p) {
        const std::vector<Form*> snapshot = forms();
        for (Form* f : snapshot)
            if (Form::is_live(f) && f->get_properties() == &p) f->reload_properties();
    });
    return true;
}();

std::wstring seconds_text() { return liba::to_wide(liba::double_to_text(liba::seconds_since_start())); }

// Whether the loop of this form (the innermost at its level) must end: its
// own form or one outside it asked for the end.
bool loop_must_end(Form* form) {
    const auto& stack = modal_stack();
    auto it = std::find(stack.begin(), stack.end(), form);
    // A form not on the stack ends only on its own request.
    if (it == stack.end()) return form && Form::is_live(form) && form->end_requested();
    // Any request from this form or one before it (further out) ends the loop, so ending an outer
    // dialog unwinds the inner ones: with stack [A, B, C] and A asking, C's loop returns, then B's
    // check sees A and returns, then A's.
    for (auto i = stack.begin(); i <= it; ++i)
        if (Form::is_live(*i) && (*i)->end_requested()) return true;
    return false;
}

// Runs the loop until the form's (or an outer form's) end; a quit ends every
// loop, so it is posted again for the outer ones.
void run_loop(Form* form) {
    plat::Message msg;
    while (true) {
        if (!plat::get_message(msg)) {
            // Every loop ends on a quit: post it again for the loop outside
            // this one, if there is one.
            if (modal_stack().size() > 1 || (!modal_stack().empty() && modal_stack().back() != form))
                plat::post_quit_message(static_cast<int>(msg.wparam));
            return;
        }
        pump_message(msg);
        // Checked after every dispatched message, since the end request is set while a message is
        // handled.
        if (loop_must_end(form)) return;
    }
}

}  // namespace

// ---------------------------------------------------------------- holder

FormImplHolder::FormImplHolder(Form* parent, Form* self) {
    // A fresh window object bound back to this form; the flag is used here only to mark it as
    // used.
    impl_ = new FormImpl(parent, false, true);
    impl_->bind(self);
    (void)g_reloader_installed;
}

FormImplHolder::FormImplHolder(FormImpl* impl, Form* self) : impl_(impl) {
    // The given impl may be null; get_window then returns an empty window.
    if (impl_) impl_->bind(self);
}

FormImplHolder::~FormImplHolder() { release_impl(); }

void FormImplHolder::release_impl() {
    if (!impl_) return;
    // Unbinds before deleting so the window object no longer points at the form while it is torn
    // down.
    impl_->bind(nullptr);
    delete impl_;
    impl_ = nullptr;
}

// ---------------------------------------------------------------- form

Form::Form(Form* parent, Properties* properties, const std::wstring& name, Listener* parent_listener)
    : FormImplHolder(parent, this), Container(this, properties, name, kModeNormal, parent_listener), parent_(parent) {
    construct();
}

Form::Form(FormImpl* impl, Form* parent, Properties* properties, const std::wstring& name, Listener* parent_listener)
    : FormImplHolder(impl, this), Container(this, properties, name, kModeNormal, parent_listener), parent_(parent) {
    construct();
}

void Form::construct() {
    // Joins the form list first, so is_live already holds while properties load and auto-controls
    // are made.
    forms().push_back(this);
    load_form_properties();
    create_auto_controls();
}

Form::~Form() {
    // Auto-controls first, while the provider list and the window still
    // exist: their menu implementations leave the provider list on the way.
    destroy_auto_controls();
    // Leaving the list, the modal slot and the stack means later is_live checks and outer loops no
    // longer reach this form.
    forms().erase(std::remove(forms().begin(), forms().end(), this), forms().end());
    if (g_current_modal == this) g_current_modal = nullptr;
    auto& st = modal_stack();
    st.erase(std::remove(st.begin(), st.end(), this), st.end());
    providers_.clear();
}

bool Form::is_live(const Form* form) {
    return form && std::find(forms().begin(), forms().end(), form) != forms().end();
}

const std::vector<Form*>& Form::form_list() { return forms(); }
Form* Form::current_modal() { return g_current_modal; }

void Form::load_form_properties() {
    background_ = get_picture_property(L"Background", Picture());
    start_position_ = get_int_property(L"StartPosition", 0);
    // StartPositionX and StartPositionY fall back to StartPosition, so one key sets both axes.
    start_x_ = get_int_property(L"StartPositionX", start_position_);
    start_y_ = get_int_property(L"StartPositionY", start_position_);
    place();
    reset_back_buffer();
    update_menu();
}

void Form::reload_properties() {
    Container::reload_properties();
    load_form_properties();
    relayout();
}

bool Form::on_key_down(Key key) {
    if (Container::on_key_down(key)) return true;
    // Only Esc and Enter that the container did not take go on. The visible, enabled child with
    // the highest positive rank wins, the first one on a tie; a rank of 0 or less never wins.
    if (key != Esc && key != Enter) return false;
    Control* best = nullptr;
    int best_rank = 0;
    for (Control* c : children()) {
        if (!c->is_visible() || !c->is_enabled()) continue;
        const int rank = c->form_key_rank(key);
        if (rank > best_rank) {
            best = c;
            best_rank = rank;
        }
    }
    if (!best) return false;
    // A button answers the command of its own name by a click, as it does
    // for the soft key or menu entry made from it.
    best->on_command(best->get_name());
    return true;
}

plat::Window Form::get_window() const { return impl_ ? impl_->get_window() : plat::Window{}; }

int Form::do_modal(Form* f) {
    Form* remembered = g_current_modal;
    g_current_modal = f;
    f->in_modal_run_ = true;
    // The end flag is cleared and the form pushed on the stack before the loop starts, so an
    // earlier request does not end the new run.
    f->end_requested_ = false;
    modal_stack().push_back(f);
    ui_log(seconds_text() + L" Form::do_modal: 1\n");
    ui_log(seconds_text() + L" Form::do_modal: 2\n");
    apply_full_screen(f->full_screen_);
    f->set_active(true);
    ui_log(seconds_text() + L" Form::do_modal: 3\n");
    modal_loop(f);
    auto& st = modal_stack();
    st.erase(std::remove(st.begin(), st.end(), f), st.end());
    // The form may have been destroyed inside the loop, so its state is reset only while it lives;
    // the saved outer form is restored only if it still lives, and without one full screen is
    // turned off.
    if (is_live(f)) {
        f->set_active(false);
        f->in_modal_run_ = false;
        f->end_requested_ = false;
    }
    g_current_modal = is_live(remembered) ? remembered : nullptr;
    if (g_current_modal) {
        g_current_modal->update_menu();
        apply_full_screen(g_current_modal->full_screen_);
    } else {
        apply_full_screen(false);
    }
    return 0;
}

void Form::modal_loop(Form* form) {
    std::unique_ptr<ModalDisabler> disabler;
    // Only a form with a parent disables the other windows; the disabler enables them again when
    // it leaves scope after the loop.
    if (form->parent_) disabler = std::make_unique<ModalDisabler>(form);
    if (form->menu_main_ && form->impl_) form->impl_->menu_manager()->update(form);
    run_loop(form);
}

bool pump_message(const plat::Message& m) {
    plat::translate_message(m);
    plat::dispatch_message(m);
    // Returns false after dispatching the end-modal message; smartphones get no WM_SKIN_KEY from
    // this point.
    if (m.message == WM_SKIN_END_MODAL) return false;
    if (is_smartphone()) return true;
    if (m.message == plat::WM_KEYDOWN || m.message == plat::WM_SYSKEYDOWN) {
        plat::Message ch;
        plat::LParam character = 0;
        // A pending WM_CHAR is taken off the queue so it is not delivered again and rides along as
        // the key's character; one below 32 is removed but sent as 0.
        if (plat::peek_message(ch, plat::Window{}, plat::WM_CHAR, plat::WM_CHAR, plat::PM_REMOVE) && ch.wparam >= 32)
            character = static_cast<plat::LParam>(ch.wparam);
        plat::send_message(m.window, WM_SKIN_KEY, m.wparam, character);
    } else if (m.message == plat::WM_CHAR) {
        plat::send_message(m.window, WM_SKIN_KEY, m.wparam, m.wparam >= 32 ? static_cast<plat::LParam>(m.wparam) : 0);
    }
    return true;
}

void message_loop(Form* form) {
    // Like do_modal but without touching the current modal form, activation or other windows. A
    // null form is pushed too, so its loop ends on an outer form's request or a quit.
    modal_stack().push_back(form);
    if (form) form->set_end_requested(false);
    run_loop(form);
    auto& st = modal_stack();
    st.erase(std::remove(st.begin(), st.end(), form), st.end());
    if (Form::is_live(form)) form->set_end_requested(false);
}

void Form::place() {
    const Point minimum = get_min_size();
    const plat::Rect wr = plat::window_rect(get_window());
    Point position{wr.left, wr.top};
    const Point pos_key = get_point_property(L"Position", Point{0, 0});
    const Point current = get_size();
    Point size{std::max(current.x, minimum.x), std::max(current.y, minimum.y)};
    // Mode 6 on either axis, or a form with no size yet, leaves the window where it is.
    if (start_x_ == 6 || start_y_ == 6) return;
    if (current.x == 0 && current.y == 0) return;
    Point wa_origin, wa_size;
    get_work_area(wa_origin, wa_size, true);
    Point ref_size = parent_ ? parent_->get_size() : wa_size;
    Point ref_origin = parent_ ? parent_->get_window_origin() : wa_origin;
    // Per axis: 0 the Position key, 1 centred on the work area, 2 centred on the parent (work area
    // without one), 3 stretched from the work area's origin, 4 at its start, 5 at its end; modes
    // 0, 1, 2, 4 and 5 use the minimum size, and other modes keep the current position with the
    // size at least the minimum. Example: mode 1, work area at 0 and 480 wide, minimum 200 gives
    // position 140.
    auto axis = [](int mode, int minimum, int pos_key, int wa_o, int wa_s, int ref_o, int ref_s, int& pos, int& size) {
        switch (mode) {
            case 0:
                size = minimum;
                pos = pos_key;
                break;
            case 1:
                size = minimum;
                pos = wa_o + (wa_s - size) / 2;
                break;
            case 2:
                size = minimum;
                pos = ref_o + (ref_s - size) / 2;
                break;
            case 3:
                size = std::max(minimum, wa_s);
                pos = wa_o;
                break;
            case 4:
                size = minimum;
                pos = wa_o;
                break;
            case 5:
                size = minimum;
                pos = wa_o + wa_s - size;
                break;
            default: break;
        }
    };
    axis(start_x_, minimum.x, pos_key.x, wa_origin.x, wa_size.x, ref_origin.x, ref_size.x, position.x, size.x);
    axis(start_y_, minimum.y, pos_key.y, wa_origin.y, wa_size.y, ref_origin.y, ref_size.y, position.y, size.y);
    move_window(position, size);
}

// The command line itself is ignored; only the window is brought to the front.
void Form::on_command_line(const std::wstring&) { bring_window_to_front(get_window()); }

void Form::on_picture_failed_to_load(const Picture& picture) {
    // A top-level form shows a box; a form in a modal run closes, and the report then goes to the
    // parent, so each form up the chain that runs modally closes.
    if (!parent_) {
        std::wstring text;
        if (Image* img = picture.get_image()) {
            (void)img;
            text = L"name=" + std::wstring() + L"\nscale=" + liba::to_wide(liba::int_to_text(img->scale())) +
                   L"\nbase_path=";
        }
        message_box(translate_or_default(L"on_picture_failed_to_load", L"Out of memory"), text);
    }
    if (in_modal_run_) close();
    if (parent_) parent_->on_picture_failed_to_load(picture);
}

std::wstring Form::translate_or_default(const std::wstring& key, const std::wstring& def) const {
    Properties* p = get_properties();
    return p ? p->translate_or(key, def) : def;
}

Translate Form::translator() const {
    Properties* p = get_properties();
    // The translator keeps the Properties pointer rather than the form and returns the default
    // when there is none.
    return [p](const std::wstring& key, const std::wstring& def) { return p ? p->translate_or(key, def) : def; };
}

void Form::register_menu_main(Control* menu) {
    if (menu_main_) ui_fatal(L"Form::register_menu_main", L"Menu main is already exists");
    menu_main_ = menu;
    update_menu();
}

void Form::unregister_menu_main(Control* menu) {
    if (menu != menu_main_) ui_fatal(L"Form::unregister_menu_main", L"Menus do not match");
    menu_main_ = nullptr;
    update_menu();
}

void Form::add_menu_provider(MenuManager::Item* provider) {
    // Each provider change marks the menu dirty and repaints the menu control.
    insert_provider_sorted(providers_, provider);
    update_menu();
}

void Form::remove_menu_provider(MenuManager::Item* provider) {
    remove_provider(providers_, provider);
    update_menu();
}

int Form::message_box(const std::wstring& caption, const std::wstring& text) {
    return message_box(this, caption, text);
}

int Form::message_box(Form* owner, const std::wstring& caption, const std::wstring& text) {
    return plat::message_box(owner ? owner->get_window() : plat::Window{}, text, caption);
}

int Form::set_timer(double seconds) {
    const int id = g_timer_counter;
    // The seconds become whole milliseconds by truncation: 0.25 gives 250.
    plat::set_timer(get_window(), static_cast<uintptr_t>(id), static_cast<uint32_t>(seconds * 1000.0));
    ++g_timer_counter;
    return id;
}

void Form::kill_timer(int id) {
    if (id != 0) plat::kill_timer(get_window(), static_cast<uintptr_t>(id));
}

int next_timer_id_peek() { return g_timer_counter; }

void Form::close() {
    // A combo drop-down ends by releasing the mouse capture; any other form is sent WM_CLOSE,
    // which its window may refuse.
    if (impl_ && impl_->is_combo()) {
        plat::release_capture();
        return;
    }
    ui_log(L"Form WM_CLOSE sent\n");
    plat::send_message(get_window(), plat::WM_CLOSE, 0, 0);
}

void Form::invalidate_rect(Point pos, Point size) {
    if (impl_) impl_->invalidate_rect(pos, size);
}

void Form::reset_back_buffer() {
    if (impl_) impl_->reset_back_buffer();
}

Point Form::get_window_origin() const {
    const plat::Rect r = plat::window_rect(get_window());
    return Point{r.left, r.top};
}

void Form::move_window(Point pos, Point size) {
    // While this is the current modal form in full screen, the taskbar and input button are hidden
    // again before the move.
    if (full_screen_state() && current_modal() == this)
        plat::full_screen(get_window(), plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON);
    plat::move_window(get_window(), plat::make_rect(pos.x, pos.y, size.x, size.y), true);
}

void Form::update_menu() {
    if (!menu_main_ || !impl_) return;
    impl_->menu_manager()->set_dirty(this);
    menu_main_->invalidate();
}

void Form::apply_full_screen(bool on) {
    // Does nothing when the shared state already matches; otherwise every live form's window is
    // switched and sent a settings-change message, over a copy of the list.
    if (on == full_screen_state()) return;
    set_full_screen_state(on);
    const std::vector<Form*> snapshot = forms();
    for (Form* f : snapshot) {
        if (!is_live(f)) continue;
        plat::full_screen(f->get_window(), on ? (plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON)
                                              : (plat::SHFS_SHOWTASKBAR | plat::SHFS_SHOWSIPBUTTON));
        plat::send_message(f->get_window(), plat::WM_SETTINGCHANGE, plat::SPI_SETSIPINFO, 0);
    }
}

void Form::set_full_screen(bool on) {
    const bool changed = on != full_screen_;
    full_screen_ = on;
    // Only the current modal form applies the change at once; another form's setting takes effect
    // when do_modal starts it. The menu bar shows only while the window is visible and not full
    // screen.
    if (changed && current_modal() == this) apply_full_screen(on);
    if (impl_) impl_->menu_manager()->set_visible(this, plat::is_visible(get_window()) && !full_screen_);
}

// ---------------------------------------------------------------- disabler

ModalDisabler::ModalDisabler(Form* modal) : modal_(modal) {
    for (Form* f : Form::form_list()) {
        // Skips the modal form itself, forms without a window object, drop-downs and windows
        // already disabled, so only windows it disabled are enabled again later.
        if (f == modal || !f->get_impl() || f->get_impl()->is_combo()) continue;
        if (!plat::is_enabled(f->get_window())) continue;
        disabled_.push_back(f);
        plat::enable_window(f->get_window(), false);
    }
}

ModalDisabler::~ModalDisabler() {
    for (Form* f : disabled_)
        if (Form::is_live(f)) plat::enable_window(f->get_window(), true);
    // The form below gets the keys again: the modal form's parent, or, after
    // a system dialog (no modal form), the form whose modal run goes on. The
    // dialog's window went while every form was disabled, so nothing else
    // would give them back.
    Form* below = nullptr;
    if (modal_)
        below = Form::is_live(modal_) ? modal_->get_parent_form() : nullptr;
    else
        below = Form::current_modal();
    if (Form::is_live(below) && plat::is_visible(below->get_window())) bring_window_to_front(below->get_window());
}

void bring_window_to_front(plat::Window window) {
    if (!plat::is_window(window)) return;
    // A disabled window hands the request to the first window in z order that it owns, recursing
    // until an enabled one is found or no window is owned.
    if (plat::is_enabled(window)) {
        plat::set_foreground_window(window);
        return;
    }
    for (plat::Window w : plat::windows_in_z_order()) {
        if (plat::owner(w) == window) {
            bring_window_to_front(w);
            return;
        }
    }
}

}  // namespace skinner
