#pragma once
// The registry store: one UTF-8 text file in the .reg syntax holding every
// hive, for example
//
//   [HKEY_CURRENT_USER\Software\Telka]
//   "Log"=dword:00000001
//   [HKEY_CURRENT_USER\Software\Telka\GPS]
//   "port"="/dev/ttyUSB0"
//
// The file is $WAYRUNE_REGISTRY, else <config folder>/wayrune/registry.reg.
// Strings escape "\\", "\"", line feed "\n" and carriage return "\r"; lines
// of other value types are kept as they
// are and read as missing. Key paths are written with "\" ("/" is accepted);
// key and value names compare case-insensitively (ASCII) and keep the case
// they were first written with.
//
// Reads go through a process-wide cache that is parsed again when the file's
// (device, inode, size, mtime) changes, so a change made by another process or
// by hand is seen at the next call. Writes take an flock on "<file>.lock",
// read the file afresh, change it, write a temporary file, fsync it and rename
// it over the old one: two processes writing at once lose nothing and a
// reader never sees a half-written file. Reading never writes.
//
// Every function may be called from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class RegType { string, dword };

struct RegValue {
    RegType type = RegType::string;
    std::string text;    // RegType::string
    uint32_t dword = 0;  // RegType::dword
};

// The store's file path.
std::string reg_store_path();

// How many writes this process has started on the store: a caller that keeps
// a value it read can tell cheaply that this process may have changed it.
std::uint64_t reg_store_writes();

// Reads one value. False when the key or the value is missing or the value
// has another type than string or dword.
bool reg_store_read(const std::string& key, const std::string& name, RegValue& out);

// Writes one value, creating the key. False when the file cannot be written.
bool reg_store_write(const std::string& key, const std::string& name, const RegValue& value);

// Removes one value; true when it existed and the file was written.
bool reg_store_delete_value(const std::string& key, const std::string& name);

// Creates an empty key (true when it exists afterwards).
bool reg_store_create_key(const std::string& key);

// The names of the key's direct sub-keys in the order they first appear in
// the file (keys only implied by a deeper key count too). Empty for a missing
// key.
std::vector<std::string> reg_store_subkeys(const std::string& key);

// True when the key or any key below it is in the store.
bool reg_store_key_exists(const std::string& key);

}  // namespace plat
