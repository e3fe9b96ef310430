#pragma once
// The object behind a form's native window: the subclass mechanism shared by
// every native window of the framework, the translation of window messages
// into the form's virtual operations, painting through the back buffer and
// the pointer bookkeeping.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/gdi/gdi.h"
#include "skinner/core/listener.h"
#include "skinner/core/pointer_buttons.h"

namespace skinner {

class Form;
class MenuManagerImpl;

// A window-message handler attached to a native window. Handlers of one
// window are called from the last attached to the first; one that clears the
// pass-on flag supplies the result (the earliest attached claimer wins);
// otherwise the window's previous procedure runs.
class ControlSubclass {
public:
    ControlSubclass() = default;
    virtual ~ControlSubclass();
    ControlSubclass(const ControlSubclass&) = delete;
    ControlSubclass& operator=(const ControlSubclass&) = delete;

    virtual plat::LResult on_message(uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on);

    void attach(plat::Window window);
    void detach();
    plat::Window get_window() const { return window_; }
    bool is_attached() const { return static_cast<bool>(window_); }

    static plat::LResult window_proc(plat::Window window, uint32_t message, plat::WParam wp, plat::LParam lp);
    // Windows with attached handlers (tests).
    static size_t map_size();

private:
    plat::Window window_;
};

class FormImpl : public ControlSubclass {
public:
    // A new window for a form (owner = the parent form's window).
    FormImpl(Form* parent, bool combo, bool visible);
    // An existing window (the combo drop-down).
    explicit FormImpl(plat::Window existing);
    ~FormImpl() override;

    plat::LResult on_message(uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on) override;

    void bind(Form* form) { form_ = form; }
    Form* form() const { return form_; }
    MenuManagerImpl* menu_manager() const { return menu_manager_.get(); }
    bool is_combo() const { return combo_; }
    bool flicker() const { return flicker_; }

    void invalidate_rect(Point pos, Point size);
    void reset_back_buffer();
    Point dirty_origin() const { return dirty_origin_; }
    Point dirty_size() const { return dirty_size_; }
    void set_focus_if_activated();

private:
    // The message road, by job: each answers whether the message was its own.
    bool window_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp, bool& pass_on,
                        plat::LResult& result);
    bool key_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp);
    bool pointer_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp);
    void program_message(Form* f, uint32_t message, plat::WParam wp, plat::LParam lp);
    void log_focus_change(uint32_t message, plat::WParam wp);
    void press(Point p, int index, bool double_click);
    void release(Point p, int index);
    void paint();
    void handle_close();

    std::unique_ptr<MenuManagerImpl> menu_manager_;
    std::vector<std::wstring> pending_command_lines_;
    PointerButtons pressed_;  // held down on the window; any one keeps the capture
    Point last_release_{-1, -1};
    bool flicker_ = false;
    bool combo_ = false;
    Point dirty_origin_;
    Point dirty_size_;
    // Whether the window surface holds the painted form (false after a
    // reset: the next paint draws all of it).
    bool surface_painted_ = false;
    Form* form_ = nullptr;
};

// Paints the form's area (pos, size) into a device context: an optional
// fill, the form's Background picture at (0, 0) with the form's size, then
// the controls.
void paint_form(Form* form, plat::Dc* dc, Point pos, Point size, plat::Color fill_color, bool fill);

// Reads the "Flicker" setting (non-zero: forms paint straight to the window).
bool read_flicker_setting();
// The window class of the forms: "SkinnerClass_" + the application name.
std::wstring form_window_class();
void set_form_window_class(const std::wstring& name);

}  // namespace skinner
