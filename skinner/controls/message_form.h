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
    // How the user's text in a message is shortened when the whole message
    // would not fit: at its end (a name), or in its middle, keeping its start
    // and its file name (a path or a file name).
    enum class Shorten { kEnd, kPath };

    FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& text,
                const std::wstring& form_name);
    // A message around a user's text: before + user + after. The user's
    // part is shortened with an ellipsis as far as needed for the whole text
    // to show in the message's text frame, again at each new size of the
    // form; the message's own words are never cut.
    FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& before,
                const std::wstring& user, const std::wstring& after, Shorten how, const std::wstring& form_name);
    ~FormMessage() override;

    // A press on any button but the caption answers with its name and closes.
    void on_click(Control* sender, const ClickInfo& info) override;
    // The form's keys first (Form::on_key_down). A notice, a message with one
    // answer, then takes the action key (Enter) as that answer, and on a
    // Smartphone the Back key (Esc) too: there is nothing to refuse. A
    // question (two answers or more) is left as the form has it: Enter
    // answers only through the focused button or an OK, and Back through
    // its cancel button.
    bool on_key_down(Key key) override;
    void on_resize(Point origin, Point size) override;
    // The text shown now.
    const std::wstring& get_text() const { return text_.get_text(); }

    // The control name of the button that closed the form; empty when it was
    // closed otherwise (its menu, the system).
    const std::wstring& get_result() const { return result_; }

private:
    // Shows before_ + user_ + after_ with the user's part as long as the
    // frame allows.
    void fit_user_text();
    // The one button shown that answers the message (any but the caption
    // and the pictures), or null when there are none or several.
    Control* only_answer() const;

    ControlMenuMain menu_;
    ControlButton caption_;
    ControlFrame text_;
    std::wstring result_;
    std::wstring before_, user_, after_;
    Shorten how_ = Shorten::kEnd;
    bool has_user_text_ = false;
};

// The user's text shortened with an ellipsis to `keep` of its characters
// (fewer than it has), as FormMessage::Shorten says: the start kept, or, for
// a path, its start and end around the ellipsis, whole folder names dropped
// first (from the middle outwards) while they are enough.
std::wstring shorten_user_text(const std::wstring& text, FormMessage::Shorten how, std::size_t keep);

// Runs the form modally and returns the name of the button that closed it
// ("btnYes", "btnCancel"...), empty when none did. The caller still owns the
// form.
std::wstring run_message_form(FormMessage* form);

// Shows a notice (before + user + after, the user's part shortened as how
// says) with one answer: on the skin's "MessageOk", or, on a skin made
// before that form was added, on "MessageYesNo" with its Yes as the OK and
// its No hidden (logged once). Returns when it was closed.
void show_notice(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& before,
                 const std::wstring& user = std::wstring(), const std::wstring& after = std::wstring(),
                 FormMessage::Shorten how = FormMessage::Shorten::kEnd);

}  // namespace skinner
