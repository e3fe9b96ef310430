/*
 * Builds and runs the skinned message box. The constructors fill the caption button and the text
 * frame of a skin form. When a user's text is embedded, fit_user_text refits it on every resize to
 * the longest shortening that fits. A button press, or Enter or Esc on a one-answer message,
 * records the answering button's name and closes the form. run_message_form shows a form modally
 * and reads that name back; show_notice picks the one-answer skin form, or adapts the yes/no form
 * when the skin has none.
 */
#include "skinner/controls/message_form.h"

#include "base/log.h"
#include "skinner/core/screen.h"
#include "util/shorten.h"

namespace skinner {

std::wstring shorten_user_text(const std::wstring& text, FormMessage::Shorten how, std::size_t keep) {
    // kEnd keeps the start of the text; kPath keeps a path's start and end around the ellipsis.
    return how == FormMessage::Shorten::kEnd ? util::shorten_end(text, keep) : util::shorten_path(text, keep);
}

FormMessage::FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& text,
                         const std::wstring& form_name)
    : Form(parent, properties, form_name, nullptr), menu_(this, L"MenuMain", kModeNormal),
      caption_(this, L"btnCaption", kModeNormal), text_(this, L"frmText", kModeNormal) {
    caption_.set_text(caption);
    // The caption is skinned as a button but never answers: on_click and only_answer both skip it,
    // and here it is kept from taking focus.
    caption_.set_want_focus(false);
    text_.set_text(text);
}

FormMessage::FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& before,
                         const std::wstring& user, const std::wstring& after, Shorten how,
                         const std::wstring& form_name)
    : FormMessage(parent, properties, caption, before + user + after, form_name) {
    before_ = before;
    user_ = user;
    after_ = after;
    how_ = how;
    has_user_text_ = true;
    // Needs has_user_text_ set above, or fit_user_text returns without doing anything.
    fit_user_text();
}

FormMessage::~FormMessage() = default;

void FormMessage::fit_user_text() {
    // A form built from a plain text has no user part to refit.
    if (!has_user_text_) return;
    auto text_with = [this](std::size_t keep) { return before_ + shorten_user_text(user_, how_, keep) + after_; };
    // Shortened only when that lets the whole text show: in a frame too
    // small for the message's own words it stays whole.
    if (text_.text_fits(text_with(user_.size())) || !text_.text_fits(text_with(0))) {
        // Two cases keep the user's text whole: it already fits, or even an empty user part does
        // not fit, so shortening could not help.
        text_.set_text(text_with(user_.size()));
        return;
    }
    // The most characters of the user's text that still fit.
    text_.set_text(text_with(
        util::longest_fitting(user_.size(), [&](std::size_t keep) { return text_.text_fits(text_with(keep)); })));
}

void FormMessage::on_resize(Point origin, Point size) {
    // The form lays out first, so the text frame is measured at its new size.
    Form::on_resize(origin, size);
    fit_user_text();
}

void FormMessage::on_click(Control* sender, const ClickInfo&) {
    // Only buttons answer, and never the caption; any other child's click is ignored.
    if (sender == &caption_ || dynamic_cast<ControlButtonBase*>(sender) == nullptr) return;
    result_ = sender->get_name();
    close();
}

Control* FormMessage::only_answer() const {
    Control* answer = nullptr;
    // A second visible, enabled answering button makes the result null, so a Yes/No question gets
    // no Enter shortcut.
    for (Control* c : children()) {
        if (c == &caption_ || dynamic_cast<ControlButtonBase*>(c) == nullptr || dynamic_cast<ControlPicture*>(c))
            continue;
        if (!c->is_visible() || !c->is_enabled()) continue;
        if (answer) return nullptr;
        answer = c;
    }
    return answer;
}

bool FormMessage::on_key_down(Key key) {
    // The form's own handling comes first; only keys it leaves unused get here.
    if (Form::on_key_down(key)) return true;
    // Esc counts as an answer only on a smartphone.
    if (key != Enter && !(key == Esc && is_smartphone())) return false;
    Control* answer = only_answer();
    if (!answer) return false;
    // Pressed as its soft key or menu entry presses it.
    answer->on_command(answer->get_name());
    return true;
}

std::wstring run_message_form(FormMessage* form) {
    // Blocks until the form closes; the result stays empty if no button closed it.
    Form::do_modal(form);
    return form->get_result();
}

void show_notice(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& before,
                 const std::wstring& user, const std::wstring& after, FormMessage::Shorten how) {
    // select_form reports whether the skin has a MessageOk section.
    const bool own = properties->impl().select_form(L"MessageOk");
    if (!own) {
        // The flag is static, so the warning is logged once per process, however many notices
        // follow.
        static bool told = false;
        if (!told)
            liba::log_stream() << L"skin '" << properties->get_skin_file()
                               << L"' has no form MessageOk: notices show on MessageYesNo with one button\n";
        told = true;
    }
    // The form lives on the stack, so it is gone once the notice has been answered.
    FormMessage notice(parent, properties, caption, before, user, after, how, own ? L"MessageOk" : L"MessageYesNo");
    if (!own) {
        // With No hidden and Yes relabelled with the translation of btnOk, only_answer finds a
        // single button, so Enter (and Esc on a smartphone) answer the notice.
        if (Control* no = notice.find_child(L"btnNo")) no->set_visible(false);
        if (auto* yes = dynamic_cast<ControlButtonBase*>(notice.find_child(L"btnYes")))
            yes->set_text(properties->translate(L"btnOk"));
    }
    run_message_form(&notice);
}

}  // namespace skinner
