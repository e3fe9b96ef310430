#pragma once
// The skinned file browser dialog (form "FileExplorerDialog"): a caption, the
// list of one folder, the file name to use, and OK and Cancel as buttons, as
// menu-bar entries and on the soft keys. Choosing a file puts its name into
// the name field; any name may be typed. Used where the system's file dialog
// is not: by the program on a Smartphone, and by the Smartphone map plug-in
// from its own copy of this library, so it needs nothing but skinner and base.
//
// Keys: Up, Down, PageUp, PageDown, Esc and Enter work the list (Enter opens
// the selected folder or takes the selected file with the name in the name
// field, Esc goes up); every other key and typed text go to the name field.
// A name typed is taken by OK (button, menu entry or soft key).
#include <string>

#include "app/file_browser/control_files.h"
#include "skinner/controls/button.h"
#include "skinner/controls/edit.h"
#include "skinner/controls/frame.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_main.h"

namespace file_browser {

class FileExplorerDialog : public skinner::Form {
public:
    // parent may be null (the plug-in has no form of its own). The list shows
    // the root folder until the caller sets another.
    FileExplorerDialog(skinner::Form* parent, skinner::Properties* properties, const std::wstring& caption);
    ~FileExplorerDialog() override;

    // Runs the dialog modally: the folder shown, "/" and the name in the name
    // field as it was typed; empty when cancelled or when the name is empty or
    // a single blank.
    std::wstring run();

    // The list, for the accepted extensions and the folder to start in.
    ControlFiles& files() { return files_; }
    skinner::ControlEdit& name_edit() { return edit_; }

    void on_click(skinner::Control* sender, const skinner::ClickInfo& info) override;
    void on_command(const std::wstring& id) override;
    void on_changed(skinner::Control* sender) override;
    bool on_key_down(skinner::Key key) override;
    // Text typed without key presses (an input panel) goes to the name too.
    bool on_char(const std::wstring& text) override;

private:
    skinner::ControlMenuMain menu_;
    skinner::MenuMainButton menu_ok_;
    skinner::MenuMainButton menu_cancel_;
    skinner::ControlFrame caption_;
    skinner::ControlFrame label_;
    skinner::ControlButton btn_ok_;
    skinner::ControlButton btn_cancel_;
    skinner::ControlEdit edit_;
    ControlFiles files_;
};

}  // namespace file_browser
