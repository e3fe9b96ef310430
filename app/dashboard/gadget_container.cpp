/*
 * Keeps gadgets_ and in_use_ as parallel vectors of equal length, so one index names both a gadget
 * and whether a shell shows it. place moves that flag from the gadget a shell showed to the one it
 * now shows. set_screen_size reloads the one shared skin, then has every gadget reload its look.
 */
#include "app/dashboard/gadget_container.h"

GadgetContainer::GadgetContainer(const std::wstring& skin_path, skinner::Properties* main, skinner::Point size)
    : properties_(std::make_unique<skinner::Properties>(skin_path, size, size)), screen_size_(size) {
    // With a null main, no language file is loaded here.
    if (main) properties_->load_language(main->get_language_file());
}

GadgetContainer::~GadgetContainer() {
    // The flags go first, then the gadgets from the back, so the last added dies first; the skin
    // they were built on is released only after all of them.
    in_use_.clear();
    while (!gadgets_.empty()) gadgets_.pop_back();
    properties_.reset();
}

void GadgetContainer::add(std::unique_ptr<Gadget> gadget) {
    Gadget* g = gadget.get();
    gadgets_.push_back(std::move(gadget));
    g->create_auto_controls();
    // The new flag is false, and gadgets_ and in_use_ keep the same length.
    in_use_.push_back(false);
}

int GadgetContainer::find(const std::wstring& name) const {
    for (size_t i = 0; i < gadgets_.size(); ++i)
        if (gadgets_[i]->get_name() == name) return static_cast<int>(i);
    return -1;
}

bool GadgetContainer::is_in_use(int index) const {
    // An index of no gadget counts as in use, so place refuses it; for example, find's -1 gives
    // true here.
    if (index < 0 || index >= static_cast<int>(gadgets_.size())) return true;
    return in_use_[static_cast<size_t>(index)];
}

bool GadgetContainer::place(int index, GadgetShell* shell) {
    if (!shell || is_in_use(index)) return false;
    if (Gadget* shown = shell->get_gadget()) {
        const int previous = find(shown->get_name());
        // The gadget the shell showed is found by its name; only a match in this container is
        // released.
        if (previous >= 0) in_use_[static_cast<size_t>(previous)] = false;
    }
    shell->set_gadget(gadgets_[static_cast<size_t>(index)].get());
    in_use_[static_cast<size_t>(index)] = true;
    return true;
}

void GadgetContainer::set_screen_size(skinner::Point size) {
    if (size == screen_size_) return;
    properties_->load_skin(properties_->get_skin_file(), size, size);
    for (const auto& g : gadgets_) g->reload_properties();
    // Stored only after the reload, so a repeat call with this size returns at once.
    screen_size_ = size;
}
