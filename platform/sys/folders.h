#pragma once
// Special folders of the program and the user, as UTF-8 paths without a
// trailing "/". Every function reads the environment again on each call, so a
// test can point them elsewhere; none fails (a folder that cannot be found is
// the empty text).
//
//   program        readlink(/proc/self/exe); WAYRUNE_APP_PATH overrides the
//                  folder (the file name stays the executable's own)
//   documents      $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR of
//                  $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents
//                  (created when missing)
//   config         $XDG_CONFIG_HOME, else $HOME/.config
//   data           $XDG_DATA_HOME, else $HOME/.local/share
//   cache          $XDG_CACHE_HOME, else $HOME/.cache (empty when neither is known)
//   runtime        $XDG_RUNTIME_DIR/wayrune, else a private wayrune-<uid>
//                  folder in the temp folder (mode 0700, owner checked)
#include <string>

namespace plat {

std::string app_full_name();  // the program file, e.g. /opt/wayrune/Wayrune
std::string app_path();       // its folder
std::string app_name();       // its file name, e.g. Wayrune

std::string home_folder();
std::string documents_folder();
std::string config_folder();
std::string data_folder();
std::string cache_folder();
// The per-user private folder for locks and sockets; created with mode 0700.
// Empty when no safe folder can be made.
std::string runtime_folder();

// Creates a folder and its missing parents with the given mode. True when the
// folder exists afterwards.
bool make_folders(const std::string& path, unsigned mode = 0777);

}  // namespace plat
