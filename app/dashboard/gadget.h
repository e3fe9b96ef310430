#pragma once
// The base of every dashboard gadget: a skinned container, drawn from a form
// of a gadget skin, with a name that is the gadget's key in settings.ini and
// the prefix of its command ids ("direction", "speedometer", "watch",
// "compass", "sky"). Two instances of one gadget class share the name.
//
// A gadget does not pass commands or menu requests on to its parent: the
// dashboard hands them to the shown gadgets itself, so passing them up would
// send them round again.
#include <string>

#include "skinner/core/container.h"

class Gadget : public skinner::Container {
public:
    Gadget(skinner::Form* form, skinner::Properties* properties, const std::wstring& section, int mode,
           skinner::Listener* parent_listener)
        : skinner::Container(form, properties, section, mode, parent_listener) {}
    ~Gadget() override = default;

    void on_command(const std::wstring&) override {}
    void fill_menu(skinner::MenuItem&) override {}

    virtual std::wstring get_name() const = 0;
};
