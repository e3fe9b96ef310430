#include "skinner/controls/message_form.h"

namespace skinner {

FormMessage::FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& text,
                         const std::wstring& form_name)
    : Form(parent, properties, form_name, nullptr), menu_(this, L"MenuMain", kModeNormal),
      caption_(this, L"btnCaption", kModeNormal), text_(this, L"frmText", kModeNormal) {
    caption_.set_text(caption);
    caption_.set_want_focus(false);
    text_.set_text(text);
}

FormMessage::~FormMessage() = default;

void FormMessage::on_click(Control* sender, const ClickInfo&) {
    if (sender == &caption_ || dynamic_cast<ControlButtonBase*>(sender) == nullptr) return;
    result_ = sender->get_name();
    close();
}

std::wstring run_message_form(FormMessage* form) {
    Form::do_modal(form);
    return form->get_result();
}

}  // namespace skinner
