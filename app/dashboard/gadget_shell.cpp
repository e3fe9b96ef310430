/*
 * Forwards everything a skinned control receives to the gadget it shows. Each handler first checks
 * gadget_, so a shell without one does nothing. The gadget always gets the shell's rectangle, both
 * when set_gadget picks it and whenever set_rect moves the shell.
 */
#include "app/dashboard/gadget_shell.h"

#include "base/log.h"

GadgetShell::GadgetShell(skinner::Container* owner, const std::wstring& name, int mode)
    : skinner::Control(owner, name, mode) {}

void GadgetShell::set_gadget(Gadget* gadget) {
    // Setting the gadget already shown skips the relayout and the repaint.
    if (gadget == gadget_) return;
    gadget_ = gadget;
    if (!gadget_) return;
    // The gadget may last have been laid out for another slot or size, so it takes this shell's
    // current rectangle before the repaint.
    gadget_->on_resize(get_position(), get_size());
    invalidate();
}

void GadgetShell::on_command(const std::wstring& id) {
    if (gadget_) gadget_->on_command(id);
}

void GadgetShell::fill_menu(skinner::MenuItem& item) {
    if (gadget_) gadget_->fill_menu(item);
}

void GadgetShell::on_visible_changed(bool visible) {
    if (gadget_) gadget_->set_visible(visible);
}

void GadgetShell::paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) {
    if (!gadget_) return;
    gadget_->paint(canvas, dirty_pos, dirty_size);
    std::wstring pos, size;
    // Each paint logs the shell's position and size after the gadget has drawn.
    skinner::write_point(pos, get_position());
    skinner::write_point(size, get_size());
    liba::log_stream() << L"GadgetShell::paint pos = '" << pos << L"' size = '" << size << L"'\n";
}

// Hit only where the gadget's child controls are hit; with no gadget, false.
bool GadgetShell::hit_test(skinner::Point p) { return gadget_ && gadget_->hit_test_children(p); }

void GadgetShell::on_mouse_move(skinner::Point p) {
    if (gadget_) gadget_->on_mouse_move(p);
}

void GadgetShell::on_mouse_leave(skinner::Control*) {
    if (gadget_) gadget_->on_mouse_leave();
}

void GadgetShell::on_button_down(skinner::Point p, bool double_click) {
    if (gadget_) gadget_->on_button_down(p, double_click);
}

void GadgetShell::on_button_up(skinner::Point p, bool double_click) {
    if (gadget_) gadget_->on_button_up(p, double_click);
}

void GadgetShell::on_context_down(skinner::Point p, bool double_click) {
    if (gadget_) gadget_->on_context_down(p, double_click);
}

void GadgetShell::on_context_up(skinner::Point p, bool double_click) {
    if (gadget_) gadget_->on_context_up(p, double_click);
}

void GadgetShell::dispatch_timer(int id) {
    // The control's own timers are handled first, then the gadget sees the same id.
    skinner::Control::dispatch_timer(id);
    if (gadget_) gadget_->on_timer(id);
}

void GadgetShell::set_rect(skinner::Point pos, skinner::Point size) {
    // The base call runs first, so get_position and get_size already hold the new rectangle the
    // gadget is given.
    skinner::Control::set_rect(pos, size);
    if (gadget_) gadget_->on_resize(pos, size);
}
