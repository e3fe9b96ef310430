#pragma once
// A form: a container with its own native window. Every dialog and the main
// window derive from it. Holds the process-wide form list and the current
// modal form, runs the modal loop that is both the program's main loop and
// every dialog's, places its window by the skin and carries the menu
// providers of its menu bar.
#include <string>
#include <vector>

#include "platform/core/queue.h"
#include "platform/core/window.h"
#include "skinner/core/container.h"
#include "skinner/core/menu_provider.h"

namespace skinner {

class FormImpl;
class Form;

// Own window messages.
constexpr uint32_t WM_SKIN_KEY = 0x0400 + 2;
constexpr uint32_t WM_SKIN_END_MODAL = 0x0400 + 33;
constexpr uint32_t WM_SKIN_COMMAND_LINE = 0x0400 + 34;

// Owns the form's window object; a base of Form so the window exists before
// the container part is built.
class FormImplHolder {
protected:
    FormImplHolder(Form* parent, Form* self);    // a new window
    FormImplHolder(FormImpl* impl, Form* self);  // an existing one (drop-down)
    ~FormImplHolder();
    FormImplHolder(const FormImplHolder&) = delete;
    FormImplHolder& operator=(const FormImplHolder&) = delete;
    void release_impl();
    FormImpl* impl_ = nullptr;
};

class Form : private FormImplHolder, public Container {
public:
    Form(Form* parent, Properties* properties, const std::wstring& name, Listener* parent_listener);
    // Takes an existing window object (the combo drop-down).
    Form(FormImpl* impl, Form* parent, Properties* properties, const std::wstring& name, Listener* parent_listener);
    ~Form() override;

    virtual void on_activated() {}
    virtual void on_deactivated() {}
    virtual void place();
    virtual bool can_close() { return true; }
    virtual void on_command_line(const std::wstring& command_line);
    virtual void on_picture_failed_to_load(const Picture& picture);

    void reload_properties() override;
    // The container's keys (the focused control, Tab and the arrows); then an
    // Esc that nothing took presses the form's cancel button and an Enter
    // its OK button (see Control::form_key_rank), so the device's Back and
    // action keys answer a dialog as its buttons do. A question's Yes is
    // never answered by a key that no focused button took.
    bool on_key_down(Key key) override;

    // Runs the form modally until its window accepted a close. Returns 0.
    static int do_modal(Form* form);
    static void modal_loop(Form* form);
    static const std::vector<Form*>& form_list();
    static Form* current_modal();
    // Whether the form is still alive (in the form list).
    static bool is_live(const Form* form);

    // The form's menu control (ControlMenuMain of the menus room), at most one.
    void register_menu_main(Control* menu);
    void unregister_menu_main(Control* menu);
    Control* get_menu_main() const { return menu_main_; }
    void add_menu_provider(MenuManager::Item* provider);
    void remove_menu_provider(MenuManager::Item* provider);
    const ProviderList& menu_providers() const { return providers_; }
    Translate translator() const;

    int message_box(const std::wstring& caption, const std::wstring& text);
    static int message_box(Form* owner, const std::wstring& caption, const std::wstring& text);
    int set_timer(double seconds);
    void kill_timer(int id);
    void close();
    void invalidate_rect(Point pos, Point size);
    void reset_back_buffer();
    Point get_window_origin() const;
    void move_window(Point pos, Point size);
    void update_menu();

    static void apply_full_screen(bool on);
    void set_full_screen(bool on);
    bool is_full_screen() const { return full_screen_; }

    plat::Window get_window() const;
    FormImpl* get_impl() const { return impl_; }
    Form* get_parent_form() const { return parent_; }
    bool is_in_modal_run() const { return in_modal_run_; }
    const Picture& get_background() const { return background_; }
    int get_start_position_x() const { return start_x_; }
    int get_start_position_y() const { return start_y_; }

    // The end of this form's modal run was asked (its window handled the
    // end-of-loop message); a loop ends when its own form or one outside it
    // has this set.
    void set_end_requested(bool on) { end_requested_ = on; }
    bool end_requested() const { return end_requested_; }

private:
    std::wstring translate_or_default(const std::wstring& key, const std::wstring& def) const;
    void load_form_properties();
    void construct();

    ProviderList providers_;
    bool in_modal_run_ = false;
    Form* parent_;
    Control* menu_main_ = nullptr;
    Picture background_;
    int start_position_ = 0;
    int start_x_ = 0;
    int start_y_ = 0;
    bool full_screen_ = false;
    bool end_requested_ = false;
};

// Dispatches one retrieved message; false when the loop must end.
bool pump_message(const plat::Message& message);
// The drop-down's loop: runs until the form ends (or any form outside it).
void message_loop(Form* form);

// Disables every other enabled form window while a dialog runs.
class ModalDisabler {
public:
    explicit ModalDisabler(Form* modal);
    ~ModalDisabler();
    ModalDisabler(const ModalDisabler&) = delete;
    ModalDisabler& operator=(const ModalDisabler&) = delete;

private:
    Form* modal_;
    std::vector<Form*> disabled_;
};

// Brings the window, or its first enabled owned window, to the front.
void bring_window_to_front(plat::Window window);

// The timer ids handed out by Form::set_timer (shared by all forms).
int next_timer_id_peek();

}  // namespace skinner
