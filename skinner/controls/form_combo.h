#pragma once
// The drop-down window of a combo box: a form over a top-level tool window
// that is never activated but takes the keyboard focus and the pointer
// capture; a press outside it, or losing the capture, closes it. Run it with
// message_loop(combo).
#include "skinner/core/form.h"

namespace skinner {

class FormCombo : public Form {
public:
    FormCombo(Form* parent, Properties* properties, const std::wstring& section, Listener* parent_listener,
              Point position, Point size);
    bool can_close() override;

private:
    static FormImpl* make_impl(Form* parent, Point position, Point size);
};

}  // namespace skinner
