#include "skinner/controls/message_form.h"

#include <vector>

namespace skinner {

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

// The path with the folder names between its first `head` parts and its
// file name replaced by the ellipsis ("/home/u/\u2026/trip.kmz" keeps three
// parts: "", "home", "u").
std::wstring drop_folders(const std::vector<std::wstring>& parts, std::size_t head) {
    std::wstring out;
    for (std::size_t i = 0; i < head; ++i) out += parts[i] + L"/";
    return out + kEllipsis + L"/" + parts.back();
}

}  // namespace

std::wstring shorten_user_text(const std::wstring& text, FormMessage::Shorten how, std::size_t keep) {
    if (keep >= text.size()) return text;
    if (how == FormMessage::Shorten::kEnd) return text.substr(0, keep) + kEllipsis;
    std::vector<std::wstring> parts(1);
    for (wchar_t c : text) {
        if (c == L'/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Whole folder names go first, the ones nearest the file name first.
    for (std::size_t head = parts.size() >= 3 ? parts.size() - 2 : 0; head > 0; --head) {
        const std::wstring shorter = drop_folders(parts, head);
        if (shorter.size() <= keep + 1) return shorter;
    }
    // Then the characters around the middle.
    const std::size_t tail = keep / 2, start = keep - tail;
    return text.substr(0, start) + kEllipsis + text.substr(text.size() - tail);
}

FormMessage::FormMessage(Form* parent, Properties* properties, const std::wstring& caption, const std::wstring& text,
                         const std::wstring& form_name)
    : Form(parent, properties, form_name, nullptr), menu_(this, L"MenuMain", kModeNormal),
      caption_(this, L"btnCaption", kModeNormal), text_(this, L"frmText", kModeNormal) {
    caption_.set_text(caption);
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
    fit_user_text();
}

FormMessage::~FormMessage() = default;

void FormMessage::fit_user_text() {
    if (!has_user_text_) return;
    auto text_with = [this](std::size_t keep) { return before_ + shorten_user_text(user_, how_, keep) + after_; };
    // Shortened only when that lets the whole text show: in a frame too
    // small for the message's own words it stays whole.
    if (text_.text_fits(text_with(user_.size())) || !text_.text_fits(text_with(0))) {
        text_.set_text(text_with(user_.size()));
        return;
    }
    // The most characters of the user's text that still fit.
    std::size_t lo = 0, hi = user_.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (text_.text_fits(text_with(mid)) ? lo : hi) = mid;
    }
    text_.set_text(text_with(lo));
}

void FormMessage::on_resize(Point origin, Point size) {
    Form::on_resize(origin, size);
    fit_user_text();
}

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
