#pragma once
// Paths and path macros.
//
// Paths are wide strings. "/" and "\" are both separators for the text
// functions below; the native separator is "/": expand_path_macros turns
// every "\" into "/", and path_join joins with "/". A path that is only "/"
// is never reduced to the empty text.
//
// Macros, matched case-sensitively and only at the very start of a path, at
// most one per path:
//   %app_full_name%  the program file            %my_documents%  documents folder
//   %app_path%       its folder (no trailing /)  %windows%       empty
//   %app_name%       its file name               %startup%       <config>/autostart
//   %programs%, %start_menu%  <data>/applications %program_files% /opt
// (see platform/sys/folders.h; WAYRUNE_APP_PATH moves the program folder).
#include <string>
#include <vector>

namespace liba {

std::wstring expand_path_macros(const std::wstring& path);
std::wstring path_expanded(const std::wstring& path);
// The expanded path as UTF-8, for system calls and the zip library.
std::string path_expanded_narrow(const std::wstring& path);

std::wstring module_file_name();
// The folders of the device's CSIDL numbers: 5 documents, 36 windows,
// 7 startup, 2 programs, 11 start menu, 38 program files; empty otherwise.
std::wstring special_folder_path(int csidl);

std::wstring to_lower_copy(const std::wstring& text);
std::wstring path_to_forward_slashes(const std::wstring& path);
std::wstring path_drop_trailing_slash(const std::wstring& path);
std::wstring path_directory(const std::wstring& path);  // up to and including the last separator
std::wstring path_file_name(const std::wstring& path);  // after the last separator
int path_extension_dot(const std::wstring& path);       // -1 when none
std::wstring path_extension(const std::wstring& path);
std::wstring path_without_extension(const std::wstring& path);
std::wstring path_base_name(const std::wstring& path);
std::wstring path_parent(const std::wstring& path);
std::wstring path_join(const std::wstring& directory, const std::wstring& name);
std::wstring path_normalise(const std::wstring& path);
bool path_equal(const std::wstring& a, const std::wstring& b);
std::vector<std::wstring> path_split(const std::wstring& path);
// The target written relative to the base's folder: a base ending in a
// separator is that folder itself, otherwise the base names a file whose
// folder counts. Folder names are compared case-insensitively and written in
// the target's own case. Empty when the two share no leading component.
std::wstring path_relative(const std::wstring& base, const std::wstring& target);

// Opens an http:// or https:// address in the user's browser (xdg-open,
// started without a shell, not waited for). False, and a log line, for any
// other address or when the browser cannot be started.
bool open_url(const std::wstring& address);

}  // namespace liba
