#pragma once
// The skinned message box: a caption and a text on a skin form that brings
// its own buttons (for example "MessageYesNo" with btnYes and btnNo, or
// "MessageYesNoCancel"); the name of the button that closed it is the answer.
// Used by the GPS dialogs and the application alike.
#include <string>

#include "skinner/controls/button.h"
#include "skinner/core/form.h"
#include "skinner/controls/frame.h"
#include "skinner/menus/menu_main.h"

namespace skinner {

class FormMessage : public Form {
public:
    FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& text,
                const std::wstring& form_name);
    ~FormMessage() override;

    // A press on any button but the caption answers with its name and closes.
    void on_click(Control* sender, const ClickInfo& info) override;

    // The control name of the button that closed the form; empty when it was
    // closed otherwise (its menu, the system).
    const std::wstring& get_result() const { return result_; }

private:
    ControlMenuMain menu_;
    ControlButton caption_;
    ControlFrame text_;
    std::wstring result_;
};

// Runs the form modally and returns the name of the button that closed it
// ("btnYes", "btnCancel"...), empty when none did. The caller still owns the
// form.
std::wstring run_message_form(FormMessage* form);

}  // namespace skinner
