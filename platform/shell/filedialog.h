#pragma once
// The system's open and save file dialogs: a modal top-level window over the
// work area with the current folder and an Up button, the file type (the
// filters), the list of sub-folders and of the files that match the type,
// a name field when saving, and OK and Cancel (drawn buttons on a Pocket PC,
// the soft keys on a Smartphone). Drawn by the platform itself at any screen
// size, the shell's font scaled with the screen.
//
// Input: tap a folder twice (or double-tap) to open it, a file to choose it;
// Up/Down move in the list, Left/Right change the type, Enter opens the
// selected folder or confirms, Esc cancels; typed text goes to the name;
// Backspace deletes from the name, or else goes up a folder. On a Smartphone
// the left soft key confirms, the right one cancels, Back deletes from the
// name, or else goes up a folder (and cancels at the top).
//
// Headless: the script's "filedialog PATH" answers the dialog shown now with
// PATH (a relative path names a file in the dialog's folder), "filedialog
// cancel" cancels it; queue_file_dialog_answer() answers the next dialog
// before it opens (it then returns at once without showing). A run that
// runs out of work while a dialog waits cancels it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/file_list.h"
#include "platform/shell/shell_window.h"

namespace plat {

struct OpenFileName {
    Window owner;                     // disabled while the dialog runs
    std::wstring title;               // empty: "Open" or "Save As"
    std::vector<FileFilter> filters;  // none: every file
    int filter_index = 1;             // 1-based, as the device counts; out of range: the first
    std::wstring initial_folder;      // empty or missing: the last dialog's folder, else the documents folder
    std::wstring file;                // in: the name proposed when saving; out: the full path chosen
    std::wstring default_extension;   // saving: added after a dot to a name without an extension
};

// True with ofn.file the chosen path (and ofn.filter_index the type in
// force); false when cancelled, and ofn is left as it was.
bool get_open_file_name(OpenFileName& ofn);
bool get_save_file_name(OpenFileName& ofn);

struct FileDialogRecord {
    uint32_t time = 0;
    bool save = false;
    std::wstring title;
    std::vector<FileFilter> filters;
    std::wstring folder;  // where it opened
    std::wstring result;  // the path chosen; empty when cancelled
};
const std::vector<FileDialogRecord>& file_dialog_log();
void clear_file_dialog_log();

// The dialog shown now (none when none).
Window open_file_dialog();
// Answers the dialog shown now: a path, or cancel. False when none is shown.
bool answer_file_dialog(const std::wstring& path, bool cancel);
// Answers the next dialog to open, before it shows.
void queue_file_dialog_answer(const std::wstring& path, bool cancel);
int queued_file_dialog_answers();
void clear_file_dialog_answers();

}  // namespace plat
