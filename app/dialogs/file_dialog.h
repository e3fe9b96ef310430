#pragma once
// The program's file dialogs.
//
// FileDialog is a thin wrapper of the system's open and save dialogs with
// named filters, listed in the order of their names. ask_file_path is what
// the program calls to have a file chosen: the skinned file browser on a
// Smartphone, the system dialog elsewhere; when saving, a name without an
// extension gets the preselected filter's, and an existing file is replaced
// only after a yes in the "MessageYesNo" form.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace skinner {
class Form;
class Properties;
}  // namespace skinner

namespace dialogs {

class FileDialog {
public:
    enum Mode { kOpen = 0, kSave = 1 };

    FileDialog(const std::wstring& title, int mode);
    virtual ~FileDialog();

    // Adds a pattern ("*.kmz") to the filter of that display name.
    void add_filter(const std::wstring& name, const std::wstring& pattern);
    // Where the dialog opens (empty: where the last one was, else the
    // documents folder) and the name it proposes when saving.
    void set_folder(const std::wstring& folder) { folder_ = folder; }
    void set_file_name(const std::wstring& name) { file_name_ = name; }

    // Shows the dialog over parent (may be null) with the filter of that name
    // in force: the chosen path, empty when cancelled or when it failed.
    // Saving adds the preselected filter's extension to a name without one.
    std::wstring run(skinner::Form* parent, const std::wstring& preselected);

    // The device's filter text: each name, a NUL, its patterns joined with
    // ";", a NUL; one more NUL at the end.
    std::wstring filter_text() const;
    // The 1-based position of the filter of that name; 0 when there is none.
    int filter_index(const std::wstring& name) const;
    // The extension of the filter's first "*.ext" pattern, without the dot.
    std::wstring filter_extension(const std::wstring& name) const;

private:
    std::map<std::wstring, std::vector<std::wstring>> filters_;
    int mode_;
    std::wstring title_;
    std::wstring folder_;
    std::wstring file_name_;
};

struct FileRequest {
    // The form the dialog belongs to, and the skin and language holder of the
    // skinned browser and of the replace question (needed to save).
    skinner::Form* owner = nullptr;
    skinner::Properties* properties = nullptr;
    std::wstring title;
    bool save = false;
    // Display name and pattern ("Google Earth ( *.kmz )", "*.kmz"); shown in
    // the order of the names, the browser lists the files of every pattern.
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    // The filter in force at first; its extension is the one added on saving.
    std::wstring preselected;
    // Where the dialog starts; empty: the documents folder.
    std::wstring folder;
    // The skinned file browser (a Smartphone) or the system's dialog.
    bool smartphone = false;
};

// The path of the file chosen, empty when cancelled.
std::wstring ask_file_path(const FileRequest& request);

// The name with the extension added when its last component has none.
std::wstring with_default_extension(const std::wstring& path, const std::wstring& extension);

}  // namespace dialogs
