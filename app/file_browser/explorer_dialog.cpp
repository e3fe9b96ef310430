#include "app/file_browser/explorer_dialog.h"

#include "base/path.h"
#include "skinner/core/properties.h"
#include "skinner/core/screen.h"
#include "skinner/menus/menu_item.h"

namespace file_browser {

FileExplorerDialog::FileExplorerDialog(skinner::Form* parent, skinner::Properties* properties,
                                       const std::wstring& caption)
    : skinner::Form(parent, properties, L"FileExplorerDialog", parent), menu_(this, L"MenuMain", skinner::kModeNormal),
      menu_ok_(this, L"Ok", L"Ok", 0, skinner::kSmartphoneOk),
      menu_cancel_(this, L"Cancel", L"Cancel", 0, skinner::kSmartphoneMenu),
      caption_(this, L"frmCaption", skinner::kModeNormal), label_(this, L"frmPath", skinner::kModeNormal),
      btn_ok_(this, L"btnOk", skinner::kModeNormal), btn_cancel_(this, L"btnCancel", skinner::kModeNormal),
      edit_(this, L"edtPath", skinner::kModeNormal), files_(this, L"lstFiles", skinner::kModeNormal) {
    // On a Smartphone the soft keys carry OK and Cancel: the two buttons are
    // not on the screen, so Tab never lands on them.
    if (skinner::is_smartphone()) {
        btn_ok_.set_want_focus(false);
        btn_cancel_.set_want_focus(false);
    }
    caption_.set_text(caption);
    label_.set_text(properties ? properties->translate_or(L"Label_file_name", L"File name:") : L"File name:");
    files_.set_focus();
}

FileExplorerDialog::~FileExplorerDialog() = default;

std::wstring FileExplorerDialog::run() {
    skinner::Form::do_modal(this);
    const std::wstring text = edit_.get_text();
    if (text.empty() || text == L" ") return std::wstring();
    const std::wstring directory = files_.get_directory();
    return directory == L"/" ? L"/" + text : directory + L"/" + text;
}

void FileExplorerDialog::on_click(skinner::Control* sender, const skinner::ClickInfo& info) {
    if (sender == &btn_ok_)
        on_command(L"Ok");
    else if (sender == &btn_cancel_)
        on_command(L"Cancel");
    else
        skinner::Form::on_click(sender, info);
}

void FileExplorerDialog::on_command(const std::wstring& id) {
    if (id != L"Ok" && id != L"Cancel") {
        skinner::Form::on_command(id);
        return;
    }
    btn_ok_.set_enabled(false);
    btn_cancel_.set_enabled(false);
    edit_.set_enabled(false);
    if (id == L"Cancel") edit_.set_text(std::wstring());
    close();
}

void FileExplorerDialog::on_changed(skinner::Control* sender) {
    if (sender != &files_) {
        skinner::Form::on_changed(sender);
        return;
    }
    const FileEntry& entry = files_.current_entry();
    edit_.set_text(entry.kind == FileEntry::kFile ? liba::path_file_name(entry.path) : std::wstring());
}

bool FileExplorerDialog::on_key_down(skinner::Key key) {
    // The action and Back keys work the list (a name typed is taken by Ok).
    switch (key) {
        case skinner::Enter:
        case skinner::Esc:
        case skinner::Up:
        case skinner::Down:
        case skinner::PageUp:
        case skinner::PageDown: return files_.on_key_down(key);
        case skinner::Tab: return skinner::Form::on_key_down(key);  // moves the focus, types nothing
        default:
            // Typing goes to the name, wherever the focus was.
            if (!edit_.has_focus()) edit_.set_focus();
            return skinner::Form::on_key_down(key);
    }
}

bool FileExplorerDialog::on_char(const std::wstring& text) {
    // Control characters (Enter, Esc, Backspace) follow their keys, which
    // were handled already; printable text moves to the name.
    if (!text.empty() && text[0] >= 0x20 && !edit_.has_focus()) edit_.set_focus();
    return skinner::Form::on_char(text);
}

}  // namespace file_browser
