#pragma once
// The owner of a set of gadgets that share one gadget skin. It loads the skin
// for the size of the slots it serves (the skin's screen variant is chosen by
// that size) with the main skin's language file, keeps the gadgets in the
// order they were added (an index identifies a gadget), and records which of
// them a shell shows: a gadget is shown by at most one shell at a time.
#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/gadget.h"
#include "app/dashboard/gadget_shell.h"
#include "skinner/core/properties.h"

class GadgetContainer {
public:
    // Loads skin_path for size (as both the screen and the work area), then
    // the language file of main.
    GadgetContainer(const std::wstring& skin_path, skinner::Properties* main, skinner::Point size);
    // Deletes the gadgets, the last added first, then the skin.
    virtual ~GadgetContainer();
    GadgetContainer(const GadgetContainer&) = delete;
    GadgetContainer& operator=(const GadgetContainer&) = delete;

    // The skin and language every gadget of this container is built with.
    skinner::Properties* get_properties() { return properties_.get(); }
    // Takes the gadget, creates its skin's automatic controls; not shown yet.
    void add(std::unique_ptr<Gadget> gadget);
    // The index of the first gadget of that name (exact), or -1.
    int find(const std::wstring& name) const;
    // False only for an existing gadget that no shell shows.
    bool is_in_use(int index) const;
    // Shows the gadget of that index in the shell, releasing the one the shell
    // showed. False (nothing changes) for an index in use or of no gadget.
    bool place(int index, GadgetShell* shell);
    const std::vector<std::unique_ptr<Gadget>>& get_gadgets() const { return gadgets_; }
    // Reloads the skin for a new slot size and has every gadget reload its
    // look; nothing when the size is the one the skin was loaded for.
    void set_screen_size(skinner::Point size);
    skinner::Point get_screen_size() const { return screen_size_; }

private:
    std::unique_ptr<skinner::Properties> properties_;
    skinner::Point screen_size_;
    std::vector<std::unique_ptr<Gadget>> gadgets_;
    std::vector<bool> in_use_;
};
