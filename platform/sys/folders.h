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
//   runtime        $XDG_RUNTIME_DIR/wayrune when XDG_RUNTIME_DIR is this
//                  user's folder that others cannot write, else
//                  <cache>/wayrune/run-<host>: this user's own, mode 0700,
//                  not a link (a spoiled one is passed over for the next
//                  name, "-2" .. "-8", the same for every copy); the cache
//                  folder and wayrune/ this user's own and writable by
//                  nobody else, every folder above them root's or this
//                  user's and writable by others only when sticky (as
//                  /tmp), a link on the way followed only when root's or
//                  this user's; the path is the real one, without links.
//                  A folder its group may write counts as writable by
//                  nobody else when that group is this user's alone (the
//                  user's primary group or one that lists the user, no
//                  other name among its members, no other account's
//                  primary group: the user-private group a umask of 002
//                  lets write); one that cannot be looked up counts as
//                  shared
#include <sys/types.h>

#include <functional>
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
// Empty (the reason in error) when no safe folder can be made.
std::string runtime_folder(std::string* error = nullptr);

// Creates a folder and its missing parents with the given mode. True when the
// folder exists afterwards.
bool make_folders(const std::string& path, unsigned mode = 0777);

namespace testing {
// Test hook: the owner the runtime folder's checks see for a path, given the
// real one (a folder of another user cannot be made in a test); empty
// restores the real owner.
void set_runtime_owner_check(std::function<uid_t(const std::string& path, uid_t owner)> seen);
// Test hook: whether the group of a folder, which may write it, is this
// user's alone, in place of the look-up in the accounts (a test cannot make
// groups); empty restores the look-up.
void set_runtime_group_check(std::function<bool(const std::string& path, gid_t group)> users_alone);
}  // namespace testing

}  // namespace plat
